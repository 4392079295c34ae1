// `pallarizer-cli export`: a Visual RAW file's picture in the layout a panel's driver
// expects, as a C header, a MicroPython module, bare bytes, a 2-bit PNG, an XBM or an LVGL
// image.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct ExportOptions {
  std::vector<std::string> files;  // INPUT.raw, or - for standard input
  std::string output;              // empty or -: standard output
  // The option table's export options (core/options.h) by name: as typed, else the
  // table's default ("" for none; a flag "true" or "false").
  std::map<std::string, std::string, std::less<>> values;

  const std::string& Value(std::string_view name) const;
};

CLI::App* AddExportCommand(CLI::App& app, ExportOptions& options);
int RunExport(const ExportOptions& options);

}  // namespace cli
