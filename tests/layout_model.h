// Export layouts as a test works them out for itself: a picture with every index at many
// places, and where each pixel's bits go in a layout, from the picture's coordinates.
#pragma once

#include <cstdint>
#include <vector>

#include "core/layout.h"

namespace layout_model {

using Bytes = std::vector<std::uint8_t>;

struct TPicture {
  std::int32_t width, height;
  Bytes indexes;
  std::uint8_t At(std::int64_t x, std::int64_t y) const {
    return indexes[static_cast<std::size_t>(y * width + x)];
  }
};

// Every index at many places, with no period that a layout's byte or line could hide.
inline TPicture Picture(std::int32_t width, std::int32_t height) {
  TPicture picture{width, height, {}};
  std::uint32_t state = 12345u + static_cast<std::uint32_t>(width * 31 + height);
  for (std::int64_t i = 0; i < std::int64_t{width} * height; ++i) {
    state = state * 1103515245u + 12345u;
    picture.indexes.push_back(static_cast<std::uint8_t>((state >> 16) & 3));
  }
  return picture;
}

// A model pixel by pixel: where each pixel's bits go, worked out from its place in
// the picture. A line is a row, a column, or a page of 8 / bits rows; its stride is its
// bytes rounded up to the alignment; pixel p of a line starts at bit p * bits, a page's
// pixel (u, v) being p = u * rows + v % rows. Every bit no pixel sets stays 0.
inline Bytes PixelModel(const TPicture& p, const pz::TLayout& layout) {
  using namespace pz;
  const int bits = layout.pack == TPack::k2bpp   ? 2
                   : layout.pack == TPack::k4bpp ? 4
                   : layout.pack == TPack::k8bpp ? 8
                                                 : 1;
  const int planes = layout.pack == TPack::kPlanes ? 2 : 1;
  const std::int64_t w = p.width, h = p.height;
  const std::int64_t rows = 8 / bits;  // a page's
  std::int64_t lines = h, length = w;
  if (layout.scan == TScan::kColumns) lines = w, length = h;
  if (layout.scan == TScan::kPages) lines = (h + rows - 1) / rows, length = w * rows;
  const bool padded = layout.rowPadding == TRowPadding::kByte;
  std::int64_t stride = (length * bits + 7) / 8;
  stride = (stride + layout.strideAlign - 1) / layout.strideAlign * layout.strideAlign;
  const std::int64_t planeBytes = padded ? lines * stride : (lines * length * bits + 7) / 8;
  Bytes out(static_cast<std::size_t>(planes * planeBytes), 0);
  for (std::int64_t y = 0; y < h; ++y)
    for (std::int64_t x = 0; x < w; ++x) {
      const bool right =
          layout.origin == TOrigin::kTopRight || layout.origin == TOrigin::kBottomRight;
      const bool bottom =
          layout.origin == TOrigin::kBottomLeft || layout.origin == TOrigin::kBottomRight;
      const std::int64_t u = right ? w - 1 - x : x, v = bottom ? h - 1 - y : y;
      std::int64_t line = v, at = u;
      if (layout.scan == TScan::kColumns) line = u, at = v;
      if (layout.scan == TScan::kPages) line = v / rows, at = u * rows + v % rows;
      const std::int64_t first =
          padded ? line * stride * 8 + at * bits : (line * length + at) * bits;
      const int code = layout.codes[p.At(x, y)];
      for (int plane = 0; plane < planes; ++plane) {
        const int lowBitFirst = layout.planeOrder == TPlaneOrder::kLowHigh ? 0 : 1;
        const int value = planes == 1 ? code : (code >> (plane ^ lowBitFirst)) & 1;
        for (int j = 0; j < bits; ++j) {  // bit j of the value, 0 the lowest
          if (((value >> j) & 1) == 0) continue;
          const std::int64_t byte = plane * planeBytes + first / 8;
          const int within = static_cast<int>(first % 8);
          const int bit = layout.pixelOrder == TPixelOrder::kMsbFirst ? 7 - within - (bits - 1 - j)
                                                                      : within + j;
          out[static_cast<std::size_t>(byte)] |= static_cast<std::uint8_t>(1 << bit);
        }
      }
    }
  return out;
}

}  // namespace layout_model
