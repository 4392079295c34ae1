// A picture's pixels in memory the library owns: what a decode, a reduction and the
// picture readers give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/pixels.h"

namespace pz {

// Pixels and the memory they lie in, shared, so that a copy is cheap and a view of it stays
// valid while any copy lives. view may give a size without pixels (a file's header that
// draws nothing); Null() then.
struct TImage {
  TPixelView view;
  std::shared_ptr<const void> memory;  // what view.pixels points into

  bool Null() const { return view.pixels == nullptr; }
  // Row 0, to be written by whoever made the image.
  std::uint8_t* Pixels() const { return const_cast<std::uint8_t*>(view.pixels); }
  // Every row, strides included; empty for a null image.
  std::span<const std::uint8_t> Bytes() const {
    return {
        view.pixels,
        Null() ? 0 : static_cast<std::size_t>(view.stride) * static_cast<std::size_t>(view.height)};
  }
};

// width x height pixels of format in large memory (AllocateLarge), each row rounded up to
// a multiple of rowAlignment bytes with bytes of 0; the pixels themselves are not written,
// so that a raster written once is written only once. A null image (view of size 0) for a
// size of no pixels or over kMaxPixels, and when the memory cannot be had.
TImage NewImage(std::int32_t width, std::int32_t height, TPixelFormat format,
                std::size_t rowAlignment = 1);

}  // namespace pz
