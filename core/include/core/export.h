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

// Several pictures as one C header: each picture's array and macros as --to c writes them,
// then NAME_COUNT, NAME_count and NAME_table[], each entry an array's name, its bytes, their
// number and the picture's width and height. Pictures are added one at a time, so that only
// one need be decoded at once. The plan's --to must be c; its name names the table (NAME),
// else tableFileName does as IdentifierFor makes it. Each array is named from its
// fileName; a name that would take a name another array, its macros or the table's
// define gets "_2", "_3", ... at its end.
class TExportHeader {
 public:
  // kInvalidArgument when the plan's container is not c.
  TStatus Start(const TExportPlan& plan, const std::string& tableFileName);
  // Fails as MakeExport (warning as its output's); kRangeError when the pictures' bytes
  // come to more than kMaxExportBytes.
  TStatus Add(const std::uint8_t* indexes, std::int32_t width, std::int32_t height,
              const std::string& fileName, const std::string& sourceName, std::string& warning);
  // The header's text, once a picture at least was added (C has no empty arrays).
  std::string Finish() const;

 private:
  struct TEntry {
    std::string name;
    std::int32_t width = 0, height = 0;
  };
  TExportPlan plan_;
  std::string table_;
  std::string arrays_;  // every picture's text, one after the other
  std::vector<TEntry> entries_;
  std::vector<std::string> taken_;  // the names defined so far
  std::int64_t bytes_ = 0;
};

}  // namespace pz
