// Every option a front end offers, declared once: its name, what its value looks like,
// its help, its kind and range or choices, its default, and what it goes with. The
// setters and checks walk this table; the command line, the C API, the Python module and
// the browser page are built from it, so an option cannot differ between them.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/format.h"
#include "core/pixels.h"
#include "core/status.h"

namespace pz {

// The numbers are the C API's (PZ_OPTION_KINDS).
enum class TOptionKind {
  kFlag,       // on or off: "" or "true" sets it, "false" clears it
  kNumber,     // a number within [low, high]; with step, a whole multiple of it
  kChoice,     // one of choices
  kSize,       // WxH, each within [low, high]
  kColor,      // RRGGBB, #RRGGBB, #RGB or a colour's name
  kColorList,  // four colours RRGGBB, dark to bright
  kText        // free text, checked by the command that takes it
};

struct TOptionInfo {
  const char* command;    // "reduce" (encode --reduce's), "encode", "export" or "decode"
  const char* name;       // without the dashes
  const char* valueName;  // "" for a flag
  const char* help;       // one line
  TOptionKind kind;
  double low = 0;  // kNumber, kSize: the range
  double high = 0;
  double step = 0;  // kNumber: 0 for any number, else whole multiples of step
  // kNumber: a second number may follow after a comma, within [secondLow, secondHigh],
  // when secondHigh > secondLow ("AMOUNT[,RADIUS]").
  double secondLow = 0;
  double secondHigh = 0;
  const char* choices = "";       // kChoice: the names a value is one of, '|' between
  const char* defaultValue = "";  // as a user would type it; "" for none
  const char* needs = "";         // the option of the same command it goes with
  const char* excludes = "";      // the option of the same command it cannot go with
  const char* refusal = "";       // what a refused value "is not", for the message
};

// Every option: encode --reduce's first, in the order of their help.
const std::vector<TOptionInfo>& Options();

// The option of command by its name, or null.
const TOptionInfo* FindOption(std::string_view command, std::string_view name);

// The names of a '|' list, and their place in it (-1 for none).
std::vector<std::string> ChoiceNames(const char* choices);
int ChoiceIndex(const char* choices, std::string_view name);

// The names of a '|' list in words: "png, bmp, ppm, pgm" + last + "tiff"; with quote,
// each between quote marks.
std::string ChoiceList(const char* choices, std::string_view last = " or ",
                       std::string_view quote = "");

// The choices of command's option name, which must exist and be a choice.
const char* ChoicesOf(std::string_view command, std::string_view name);

// The four colours of a colour list option (export --panel-greys), read as the setters
// read them: kInvalidArgument with the option's refusal for a value that is none.
TStatus ReadColors(std::string_view command, std::string_view name, std::string_view text,
                   std::array<TColor, 4>& colors);

// A file's layout by its place among encode's "layout" choices (rle, packed: the C API's
// PZ_LAYOUT_RLE and PZ_LAYOUT_PACKED), or by its name; false for neither.
bool RawLayoutOf(int choice, TRawLayout& layout);
bool RawLayoutOf(std::string_view name, TRawLayout& layout);

}  // namespace pz
