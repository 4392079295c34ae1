// From any picture to the four grey levels: laying it over a background, fitting it to a
// screen size, and choosing a level for each pixel, with or without dithering.
#pragma once

#include <QColor>
#include <QImage>
#include <string>

#include "core/greys.h"
#include "platform/bitmap.h"

namespace reduce {

using Dither = pz::TDither;
enum class Fit { kContain, kCover, kStretch };

// The largest side --resize accepts; the area is bounded by the bitmap cap as well.
constexpr int kMaxResizeSide = 1 << 16;

// The picture as an opaque RGB32 image: each pixel laid over background by its alpha.
// Raises EOutOfMemory when Qt cannot make the image.
QImage Flatten(const QImage& image, QColor background);

// An opaque picture scaled to exactly width x height with Qt's smooth scaling (area
// averaging when shrinking). kContain keeps the proportions and pads with background,
// centred; kCover keeps them and crops the overflow, centred; kStretch ignores them.
QImage Resize(const QImage& opaque, int width, int height, Fit fit, QColor background);

// Every pixel of an opaque picture as one of the four grey levels 000000 535353 A6A6A6
// F9F9F9, as pz::ToLevels chooses them.
platform::TBitmap ToLevels(const QImage& opaque, Dither dither);

// The luminance of an RGB colour (pz::Luminance).
float Luminance(QRgb rgb);

}  // namespace reduce
