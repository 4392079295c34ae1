#include "cli/info.h"

#include <iostream>

#include "cli/console.h"
#include "codec/loader.h"

namespace cli {

CLI::App* AddInfoCommand(CLI::App& app, InfoOptions& options) {
  CLI::App* command =
      app.add_subcommand("info", "Print the width, height, layout and size of a Visual RAW file.");
  command->add_option("FILES", options.files, "INPUT.raw");
  command->footer(
      "Example:\n"
      "  pallarizer-cli info logo.raw");
  return command;
}

int RunInfo(const InfoOptions& options) {
  if (options.files.size() != 1) throw UsageError("info takes one INPUT");
  const codec::TRawInfo info = codec::InspectRaw(options.files[0]);
  std::cout << "width: " << info.width << "\n"
            << "height: " << info.height << "\n"
            << "layout: " << (info.layout == codec::rlRLE ? "rle" : "packed") << "\n"
            << "file size: " << info.fileSize << "\n";
  if (info.layout == codec::rlRLE) {
    std::cout << "run bytes: " << info.runBytes << "\n";
    if (!info.tableComplete) std::cout << "note: the file ends inside its row offset table\n";
  }
  return kOk;
}

}  // namespace cli
