// Pictures as the command-line tool holds them without Qt: pixels in the library's large
// memory, laid out as the library reads them. Qt, where a picture needs it, is loaded only
// then (qt_pictures.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/pixels.h"

namespace pictures {

// How a picture with an orientation tag (a photograph's EXIF) is read: turned upright as
// the tag says, or as its pixels are stored.
enum class Orientation { kUpright, kAsStored };

// What a picture is read for, which decides the pixels' layout: its colours counted
// (each pixel's stored colour; grey pictures in one byte a pixel, others in four, alpha
// kept but not counted) or reduced to the four greys (pictures without alpha whose
// colours are all grey in one byte a pixel, as they then dither the same).
enum class TUse { kColours, kReduce };

// A picture's pixels: view.format is kGrey8, or kBgra32 (blue, green, red, alpha bytes;
// alpha not premultiplied, 0xFF where the picture has none).
struct TPicture {
  pz::TPixelView view;
  std::shared_ptr<const void> pixels;  // the memory view points into
  bool moreThan8Bits = false;          // the file keeps more bits per channel than view

  bool Null() const { return view.pixels == nullptr; }
};

// width x height pixels of format in large memory (huge pages for large pictures), each
// row rounded up to whole 32-bit words with bytes of 0, as Qt lays out its images; a null
// picture when the memory cannot be had.
TPicture NewPicture(std::int32_t width, std::int32_t height, pz::TPixelFormat format);

}  // namespace pictures
