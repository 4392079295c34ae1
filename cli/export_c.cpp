/*
 * Turns one Visual RAW file into C header text and sends it to standard output or a file. The
 * parser fills the options, main appends any files given after "--", and only then does the run
 * step check them. Input is read, inspected and rendered in memory before output begins, and
 * failures leave as exceptions for main to report.
 */
#include "cli/export_c.h"

#include <iostream>

#include "cli/console.h"
#include "cli/streams.h"
#include "core/c_header.h"
#include "platform/errors.h"
#include "platform/file_stream.h"
#include "platform/save_file.h"

namespace cli {

// The parser writes into options after this returns, so the object must outlive the parse.
CLI::App* AddExportCCommand(CLI::App& app, ExportCOptions& options) {
  CLI::App* command = app.add_subcommand(
      "export-c", "Write a Visual RAW file's bytes as a C header, for firmware.");
  // Not marked as required: a file given after "--" arrives only after parsing, so RunExportC does
  // the counting.
  command->add_option("FILES", options.files, "INPUT.raw");
  command
      ->add_option("-o,--output", options.output, "the header to write (default: standard output)")
      ->type_name("OUT.h");
  command->add_option("--name", options.name, "the array's name (default: from the file name)")
      ->type_name("NAME");
  command->footer(
      "The header holds the bytes as 'static const uint8_t NAME[]', and NAME_WIDTH,\n"
      "NAME_HEIGHT, NAME_SIZE and NAME_RLE (1: RLE layout, 0: packed) as macros, NAME in\n"
      "capitals.\n"
      "\n"
      "Example:\n"
      "  pallarizer-cli export-c logo.raw -o logo.h --name logo");
  return command;
}

int RunExportC(const ExportCOptions& options) {
  if (options.files.size() != 1) throw UsageError("export-c takes one INPUT.raw");
  const std::string& input = options.files[0];
  // The core's refusal names the argument; here it is the option.
  if (!options.name.empty()) {
    const pz::TStatus named = pz::CheckArrayName(options.name);
    if (!named.Ok()) throw UsageError("--" + named.text);
  }
  const std::string name = options.name.empty() ? pz::IdentifierFor(input) : options.name;
  if (!options.output.empty()) CheckOutputIsNotInput(input, options.output);
  // Read once, after its size is known to fit.
  platform::TFileReadStream stream(input);
  if (stream.Size() >= pz::kHeaderSize && stream.Size() > pz::kMaxExportBytes)
    throw platform::Error(input + " is " + std::to_string(stream.Size()) +
                          " bytes; export-c takes files of up to " +
                          std::to_string(pz::kMaxExportBytes) + " bytes");
  const platform::TFileBytes bytes = stream.ReadAll();
  pz::TRawInfo info;
  // Fills info, which MakeHeader needs; a refused file throws here, before any output is opened.
  platform::ThrowIfFailed(pz::InspectRaw({bytes.data(), bytes.size()}, info));
  const std::string header = pz::MakeHeader({bytes.data(), bytes.size()}, info, name, input);
  if (options.output.empty()) {
    // Flushed so that a failed write shows in the stream's state tested next, not after success is
    // returned.
    std::cout << header << std::flush;
    if (!std::cout) throw platform::WriteError();
    return kOk;
  }
  platform::TSaveFile file(options.output);
  file.Write(header.data(), header.size());
  file.Commit();
  return kOk;
}

}  // namespace cli
