#include "cli/info.h"

#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/console.h"
#include "cli/messages.h"
#include "cli/printable.h"
#include "platform/errors.h"
#include "platform/raw_files.h"

namespace cli {

namespace {

// Clean is tested first, so the other two answers cover only files that are not clean.
std::string Verdict(const pz::TRawJudgement& j) {
  if (j.Clean()) return "clean: exactly what Save RAW writes for its picture";
  if (!j.looksLikeRaw) return "not a Visual RAW file";
  return "not clean";
}

std::string TextReport(const std::string& file, const pz::TRawJudgement& j) {
  const pz::TRawInfo& info = j.info;
  std::ostringstream out;
  out << "file: " << Printable(file) << "\n"
      << "width: " << info.width << "\n"
      << "height: " << info.height << "\n";
  // The layout is shown only when the file looks like a RAW file, and the next lines depend on it:
  // run bytes for RLE, picture size for packed files where a needed size is known.
  if (j.looksLikeRaw) out << "layout: " << pz::LayoutName(info.layout) << "\n";
  out << "file size: " << info.fileSize << "\n";
  if (j.looksLikeRaw && info.layout == pz::rlRLE) out << "run bytes: " << info.runBytes << "\n";
  if (j.looksLikeRaw && info.layout == pz::rlPacked && j.neededSize > 0)
    out << "picture size: " << j.neededSize << "\n";
  out << "verdict: " << Verdict(j) << "\n";
  for (const std::string& note : j.notes) out << "note: " << Printable(note) << "\n";
  return out.str();
}

// One line of JSON: the file, then what was found, the judgement or "error", the line a
// failure prints. A name that is not UTF-8 cannot be a JSON string as it is: "file" then
// holds it with each invalid byte as U+FFFD, and "fileBytes" all its bytes in hex.
std::string JsonReport(const std::string& file, const nlohmann::ordered_json& found) {
  nlohmann::ordered_json out;
  out["file"] = file;
  if (!IsUtf8(file)) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const char c : file) {
      const auto byte = static_cast<unsigned char>(c);
      hex += {kHex[byte >> 4], kHex[byte & 0xF]};
    }
    out["fileBytes"] = hex;
  }
  out.update(found);
  // ASCII only, so that no byte of a name reaches a terminal as it is.
  return out.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// Whether the error being handled names a file (call only inside a catch block).
bool IsAboutAFile() {
  try {
    throw;
  } catch (const platform::Error& e) {
    return !e.File().empty();
  } catch (...) {
    return false;
  }
}

}  // namespace

CLI::App* AddInfoCommand(CLI::App& app, InfoOptions& options) {
  CLI::App* command =
      app.add_subcommand("info", "Describe Visual RAW files and judge whether each is clean.");
  command->add_option("FILES", options.files, "INPUT.raw ...");
  command->add_flag("--json", options.json,
                    "one JSON object per file, each on a line (see below for names that are not "
                    "UTF-8)");
  command->add_flag("--check", options.check,
                    "print no report (but the JSON); exit 1 unless every file is clean");
  command->footer(
      "The report gives the width, height, layout and size, and what the file holds\n"
      "against its picture: for packed files the pixels it lacks or the bytes it has left\n"
      "over, for RLE files the completeness of the row offset table, the order of the\n"
      "rows and the pixels each row draws against the width. A file is clean when it is\n"
      "byte for byte what Save RAW writes for its picture. A header that cannot be a\n"
      "picture fails with exit status 1.\n"
      "\n"
      "With --json every line is ASCII-only JSON. A file name that is not valid UTF-8 is\n"
      "given in \"file\" with each invalid byte as U+FFFD, and in full, byte for byte, as\n"
      "hexadecimal digits in \"fileBytes\" (only then present). A file that cannot be\n"
      "opened or is shorter than a header gives \"file\" and \"error\", the message of its\n"
      "line on stderr.\n"
      "\n"
      "Example:\n"
      "  pallarizer-cli info logo.raw\n"
      "  pallarizer-cli info --check *.raw && echo all clean");
  return command;
}

int RunInfo(const InfoOptions& options) {
  if (options.files.empty()) throw UsageError("info takes one or more INPUT files");
  int status = kOk;
  for (const std::string& file : options.files) {
    pz::TRawJudgement j;
    try {
      j = platform::JudgeRaw(file);
    } catch (...) {
      // The line names the file where several are judged or where the error is about it.
      const bool named = options.files.size() > 1 || IsAboutAFile();
      const std::string error = FailureText(file);
      Report(named ? file + ": " + error : error);
      if (options.json) std::cout << JsonReport(file, {{"error", error}});
      status = kFailed;
      continue;
    }
    if (options.json)
      std::cout << JsonReport(file, pz::JudgementJson(j));
    else if (!options.check)
      std::cout << (&file == &options.files.front() ? "" : "\n") << TextReport(file, j);
    if (!j.looksLikeRaw || (options.check && !j.Clean())) {
      Report(file + ": " + (j.notes.empty() ? Verdict(j) : j.notes.front()));
      status = kFailed;
    }
  }
  return status;  // main flushes stdout, and fails when what was printed did not get out
}

}  // namespace cli
