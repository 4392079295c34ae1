// `pallarizer-cli export`: a Visual RAW file's picture, or a picture's as encode makes it,
// in the layout a panel's driver expects, as a C header, a MicroPython module, bare bytes, a
// 2-bit PNG, an XBM or an LVGL image.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "cli/encode.h"
#include "core/export.h"

namespace cli {

struct ExportOptions {
  std::vector<std::string> files;  // INPUT.raw or a picture, or - for standard input
  std::string output;              // empty or -: standard output
  // The option table's export options (core/options.h) as given, in order: a flag's
  // value is "true". The core settles them with the preset.
  std::vector<pz::TExportOption> given;
  // How a picture becomes the Visual RAW file exported: encode's options (its --reduce,
  // --palette, --no-auto-orient), which a Visual RAW input does not take.
  EncodeOptions picture;
};

CLI::App* AddExportCommand(CLI::App& app, ExportOptions& options);
int RunExport(const ExportOptions& options);

}  // namespace cli
