// A raster of TColor pixels, read and written one pixel at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/pixels.h"
#include "platform/raster_memory.h"

namespace platform {

using pz::clInvalid;  // also what reading outside a bitmap yields
using pz::clWhite;
using pz::TColor;

// Row-major pixels in raster memory.
using TPixels = std::vector<TColor, TRasterAllocator<TColor>>;

// The largest raster a bitmap makes (the library's cap).
constexpr std::int64_t kMaxBitmapPixels = pz::kMaxPixels;

class TBitmap {
 public:
  // A new bitmap is empty: 0 x 0, no pixels.
  TBitmap() = default;

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }

  // Once both dimensions are non-zero the bitmap is a white raster of that size. A zero
  // dimension makes no raster. A negative dimension (the other non-zero) or more than
  // kMaxBitmapPixels raises kOutOfResources and leaves the bitmap as it was.
  void SetWidth(std::int32_t width) { SetSize(width, height_); }
  void SetHeight(std::int32_t height) { SetSize(width_, height); }
  void SetSize(std::int32_t width, std::int32_t height) { Resize(width, height, true); }
  // The same for a caller that writes every pixel at once: the new raster's pixels are
  // left unspecified instead of white.
  void SetSizeUninitialized(std::int32_t width, std::int32_t height) {
    Resize(width, height, false);
  }

  // True when the bitmap holds at least one pixel.
  bool HasPixels() const { return !pixels_.empty(); }

  // Outside the raster: reading yields clInvalid, writing is ignored.
  TColor Pixel(std::int32_t x, std::int32_t y) const {
    return Inside(x, y) ? pixels_[Index(x, y)] : clInvalid;
  }
  void SetPixel(std::int32_t x, std::int32_t y, TColor color) {
    if (Inside(x, y)) pixels_[Index(x, y)] = color;
  }

  // Row-major pixels, Width() x Height() of them (none without a raster).
  const TPixels& Pixels() const { return pixels_; }

  // Row y's Width() pixels, for loops over whole rows; only for 0 <= y < Height() of a
  // bitmap with pixels.
  TColor* ScanLine(std::int32_t y) { return pixels_.data() + Index(0, y); }
  const TColor* ScanLine(std::int32_t y) const { return pixels_.data() + Index(0, y); }

  // The pixels as the library reads them.
  pz::TPixelView View() const {
    return pz::ColorView(pixels_.data(), pixels_.empty() ? 0 : width_,
                         pixels_.empty() ? 0 : height_);
  }

 private:
  void Resize(std::int32_t width, std::int32_t height, bool white);
  bool Inside(std::int32_t x, std::int32_t y) const {
    return !pixels_.empty() && x >= 0 && y >= 0 && x < width_ && y < height_;
  }
  std::size_t Index(std::int32_t x, std::int32_t y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(x);
  }

  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  TPixels pixels_;
};

}  // namespace platform
