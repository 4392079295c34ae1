/*
 * Sizes a bitmap's raster, refusing negative sides and sizes over the pixel cap; a zero side keeps
 * the dimensions but holds no pixels.
 */
#include "platform/bitmap.h"

#include <new>

#include "platform/errors.h"

namespace platform {

void TBitmap::Resize(std::int32_t width, std::int32_t height, bool white) {
  if (width == 0 || height == 0) {
    width_ = width;
    height_ = height;
    pixels_ = {};
    return;
  }
  if (width < 0 || height < 0) throw Error(pz::TCode::kOutOfResources);
  const std::int64_t count = std::int64_t{width} * height;
  if (count > kMaxBitmapPixels) throw OverThePixelCap();
  try {
    // Built aside and swapped in, so a failed allocation leaves the old pixels and size as they
    // were.
    TPixels raster(static_cast<std::size_t>(count));
    if (white) std::fill(raster.begin(), raster.end(), clWhite);
    pixels_.swap(raster);
  } catch (const std::bad_alloc&) {
    throw Error(pz::TCode::kOutOfResources);
  }
  width_ = width;
  height_ = height;
}

}  // namespace platform
