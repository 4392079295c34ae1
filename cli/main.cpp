// pallarizer-cli: Visual RAW conversions for scripts. Its commands and their options are
// described by --help (cli/*.cpp each add one command); the manual page is
// pallarizer-cli.1.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/decode.h"
#include "cli/encode.h"
#include "cli/export.h"
#include "cli/export_c.h"
#include "cli/info.h"
#include "cli/messages.h"
#include "cli/test_pattern.h"
#include "core/encode.h"
#include "core/version.h"
#include "platform/errors.h"
#include "platform/kernels.h"
#include "platform/raster_memory.h"
#include "platform/signals.h"

namespace {

using namespace cli;

// What was printed on stdout must get out in full for the command to have succeeded.
int Finish(int status) {
  std::string reason;
  if (!FlushStandardOutput(reason)) {
    Report("standard output: Stream write error (" + reason + ")");
    return kFailed;
  }
  return status;
}

int UsageFailure(const std::string& message) {
  Report(message.substr(0, message.find('\n')));
  std::cerr << "Try 'pallarizer-cli --help'.\n";
  return kUsageError;
}

// A help that cannot be made ends in a failure line, never in an abort.
int PrintHelp(const CLI::App& app, CLI::AppFormatMode mode) {
  try {
    std::cout << app.help("", mode);
  } catch (...) {
    Report(FailureText());
    return kFailed;
  }
  return Finish(kOk);
}

}  // namespace

int main(int argc, char** argv) {
  HoldClosedStandardStreams();
  platform::HandleTerminationSignals();
  platform::UseHugePages();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!platform::ApplyVectorUnitsFromEnvironment()) return kFailed;

  CLI::App app(
      "Converts pictures to and from Visual RAW files, the screen images of a display "
      "with four grey levels.",
      "pallarizer-cli");
  // With --verbose also the saver's kernels, as PALLARIZER_VECTOR_UNITS leaves them.
  const bool verbose = std::find(args.begin(), args.end(), "--verbose") != args.end();
  app.set_version_flag("--version", [verbose] {
    std::string text = std::string("pallarizer-cli ") + PALLARIZER_VERSION;
    if (verbose) text += "\nkernels: " + pz::KernelsInUse();
    return text;
  });
  bool verboseFlag = false;  // read from args above, before the version flag answers
  app.add_flag("--verbose", verboseFlag, "with --version: also the kernels the saver uses");
  app.require_subcommand(1);
  app.footer(
      "Exit status: 0 done, 1 failed (nothing written), 2 wrong usage.\n"
      "'pallarizer-cli COMMAND --help' describes each command.");
  DecodeOptions decode;
  EncodeOptions encode;
  InfoOptions info;
  ExportCOptions exportC;
  ExportOptions exportLayout;
  TestPatternOptions testPattern;
  const CLI::App* decodeCommand = AddDecodeCommand(app, decode);
  const CLI::App* encodeCommand = AddEncodeCommand(app, encode);
  const CLI::App* infoCommand = AddInfoCommand(app, info);
  const CLI::App* exportCCommand = AddExportCCommand(app, exportC);
  const CLI::App* exportCommand = AddExportCommand(app, exportLayout);
  const CLI::App* testPatternCommand = AddTestPatternCommand(app, testPattern);

  // "--" ends the options: what follows is files, even when it starts with "-". The
  // parser hands "--" back to the program once a command has its first file, so the
  // files after it are added here.
  // The parser would take an unknown command for a stray file and say only that a
  // command is missing.
  if (!args.empty() && !args[0].starts_with("-") &&
      app.get_subcommands([&](CLI::App* c) { return c->get_name() == args[0]; }).empty())
    return UsageFailure("unknown command '" + args[0] + "'");

  const auto dashes = std::find(args.begin(), args.end(), "--");
  const std::vector<std::string> trailing(dashes == args.end() ? dashes : dashes + 1, args.end());
  args.erase(dashes, args.end());
  std::reverse(args.begin(), args.end());  // the parser takes them last first
  try {
    app.parse(args);
  } catch (const CLI::CallForHelp&) {
    return PrintHelp(app, CLI::AppFormatMode::Normal);
  } catch (const CLI::CallForAllHelp&) {
    return PrintHelp(app, CLI::AppFormatMode::All);
  } catch (const CLI::CallForVersion& e) {
    std::cout << e.what() << "\n";
    return Finish(kOk);
  } catch (const CLI::ParseError& e) {
    return UsageFailure(e.what());
  }
  for (std::vector<std::string>* files : {&decode.batch.files, &encode.batch.files, &info.files,
                                          &exportC.files, &exportLayout.files, &testPattern.files})
    files->insert(files->end(), trailing.begin(), trailing.end());

  try {
    const HoldBackStderr heldBack;  // released before any handler below runs
    if (decodeCommand->parsed()) return Finish(RunDecode(decode));
    if (encodeCommand->parsed()) return Finish(RunEncode(encode));
    if (infoCommand->parsed()) return Finish(RunInfo(info));
    if (exportCCommand->parsed()) return Finish(RunExportC(exportC));
    if (exportCommand->parsed()) return Finish(RunExport(exportLayout));
    if (testPatternCommand->parsed()) return Finish(RunTestPattern(testPattern));
  } catch (const UsageError& e) {
    return UsageFailure(e.what());
  } catch (const Failure& e) {
    Report(e.what());
    return kFailed;
  } catch (...) {
    Report(FailureText());
    return kFailed;
  }
  return UsageFailure("no command given");
}
