// Visual RAW files whose colour index is the grey level itself: level i (the grey
// GreyLevel(i)) is stored as index i, whichever levels the picture uses.
#pragma once

#include <string>

#include "codec/visual_raw.h"
#include "platform/bitmap.h"
#include "platform/errors.h"

namespace levels {

// A pixel that is not one of the four greys.
class ENotALevel : public platform::Exception {
 public:
  ENotALevel(std::int32_t x, std::int32_t y, platform::TColor color);
};

// "RRGGBB" of a pixel colour.
std::string HexColor(platform::TColor color);

// Saves bitmap, whose every pixel must be one of the four greys, with level i at index i.
// The packed filler is the one Save RAW gives a picture of as many distinct colours, so
// a file Save RAW wrote, decoded and saved this way, comes back byte for byte. Raises
// ENotALevel for the first other pixel (rows from the top, each from the left) before
// anything is written, and SaveRaw's errors.
void SaveLevels(const std::string& fileName, const platform::TBitmap& bitmap,
                codec::TRawLayout layout);

}  // namespace levels
