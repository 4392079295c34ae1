// `pallarizer-cli decode`: Visual RAW files into pictures.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace cli {

struct DecodeOptions {
  std::vector<std::string> files;  // INPUT OUTPUT
};

CLI::App* AddDecodeCommand(CLI::App& app, DecodeOptions& options);
int RunDecode(const DecodeOptions& options);

}  // namespace cli
