// export's rules, for every front end: its options by their names in the option table,
// settled with a preset and checked, then a decoded picture laid out and put in its
// container. The command line, the C API, Python and the page all come through here, so
// they give the same bytes, refusals and warnings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/containers.h"
#include "core/layout.h"
#include "core/status.h"

namespace pz {

// One option as the user gave it: its name in the option table's export group (without
// "--"), and its text ("true" for a flag). An option given overrides the preset's setting
// wherever it stands; --invert overrides the preset's codes.
struct TExportOption {
  std::string name;
  std::string value;
};

// The options settled and checked.
struct TExportPlan {
  std::string preset;  // "" for none
  std::string to;
  TLayout layout;
  std::string name;       // the array's; "" for one made from the file name
  std::string attribute;  // --to c
  bool lvgl = false;
  TLvglImage lvglImage;     // the LVGL containers: version and palette (format below)
  std::string colorFormat;  // "" for the one the layout gives
  bool greysGiven = false;  // --panel-greys other than the default
  TPaletteGreys greys = DefaultPaletteGreys();
  bool binary = false;  // bytes rather than text
  bool png = false;     // a PNG: the caller encodes the rows (ExportOutput)
  // How the codes came, for a picture whose greys share a value: "" when no one chose
  // them, else as the warning names them ("--codes 0,0,1,1", "--preset NAME (codes ...)").
  std::string codesChosenBy;
};

// kInvalidArgument with the whole message for usage ("--pack: unknown value 'x' (one of
// ...)", "--to is required", ...), in the order the command line checks them.
TStatus PlanExport(const std::vector<TExportOption>& given, TExportPlan& plan);

struct TExportOutput {
  // The file, as bytes (bin, the LVGL .bin files; for a PNG its rows, lineBytes each, the
  // codes at 2 bits) or as text (the other containers).
  std::vector<std::uint8_t> bytes;
  std::string text;
  std::int64_t pngWidth = 0, pngHeight = 0, lineBytes = 0;
  std::vector<TColor> pngPalette;  // --to png-palette: the four entries in code order
  std::string warning;  // greys that share a value, or "": set even when a later step fails

  const char* Data() const {
    return text.empty() ? reinterpret_cast<const char*>(bytes.data()) : text.data();
  }
  std::size_t Size() const { return text.empty() ? bytes.size() : text.size(); }
};

// The picture's indexes (width * height, 0..3) as the plan says. fileName gives the
// array's name when the plan has none; sourceName is named in the texts' comments.
// kInvalidArgument with the whole message for usage (greys the pack cannot tell apart
// and no one chose the values, a container that cannot hold the layout or the size);
// kRangeError with its message for a text container of more than kMaxExportBytes; else
// as ExportLayout and the containers fail.
TStatus MakeExport(const TExportPlan& plan, const std::uint8_t* indexes, std::int32_t width,
                   std::int32_t height, const std::string& fileName, const std::string& sourceName,
                   TExportOutput& output);

}  // namespace pz
