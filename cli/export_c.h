// `pallarizer-cli export-c`: a Visual RAW file as a C header.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace cli {

struct ExportCOptions {
  std::vector<std::string> files;  // INPUT.raw
  std::string output;              // empty: standard output
  std::string name;                // empty: made from the file name
};

CLI::App* AddExportCCommand(CLI::App& app, ExportCOptions& options);
int RunExportC(const ExportCOptions& options);

}  // namespace cli
