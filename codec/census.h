// The colour census of a bitmap, its judgement against the four grey levels, and the
// palette that gives each colour its colour index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/host.h"

namespace codec {

using platform::TColor;
using TColorList = std::vector<TColor>;

struct TCensus {
  TColorList colors;  // distinct colours in first-seen order
  std::int32_t width = 0;
  std::int32_t height = 0;  // width and height as read before the scan
};

// Scans rows from the top, each from the left; calls host.ProcessMessages() after every
// pixel.
TCensus CollectColors(const platform::TBitmap& bitmap, platform::THost& host);

// The texts of the error box (more than four colours) and the warning box (fewer).
std::string TooManyColorsText(std::size_t count);
std::string FewColorsText(std::size_t count);

// Shows the box for count colours (error for more than four, warning for fewer) and
// returns whether the save may go on.
bool CheckColorCount(std::size_t count, platform::THost& host);

// -1, 0 or 1 as a is darker than, as bright as, or brighter than b (red + green + blue).
int CompareBrightness(TColor a, TColor b);

// Sorts the census by brightness and pads it with clInvalid at position 1 to four
// entries. Raises EListError(1) for an empty census.
void BuildPalette(TColorList& census);

// The first position of color in the palette; EListError(4) when it is not there.
int PaletteIndexOf(const TColorList& palette, TColor color);

}  // namespace codec
