#include "cli/info.h"

#include <cstdio>
#include <iostream>
#include <sstream>

#include "cli/console.h"
#include "cli/messages.h"
#include "cli/printable.h"
#include "codec/inspect.h"
#include "platform/errors.h"

namespace cli {

namespace {

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

const char* LayoutName(codec::TRawLayout layout) {
  return layout == codec::rlRLE ? "rle" : "packed";
}

std::string Verdict(const codec::TRawJudgement& j) {
  if (j.Clean()) return "clean: exactly what Save RAW writes for its picture";
  if (!j.looksLikeRaw) return "not a Visual RAW file";
  return "not clean";
}

std::string TextReport(const std::string& file, const codec::TRawJudgement& j) {
  const codec::TRawInfo& info = j.info;
  std::ostringstream out;
  out << "file: " << Printable(file) << "\n"
      << "width: " << info.width << "\n"
      << "height: " << info.height << "\n";
  if (j.looksLikeRaw) out << "layout: " << LayoutName(info.layout) << "\n";
  out << "file size: " << info.fileSize << "\n";
  if (j.looksLikeRaw && info.layout == codec::rlRLE) out << "run bytes: " << info.runBytes << "\n";
  if (j.looksLikeRaw && info.layout == codec::rlPacked && j.neededSize > 0)
    out << "picture size: " << j.neededSize << "\n";
  out << "verdict: " << Verdict(j) << "\n";
  for (const std::string& note : j.notes) out << "note: " << Printable(note) << "\n";
  return out.str();
}

std::string JsonReport(const std::string& file, const codec::TRawJudgement& j) {
  const codec::TRawInfo& info = j.info;
  std::ostringstream out;
  out << "{\"file\":" << JsonString(file) << ",\"width\":" << info.width
      << ",\"height\":" << info.height << ",\"layout\":\"" << LayoutName(info.layout)
      << "\",\"fileSize\":" << info.fileSize
      << ",\"looksLikeVisualRaw\":" << (j.looksLikeRaw ? "true" : "false")
      << ",\"clean\":" << (j.Clean() ? "true" : "false")
      << ",\"sameAsSaveRaw\":" << (j.sameAsSaveRaw ? "true" : "false");
  if (info.layout == codec::rlRLE)
    out << ",\"runBytes\":" << info.runBytes
        << ",\"rowTableComplete\":" << (info.tableComplete ? "true" : "false")
        << ",\"rowsPointingBack\":" << j.rowsPointingBack << ",\"shortRows\":" << j.shortRows
        << ",\"longRows\":" << j.longRows << ",\"rowsNotReached\":" << j.rowsNotReached;
  else
    out << ",\"pictureSize\":" << j.neededSize << ",\"missingPixels\":" << j.missingPixels
        << ",\"surplusBytes\":" << j.surplusBytes;
  out << ",\"notes\":[";
  for (std::size_t i = 0; i < j.notes.size(); ++i) out << (i ? "," : "") << JsonString(j.notes[i]);
  out << "]}\n";
  return out.str();
}

}  // namespace

CLI::App* AddInfoCommand(CLI::App& app, InfoOptions& options) {
  CLI::App* command =
      app.add_subcommand("info", "Describe Visual RAW files and judge whether each is clean.");
  command->add_option("FILES", options.files, "INPUT.raw ...");
  command->add_flag("--json", options.json, "one JSON object per file, each on a line");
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
      "Example:\n"
      "  pallarizer-cli info logo.raw\n"
      "  pallarizer-cli info --check *.raw && echo all clean");
  return command;
}

int RunInfo(const InfoOptions& options) {
  if (options.files.empty()) throw UsageError("info takes one or more INPUT files");
  int status = kOk;
  for (const std::string& file : options.files) {
    codec::TRawJudgement j;
    try {
      j = codec::JudgeRaw(file);
    } catch (...) {
      const bool named = options.files.size() > 1;
      Report((named ? file + ": " : "") + FailureText(named ? file : ""));
      status = kFailed;
      continue;
    }
    if (options.json)
      std::cout << JsonReport(file, j);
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
