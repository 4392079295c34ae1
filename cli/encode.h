// `pallarizer-cli encode`: pictures into Visual RAW files.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "cli/batch.h"
#include "codec/visual_raw.h"

namespace cli {

struct EncodeOptions {
  BatchOptions batch;  // files, -o, -n, -q (no colour-count warnings)
  codec::TRawLayout layout = codec::rlRLE;
  std::string extension = "RAW";  // of the outputs in a batch
  bool force = false;             // an output may have a picture's extension
};

// Adds the subcommand and its options to app; options is filled in when it is parsed.
CLI::App* AddEncodeCommand(CLI::App& app, EncodeOptions& options);

// Runs a parsed command line; returns the exit status.
int RunEncode(const EncodeOptions& options);

}  // namespace cli
