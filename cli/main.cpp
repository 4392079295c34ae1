// pallarizer-cli: Visual RAW conversions for scripts. Its commands and their options are
// described by --help (cli/*.cpp each add one command); the manual page is
// pallarizer-cli.1.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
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

// The files a command was given: its batch's, or its own.
template <class Options>
std::vector<std::string>& FilesOf(Options& options) {
  if constexpr (requires { options.batch; })
    return options.batch.files;
  else
    return options.files;
}

// A command as main needs it: whether the parser met it, the files to add after "--", and
// how it runs. Its options live as long as it does.
struct TCommand {
  const CLI::App* app;
  std::vector<std::string>* files;
  std::function<int()> run;
};

template <class Options>
TCommand Command(CLI::App& app, CLI::App* (*add)(CLI::App&, Options&), int (*run)(const Options&)) {
  const auto options = std::make_shared<Options>();
  const CLI::App* command = add(app, *options);
  return {command, &FilesOf(*options), [options, run] { return run(*options); }};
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
  // Every command, in the order --help lists them.
  const std::vector<TCommand> commands = {
      Command(app, AddDecodeCommand, RunDecode),
      Command(app, AddEncodeCommand, RunEncode),
      Command(app, AddInfoCommand, RunInfo),
      Command(app, AddExportCCommand, RunExportC),
      Command(app, AddExportCommand, RunExport),
      Command(app, AddTestPatternCommand, RunTestPattern),
  };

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
  for (const TCommand& command : commands)
    command.files->insert(command.files->end(), trailing.begin(), trailing.end());

  try {
    const HoldBackStderr heldBack;  // released before any handler below runs
    for (const TCommand& command : commands)
      if (command.app->parsed()) return Finish(command.run());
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
