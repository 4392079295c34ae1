// From any picture to the four grey levels: laying it over a background and choosing a
// level for each pixel, with or without dithering. (Fitting it to a screen size is the
// caller's.)
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/pixels.h"
#include "core/status.h"

namespace pz {

enum class TDither { kNone, kFloydSteinberg, kAtkinson, kBayer };

// Lays every pixel of a kBgra32 view over background by its alpha, into out: the same
// size, kBgra32 rows of outStride bytes, alpha 0xFF.
void Flatten(const TPixelView& view, TColor background, std::uint8_t* out,
             std::ptrdiff_t outStride);

// Every pixel of an opaque picture (alpha ignored) as a level index 0..3 into out, width
// bytes a row, rows outStride apart. The level is chosen by luminance (Rec. 709 weights on
// linearised sRGB) against the levels in the same linear light. Dithering spreads each
// pixel's error in linear light (Floyd-Steinberg and Atkinson with serpentine rows) or
// compares against an 8 x 8 Bayer matrix, so areas keep their average brightness. Fails
// with kOutOfMemory or kCancelled (progress in pixels).
TStatus ToLevels(const TPixelView& view, TDither dither, std::uint8_t* out,
                 std::ptrdiff_t outStride, const TProgress& progress = {});

// The linear light of an sRGB value 0..255, and the luminance of a colour.
float Linear(int srgb);
float Luminance(TColor color);

}  // namespace pz
