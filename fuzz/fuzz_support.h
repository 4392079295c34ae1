// What the fuzz targets share: the check of a saved picture read back through the decoder,
// all in memory.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/census.h"
#include "core/decode.h"
#include "core/inspect.h"
#include "platform/bitmap.h"

namespace fuzzing {

// Large rasters only cost time filling pixels; the size cap is tested elsewhere.
constexpr std::int64_t kMaxFuzzPixels = std::int64_t{1} << 16;

inline void Require(bool condition) {
  if (!condition) std::abort();
}

// Reads back the file that SaveRaw made of picture with palette, and requires every pixel
// to come back as its colour's palette index, darker colours never on brighter indexes
// than brighter ones.
inline void CheckSavedPicture(const std::vector<std::uint8_t>& file,
                              const platform::TBitmap& picture, const pz::TColorList& palette,
                              pz::TRawLayout layout) {
  Require(palette.size() == 4);
  pz::TColor previous = pz::clInvalid;
  for (pz::TColor entry : palette) {
    if (entry == pz::clInvalid) continue;
    Require(previous == pz::clInvalid || pz::CompareBrightness(previous, entry) <= 0);
    previous = entry;
  }
  const pz::TRawBytes bytes{file.data(), file.size()};
  pz::TRawInfo info;
  Require(pz::InspectRaw(bytes, info).Ok());
  Require(info.width == picture.Width() && info.height == picture.Height());
  // A packed file whose first pixel bytes spell 4 * height passes the layout test for
  // RLE and is read as one; stored files depend on that test, so it stays.
  if (layout == pz::rlPacked && info.layout == pz::rlRLE) return;
  Require(info.layout == layout);
  pz::TImage indexes;
  Require(pz::DecodeGreys(bytes, indexes, true).Ok());
  Require(indexes.view.width == picture.Width() && indexes.view.height == picture.Height());
  for (std::int32_t y = 0; y < picture.Height(); ++y)
    for (std::int32_t x = 0; x < picture.Width(); ++x) {
      const std::uint8_t index = indexes.view.Row(y)[x];
      Require(index < 4 && palette[index] == picture.Pixel(x, y));
    }
}

}  // namespace fuzzing
