// `pallarizer-cli decode`: Visual RAW files into pictures.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "cli/batch.h"

namespace cli {

struct DecodeOptions {
  BatchOptions batch;  // files, -o, -n, -q (no warnings)
  std::string format;  // png, bmp, ppm, pgm or tiff; empty: as the output's name says
};

CLI::App* AddDecodeCommand(CLI::App& app, DecodeOptions& options);
int RunDecode(const DecodeOptions& options);

// The format a picture's file name asks for, when it keeps the four greys exactly (png,
// bmp, ppm, pgm, tiff); otherwise raises a Failure saying why it is refused.
std::string ExactFormatOfName(const std::string& fileName);

}  // namespace cli
