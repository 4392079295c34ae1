// How pictures are read: the pixels come as a pz::TImage (core/image.h) laid out as the
// library reads them, view.format kGrey8 or kBgra32 (blue, green, red, alpha bytes; alpha
// not premultiplied, 0xFF where the picture has none). Qt, where a picture needs it, is
// loaded only then (qt_pictures.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/image.h"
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

// The row alignment of the pictures read here, for pz::NewImage: whole 32-bit words, as Qt
// lays out its images and wants those it is handed (the bytes that round a row up are 0,
// as writers of BMP files copy them out).
constexpr std::size_t kQtRowAlignment = 4;

}  // namespace pictures
