// The colour census of a picture, its judgement against the four grey levels, and the
// palettes that give each colour its colour index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/pixels.h"
#include "core/status.h"

namespace pz {

// Whether a pixel of view is less than opaque (only kRgba32 and kBgra32 hold alpha).
bool HasTransparency(const TPixelView& view);

using TColorList = std::vector<TColor>;

struct TCensus {
  TColorList colors;  // distinct colours in first-seen order
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool transparent = false;  // a pixel less than opaque (kRgba32 and kBgra32 only)
};

// Scans rows from the top, each from the left, reporting progress in pixels. Fails with
// kOutOfMemory or kCancelled.
TStatus CollectColors(const TPixelView& view, TCensus& census, const TProgress& progress = {});

// What Save RAW makes of a number of colours: an error box for more than four (the save
// stops), a warning box for fewer (the save goes on, whatever closed the box).
enum class TColorCount { kFour, kFew, kTooMany };
TColorCount JudgeColorCount(std::size_t count);

// -1, 0 or 1 as a is darker than, as bright as, or brighter than b (red + green + blue).
int CompareBrightness(TColor a, TColor b);

// Sorts the census by brightness and pads it with clInvalid at position 1 to four
// entries: Save RAW's palette. kListIndex (position 1) for an empty census.
TStatus BuildPalette(TColorList& census);

// The index the packed layout gives the filler half of its last byte (odd pixel counts):
// the palette's first spare (clInvalid) entry, else 0.
int PackedFillerIndex(const TColorList& palette);

// The levels palette: the four greys at indexes 0..3, whichever of them a picture uses.
// Fails with kNotALevel for the first other pixel (rows from the top, each from the left).
// filler is the packed filler Save RAW would give a picture of the greys used, so that a
// file Save RAW wrote comes back byte for byte through decoding and this palette.
TStatus LevelsPalette(const TPixelView& view, TColorList& palette, int& filler);

}  // namespace pz
