// `pallarizer-cli info`: what Visual RAW files hold, and whether each is clean.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace cli {

struct InfoOptions {
  std::vector<std::string> files;
  bool json = false;   // one JSON object per file and line
  bool check = false;  // no report; exit 1 unless every file is clean
};

CLI::App* AddInfoCommand(CLI::App& app, InfoOptions& options);
int RunInfo(const InfoOptions& options);

}  // namespace cli
