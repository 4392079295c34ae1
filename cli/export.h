// `pallarizer-cli export`: a Visual RAW file's picture in the layout a panel's driver
// expects, as a C header, a MicroPython module, bare bytes or a 2-bit grey PNG.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace cli {

struct ExportOptions {
  std::vector<std::string> files;  // INPUT.raw, or - for standard input
  std::string output;              // empty or -: standard output
  std::string to;                  // c, micropython, bin or png
  std::string name;                // --to c: the array's name; empty: from the file name
  std::string attribute;           // --to c: before the array's declaration
  std::string pack = "2bpp";
  std::string pixelOrder = "msb-first";
  std::string scan = "rows";
  std::string origin = "top-left";
  std::string codes;  // empty: 0,1,2,3 (or 3,2,1,0 with --invert)
  bool invert = false;
  std::string planeOrder = "low-high";
  std::string rowPadding = "byte";
};

CLI::App* AddExportCommand(CLI::App& app, ExportOptions& options);
int RunExport(const ExportOptions& options);

}  // namespace cli
