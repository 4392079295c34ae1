// The four grey levels of an opaque picture: choosing a level for each pixel, with or
// without dithering. (Laying it over a background and fitting it to a panel are the
// reduce pipeline's, reduce.h.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/format.h"
#include "core/pixels.h"
#include "core/status.h"

namespace pz {

// The first four keep their values: the C API numbers them.
enum class TDither {
  kNone,
  kFloydSteinberg,
  kAtkinson,
  kBayer,
  kJarvisJudiceNinke,
  kStucki,
  kBurkes,
  kSierra,
  kSierra2,
  kSierraLite,
  kBlueNoise
};

// How ToLevels chooses each pixel's level.
struct TDitherOptions {
  TDither dither = TDither::kFloydSteinberg;
  int bayerSize = 8;       // kBayer: 2, 4, 8 or 16
  float strength = 1;      // 0..1: the share of the error spread, or of the ordered offset
  bool serpentine = true;  // error diffusion: odd rows right to left
  bool keepSolid = false;  // pixels already at one of the greys stay and spread no error
  // What the panel really shows for level 0..3, dark to bright: dithering aims at these,
  // level i is still index i.
  std::array<TColor, 4> greys = {GreyLevel(0), GreyLevel(1), GreyLevel(2), GreyLevel(3)};
  // 4, or 2 for a one-bit panel: only levels 0 and 3 (greys[0] and greys[3]) are chosen.
  int levels = 4;
  // kNone with 4 levels: the sRGB grey values from which levels 1, 2 and 3 start, each
  // above the one before; all 0 for the midpoints between the greys in linear light.
  std::array<int, 3> thresholds = {0, 0, 0};
};

// Every pixel of an opaque picture (alpha ignored) as a level index 0..3 into out, width
// bytes a row, rows outStride apart. The level is chosen by luminance (Rec. 709 weights on
// linearised sRGB) against the levels in the same linear light: the four grey levels, or
// the panel's greys of the options. Error diffusion spreads each pixel's error in linear
// light; ordered dithers compare against a Bayer matrix or a blue-noise mask; either way
// areas keep their average brightness (Atkinson's excepted). Fails with kInvalidArgument
// (a strength outside 0..1, a Bayer size other than 2, 4, 8, 16, panel greys that are not
// colours from dark to bright, levels other than 2 or 4, thresholds out of order or
// with another dither or two levels), kOutOfMemory or kCancelled
// (progress in pixels).
TStatus ToLevels(const TPixelView& view, TDither dither, std::uint8_t* out,
                 std::ptrdiff_t outStride, const TProgress& progress = {});
TStatus ToLevels(const TPixelView& view, const TDitherOptions& options, std::uint8_t* out,
                 std::ptrdiff_t outStride, const TProgress& progress = {});

// Rows of luminance handed to the dither one after the other, by a reader that works them
// out elsewhere (a picture decoded on another thread while the dither runs).
class TLuminanceRows {
 public:
  virtual ~TLuminanceRows() = default;
  // Row y's luminance, as LuminanceRow gives it, for y = 0, 1, ... in turn; it stays valid
  // until the next call. nullptr ends the job, which then fails with kCancelled.
  virtual const float* Row(std::int32_t y) = 0;
};

// The luminance of each pixel of row y of view, as ToLevels works it out: view.width
// values into out.
void LuminanceRow(const TPixelView& view, std::int32_t y, float* out);

// ToLevels of a width x height picture that comes as rows of luminance: the same levels
// as ToLevels of the picture itself. Fails with kInvalidArgument for keepSolid, which
// needs the pixels' colours.
TStatus ToLevels(std::int32_t width, std::int32_t height, TLuminanceRows& rows,
                 const TDitherOptions& options, std::uint8_t* out, std::ptrdiff_t outStride,
                 const TProgress& progress = {});

// Sets options.dither (and bayerSize) from a dither's name as a user types it:
// "floyd-steinberg", "bayer", "bayer:4", "blue-noise", "none" ... Fails with
// kInvalidArgument and a message listing the names.
TStatus ParseDither(std::string_view text, TDitherOptions& options);

// The sizes of the Bayer matrix, as "bayer:N" names them.
constexpr std::array<int, 4> kBayerSizes = {2, 4, 8, 16};

// Every dither by its name, for help texts and choices in the front ends.
struct TDitherInfo {
  const char* name;  // as ParseDither takes it ("bayer" also takes ":2" ... ":16")
  const char* help;  // one line: what it is for
  bool keepsTone;    // whether flat areas keep their average brightness
};
const std::vector<TDitherInfo>& DitherInfos();

// The blue-noise dither's threshold mask, kBlueNoiseSize squared ranks row by row, each
// rank 0..size^2-1 once: the table MakeVoidAndClusterMask(kBlueNoiseSize) made.
constexpr int kBlueNoiseSize = 64;
const std::array<std::uint16_t, kBlueNoiseSize * kBlueNoiseSize>& BlueNoiseMask();
// A size x size threshold mask (size a power of two, 4..256) by void and cluster on a
// torus: the same ranks on every machine.
std::vector<std::uint16_t> MakeVoidAndClusterMask(int size);

// The linear light of an sRGB value 0..255, and the luminance of a colour.
float Linear(int srgb);
float Luminance(TColor color);

}  // namespace pz
