// `pallarizer-cli test-pattern`: a Visual RAW picture that, shown on a panel through a
// layout, tells whether that layout is the panel's.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace cli {

struct TestPatternOptions {
  std::vector<std::string> files;  // WxH OUT.raw
  std::string layout = "rle";
};

CLI::App* AddTestPatternCommand(CLI::App& app, TestPatternOptions& options);
int RunTestPattern(const TestPatternOptions& options);

}  // namespace cli
