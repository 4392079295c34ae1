// Runs the built pallarizer-cli (CLI_PATH, set by the build) with the given arguments.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support.h"

namespace testing_support {

inline ProgramResult RunCli(std::vector<std::string> args,
                            const std::string& stdinFile = "/dev/null",
                            const std::string& workingDir = "") {
  args.insert(args.begin(), CLI_PATH);
  return RunProgram(args, stdinFile, workingDir);
}

// Runs it with inChild called in the child first (limits, redirections).
inline ProgramResult RunCliWith(const std::function<void()>& inChild,
                                std::vector<std::string> args) {
  args.insert(args.begin(), CLI_PATH);
  return RunProgram(args, "/dev/null", "", inChild);
}

}  // namespace testing_support
