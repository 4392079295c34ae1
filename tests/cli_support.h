// Runs the built pallarizer-cli (CLI_PATH, set by the build) with the given arguments.
#pragma once

#include <string>
#include <vector>

#include "tests/support.h"

namespace testing_support {

inline ProgramResult RunCli(std::vector<std::string> args) {
  args.insert(args.begin(), CLI_PATH);
  return RunProgram(args);
}

}  // namespace testing_support
