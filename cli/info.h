// `pallarizer-cli info`: what a Visual RAW file holds.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace cli {

struct InfoOptions {
  std::vector<std::string> files;
};

CLI::App* AddInfoCommand(CLI::App& app, InfoOptions& options);
int RunInfo(const InfoOptions& options);

}  // namespace cli
