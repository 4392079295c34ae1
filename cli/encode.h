// `pallarizer-cli encode`: pictures into Visual RAW files.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "codec/visual_raw.h"

namespace cli {

struct EncodeOptions {
  std::vector<std::string> files;  // INPUT OUTPUT
  codec::TRawLayout layout = codec::rlRLE;
  bool quiet = false;  // no warning for fewer than four colours
};

// Adds the subcommand and its options to app; options is filled in when it is parsed.
CLI::App* AddEncodeCommand(CLI::App& app, EncodeOptions& options);

// Runs a parsed command line; returns the exit status.
int RunEncode(const EncodeOptions& options);

}  // namespace cli
