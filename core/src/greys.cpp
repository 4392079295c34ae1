// The dither loops: each pixel's level by threshold, ordered dithering or error diffusion,
// with the same loops compiled again for AVX2.
#include "core/greys.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "core/encode.h"
#include "core/format.h"
#include "dither_table.h"
#include "light_internal.h"

namespace pz {

namespace {

constexpr int kLevels = 4;

// The levels in linear light, darkest first: what the panel shows for index 0..3. With
// two levels the middle ones are never chosen: the three midpoints are the one between
// black and white, and the level below a value is always black.
class TScale {
 public:
  // False unless the greys are colours from dark to bright and levels is 2 or 4.
  bool Set(const std::array<TColor, kLevels>& greys, int levels) {
    if (levels != 2 && levels != kLevels) return false;
    for (std::size_t i = 0; i < kLevels; ++i) {
      const auto c = static_cast<std::uint32_t>(greys[i]);
      if (c > 0xFFFFFF) return false;
      const std::uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = c >> 16;
      colour_[i] = c;
      // A grey's light straight from the table, as the four levels have always had it.
      value_[i] = r == g && g == b ? kLinear[r] : LuminanceOf(r, g, b);
    }
    for (std::size_t i = 0; i + 1 < kLevels; ++i) {
      if (!(value_[i] < value_[i + 1])) return false;
      midpoint_[i] = (value_[i] + value_[i + 1]) / 2;
      edge_[i] = value_[i + 1];
      above_[i] = static_cast<int>(i + 1);
    }
    if (levels == 2) {
      midpoint_.fill((value_.front() + value_.back()) / 2);
      edge_.fill(std::numeric_limits<float>::infinity());
      above_[0] = kLevels - 1;
      colour_[1] = colour_[2] = kNoColour;  // a dark or light grey pixel is dithered
    }
    return true;
  }

  // Cuts a threshold makes from the given sRGB greys rather than the midpoints: a grey
  // pixel at or above thresholds[i] takes level i + 1.
  void CutAt(const std::array<int, kLevels - 1>& thresholds) {
    for (std::size_t i = 0; i + 1 < kLevels; ++i)
      midpoint_[i] = kGreyLuminance[static_cast<std::size_t>(thresholds[i])];
  }

  float Clamp(float v) const { return std::clamp(v, value_.front(), value_.back()); }

  int Nearest(float v) const {
    return int(v >= midpoint_[0]) + int(v >= midpoint_[1]) + int(v >= midpoint_[2]);
  }

  // The light of Nearest(v)'s level, chosen by the same compares rather than looked up by
  // the index: with AVX2 three blends, which the chain of an error-diffusion row waits
  // for less than for a load.
  float NearestLight(float v) const {
    float light = v >= midpoint_[0] ? value_[1] : value_[0];
    light = v >= midpoint_[1] ? value_[2] : light;
    return v >= midpoint_[2] ? value_[3] : light;
  }

  // The level at or below v, as the lower end of the interval v falls in (at most 2).
  int Below(float v) const { return int(v >= edge_[0]) + int(v >= edge_[1]); }
  // The upper end of the interval whose lower end is level below.
  int Above(int below) const { return above_[static_cast<std::size_t>(below)]; }

  float operator[](int i) const { return value_[static_cast<std::size_t>(i)]; }

  // The level whose colour rgb (0xBBGGRR) is, or -1.
  int Solid(std::uint32_t rgb) const {
    for (std::size_t i = 0; i < kLevels; ++i)
      if (rgb == colour_[i]) return static_cast<int>(i);
    return -1;
  }

 private:
  std::array<std::uint32_t, kLevels> colour_{};
  std::array<float, kLevels> value_{};
  static constexpr std::uint32_t kNoColour = 0xFFFFFFFF;  // no pixel's rgb
  std::array<float, kLevels - 1> midpoint_{};             // between level i and i + 1
  std::array<float, kLevels - 1> edge_{};  // the lowest value above level i's interval
  std::array<int, kLevels - 1> above_{};   // the level at the top of level i's interval
};

// Row y of a view as luminance into lum and, when solid is given, the levels of the pixels
// that already are one of the levels' colours (-1 elsewhere) into solid.
void ReadRow(const TPixelView& view, int y, const TScale* scale, float* lum, std::int8_t* solid) {
  const std::uint8_t* row = view.Row(y);
  const auto width = static_cast<std::size_t>(view.width);
  const auto convert = [&](auto pixel) {
    for (std::size_t x = 0; x < width; ++x) {
      const auto [r, g, b] = pixel(x);
      lum[x] = LuminanceOf(r, g, b);
      if (solid) solid[x] = static_cast<std::int8_t>(scale->Solid(r | g << 8 | b << 16));
    }
  };
  switch (view.format) {
    case TPixelFormat::kColor32:
    case TPixelFormat::kRgba32:
      convert([row](std::size_t x) {
        const std::uint8_t* p = row + 4 * x;
        return std::array<std::uint32_t, 3>{p[0], p[1], p[2]};
      });
      break;
    case TPixelFormat::kBgra32:
      convert([row](std::size_t x) {
        const std::uint8_t* p = row + 4 * x;
        return std::array<std::uint32_t, 3>{p[2], p[1], p[0]};
      });
      break;
    case TPixelFormat::kGrey8:
      if (!solid) {
        for (std::size_t x = 0; x < width; ++x) lum[x] = kGreyLuminance[row[x]];
        break;
      }
      convert([row](std::size_t x) {
        const std::uint32_t v = row[x];
        return std::array<std::uint32_t, 3>{v, v, v};
      });
      break;
    case TPixelFormat::kIndex8:
    case TPixelFormat::kIndex2: {
      // Each index as the colour the view gives it; an index above 3 is no colour (all
      // bits set), as PixelAt has it.
      std::array<std::uint32_t, 3> four[5];
      for (std::uint32_t k = 0; k < 5; ++k) {
        const auto c = static_cast<std::uint32_t>(k < 4 ? view.IndexColour(k) : clInvalid);
        four[k] = {c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF};
      }
      if (view.format == TPixelFormat::kIndex8)
        convert([row, &four](std::size_t x) { return four[std::min<std::uint32_t>(row[x], 4)]; });
      else
        convert([row, &four](std::size_t x) { return four[Index2At(row, x)]; });
      break;
    }
  }
}

// Reads the rows of a view (or takes those of a luminance source) as luminance and, when
// solid pixels are kept, marks those that already are one of the levels' colours; writes
// level indexes into rows of bytes.
class TRows {
 public:
  TRows(const TPixelView& view, const TScale& scale, bool keepSolid, std::uint8_t* out,
        std::ptrdiff_t stride, const TProgress& progress)
      : TRows(view.width, view.height, scale, keepSolid, out, stride, progress) {
    view_ = view;
  }
  TRows(int width, int height, TLuminanceRows& source, const TScale& scale, std::uint8_t* out,
        std::ptrdiff_t stride, const TProgress& progress)
      : TRows(width, height, scale, false, out, stride, progress) {
    source_ = &source;
  }

  int Width() const { return width_; }
  int Height() const { return height_; }

  // Reads row y; false when the job is cancelled or the source has no more rows.
  bool Read(int y) {
    if (y > 0 && !progress_(width_)) return false;
    if (source_) {
      lum_ = source_->Row(y);
      return lum_ != nullptr;
    }
    ReadRow(view_, y, &scale_, own_.data(), keepSolid_ ? solid_.data() : nullptr);
    return true;
  }

  // Row y's luminance, and its solid pixels' levels (-1 elsewhere; all -1 unless kept).
  const float* Lum() const { return lum_; }
  const std::int8_t* Solid() const { return solid_.data(); }

  std::uint8_t* Out(int y) const { return out_ + stride_ * y; }

 private:
  TRows(int width, int height, const TScale& scale, bool keepSolid, std::uint8_t* out,
        std::ptrdiff_t stride, const TProgress& progress)
      : width_(width),
        height_(height),
        scale_(scale),
        keepSolid_(keepSolid),
        out_(out),
        stride_(stride),
        progress_(progress),
        own_(static_cast<std::size_t>(width)),
        solid_(static_cast<std::size_t>(width), -1) {
    lum_ = own_.data();
  }

  int width_;
  int height_;
  TPixelView view_;
  TLuminanceRows* source_ = nullptr;
  const TScale& scale_;
  bool keepSolid_;
  std::uint8_t* out_;
  std::ptrdiff_t stride_;
  const TProgress& progress_;
  std::vector<float> own_;  // a row read from the view
  const float* lum_ = nullptr;
  std::vector<std::int8_t> solid_;
};

bool Threshold(TRows& rows, const TScale& scale) {
  for (int y = 0; y < rows.Height(); ++y) {
    if (!rows.Read(y)) return false;
    const float* lum = rows.Lum();
    const std::int8_t* solid = rows.Solid();
    std::uint8_t* line = rows.Out(y);
    for (int x = 0; x < rows.Width(); ++x)
      line[x] = static_cast<std::uint8_t>(solid[x] >= 0 ? solid[x] : scale.Nearest(lum[x]));
  }
  return true;
}

// --- Ordered dithering -------------------------------------------------------------------

// Ranks 0..size^2-1 in an order that spreads each step evenly over the tile: every
// doubling lays four copies of the matrix so far, times four, in the 2 x 2 matrix's order.
std::vector<std::uint16_t> BayerMatrix(int size) {
  constexpr std::array<std::array<int, 2>, 2> kTwo{{{0, 2}, {3, 1}}};
  std::vector<std::uint16_t> matrix{0};
  for (int n = 1; n < size; n *= 2) {
    std::vector<std::uint16_t> next(static_cast<std::size_t>(4 * n * n));
    for (int y = 0; y < 2 * n; ++y)
      for (int x = 0; x < 2 * n; ++x)
        next[static_cast<std::size_t>(y * 2 * n + x)] = static_cast<std::uint16_t>(
            4 * matrix[static_cast<std::size_t>((y % n) * n + x % n)] +
            kTwo[static_cast<std::size_t>(y / n)][static_cast<std::size_t>(x / n)]);
    matrix = std::move(next);
  }
  return matrix;
}

// A tile of thresholds 0..1 for the share between a pixel's two nearest levels.
struct TMask {
  int size = 0;  // a power of two
  std::vector<float> threshold;
};

TMask MakeMask(const TDitherOptions& options) {
  TMask mask;
  std::vector<std::uint16_t> ranks;
  if (options.dither == TDither::kBlueNoise) {
    mask.size = kBlueNoiseSize;
    ranks.assign(BlueNoiseMask().begin(), BlueNoiseMask().end());
  } else {
    mask.size = options.bayerSize;
    ranks = BayerMatrix(mask.size);
  }
  const auto count = static_cast<float>(ranks.size());
  mask.threshold.reserve(ranks.size());
  // Strength draws every threshold toward the middle, where all of them at once is no
  // dithering at all.
  for (std::uint16_t rank : ranks)
    mask.threshold.push_back(0.5f +
                             ((static_cast<float>(rank) + 0.5f) / count - 0.5f) * options.strength);
  return mask;
}

bool Ordered(TRows& rows, const TScale& scale, const TMask& mask) {
  const int wrap = mask.size - 1;
  for (int y = 0; y < rows.Height(); ++y) {
    if (!rows.Read(y)) return false;
    const float* lum = rows.Lum();
    const std::int8_t* solid = rows.Solid();
    std::uint8_t* line = rows.Out(y);
    const float* threshold = mask.threshold.data() + (y & wrap) * mask.size;
    for (int x = 0; x < rows.Width(); ++x) {
      if (solid[x] >= 0) {
        line[x] = static_cast<std::uint8_t>(solid[x]);
        continue;
      }
      const float v = scale.Clamp(lum[x]);
      const int below = scale.Below(v);
      // Where v sits between its two levels decides how many of the tile's pixels take
      // the upper one.
      const int above = scale.Above(below);
      const float share = (v - scale[below]) / (scale[above] - scale[below]);
      line[x] = static_cast<std::uint8_t>(share > threshold[x & wrap] ? above : below);
    }
  }
  return true;
}

// --- Error diffusion ---------------------------------------------------------------------

// Every kernel's first tap is the next pixel of the row: its error is carried to that
// pixel in a register rather than through memory, which the row's chain of pixels would
// wait for. The sums are the same, in the same order.
template <std::size_t kTaps>
bool DiffuseWith(TRows& rows, const TScale& levels, const TKernel& kernel,
                 const TDitherOptions& options) {
  static_assert(kTaps >= 1 && kTaps <= kMaxTaps);
  // A copy no store to the error rows can reach: its values stay in registers.
  const TScale scale = levels;
  constexpr std::size_t kRows = kReach + 1;  // this row and the ones below it reaches
  const int width = rows.Width();
  const std::size_t rowLength = static_cast<std::size_t>(width) + 2 * kReach;
  // Error rows in a ring, with kReach cells on either side where error off the edge goes.
  std::vector<float> error(rowLength * kRows, 0.f);
  std::array<float, kTaps> share{};
  for (std::size_t i = 0; i < kTaps; ++i)
    share[i] = static_cast<float>(kernel.tap[i].weight) / static_cast<float>(kernel.divisor) *
               options.strength;
  std::array<std::ptrdiff_t, kTaps> offset{};
  for (int y = 0; y < rows.Height(); ++y) {
    if (!rows.Read(y)) return false;
    const float* lum = rows.Lum();
    const std::int8_t* solid = rows.Solid();
    std::uint8_t* line = rows.Out(y);
    // Serpentine: odd rows right to left, so errors do not drift one way.
    const bool reverse = options.serpentine && y % 2 == 1;
    const int dir = reverse ? -1 : 1;
    float* here = error.data() + static_cast<std::size_t>(y) % kRows * rowLength + kReach;
    for (std::size_t i = 0; i < kTaps; ++i) {
      const TTap& tap = kernel.tap[i];
      offset[i] = static_cast<std::ptrdiff_t>(
                      (static_cast<std::size_t>(y + tap.dy) % kRows) * rowLength + kReach) +
                  tap.dx * dir;
    }
    int x = reverse ? width - 1 : 0;
    float carried = here[x];  // the error that has reached pixel x
    for (int k = 0; k < width; ++k, x += dir) {
      if (solid[x] >= 0) {
        // Kept as it is: it takes no error and passes none on.
        line[x] = static_cast<std::uint8_t>(solid[x]);
        carried = here[x + dir];
        continue;
      }
      // Clamping keeps what no level can show (brighter than the brightest) from piling up.
      const float v = scale.Clamp(lum[x] + carried);
      const int level = scale.Nearest(v);
      const float e = v - scale.NearestLight(v);
      carried = here[x + dir] + e * share[0];
      float* at = error.data() + x;
      for (std::size_t i = 1; i < kTaps; ++i) at[offset[i]] += e * share[i];
      line[x] = static_cast<std::uint8_t>(level);
    }
    std::fill(here - kReach, here - kReach + rowLength, 0.f);
  }
  return true;
}

template <std::size_t kIndex = 0>
bool Diffuse(TRows& rows, const TScale& scale, const TKernel& kernel,
             const TDitherOptions& options) {
  if constexpr (kIndex == kTapCounts.size()) {
    return false;  // KernelsFit rules it out
  } else {
    constexpr auto kTaps = static_cast<std::size_t>(kTapCounts[kIndex]);
    if (kernel.taps == kTapCounts[kIndex]) return DiffuseWith<kTaps>(rows, scale, kernel, options);
    return Diffuse<kIndex + 1>(rows, scale, kernel, options);
  }
}

}  // namespace

TStatus ToLevels(const TPixelView& view, TDither dither, std::uint8_t* out,
                 std::ptrdiff_t outStride, const TProgress& progress) {
  TDitherOptions options;
  options.dither = dither;
  return ToLevels(view, options, out, outStride, progress);
}

namespace {

// The options' levels into scale, or why the options are not usable.
TStatus SetUp(const TDitherOptions& options, TScale& scale) {
  if (options.levels != 2 && options.levels != 4)
    return Fail(TCode::kInvalidArgument, "the dither's levels must be 2 or 4");
  if (!scale.Set(options.greys, options.levels))
    return Fail(TCode::kInvalidArgument, "the panel's greys must be colours from dark to bright");
  if (!(options.strength >= 0 && options.strength <= 1))
    return Fail(TCode::kInvalidArgument, "the dither's strength must be between 0 and 1");
  if (std::find(kBayerSizes.begin(), kBayerSizes.end(), options.bayerSize) == kBayerSizes.end())
    return Fail(TCode::kInvalidArgument, "the Bayer matrix's size must be 2, 4, 8 or 16");
  const bool ordered = options.dither == TDither::kBayer || options.dither == TDither::kBlueNoise;
  if (KernelOf(options.dither) == nullptr && !ordered && options.dither != TDither::kNone)
    return Fail(TCode::kInvalidArgument, "unknown dither");
  const std::array<int, 3>& cuts = options.thresholds;
  if (cuts == std::array<int, 3>{}) return Ok();
  if (options.dither != TDither::kNone)
    return Fail(TCode::kInvalidArgument, "--thresholds goes with --dither none");
  if (options.levels != 4)
    return Fail(TCode::kInvalidArgument, "--thresholds cuts between four levels, not two");
  if (!(0 <= cuts[0] && cuts[0] < cuts[1] && cuts[1] < cuts[2] && cuts[2] <= 255))
    return Fail(TCode::kInvalidArgument,
                "the thresholds must be greys from 0 to 255, each above the one before");
  scale.CutAt(cuts);
  return Ok();
}

bool DitherRows(TRows& rows, const TScale& scale, const TDitherOptions& options) {
  if (options.strength == 0 || options.dither == TDither::kNone) return Threshold(rows, scale);
  if (options.dither == TDither::kBayer || options.dither == TDither::kBlueNoise)
    return Ordered(rows, scale, MakeMask(options));
  return Diffuse(rows, scale, *KernelOf(options.dither), options);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define PALLARIZER_AVX2_DITHER 1
// The same loops, everything they call compiled into them, for AVX2: the luminance tables
// are read with gathers and levels chosen with blends, a quarter less time. AVX2 brings no fused
// multiply-add, so every sum is rounded as in the plain loops: the same levels.
[[gnu::target("avx2"), gnu::flatten]] bool DitherRowsAvx2(TRows& rows, const TScale& scale,
                                                          const TDitherOptions& options) {
  return DitherRows(rows, scale, options);
}
[[gnu::target("avx2"), gnu::flatten]] void ReadRowAvx2(const TPixelView& view, int y, float* lum) {
  ReadRow(view, y, nullptr, lum, nullptr);
}
#endif

TStatus Dither(TRows& rows, const TScale& scale, const TDitherOptions& options) {
#ifdef PALLARIZER_AVX2_DITHER
  if (Avx2Allowed()) return DitherRowsAvx2(rows, scale, options) ? Ok() : Fail(TCode::kCancelled);
#endif
  return DitherRows(rows, scale, options) ? Ok() : Fail(TCode::kCancelled);
}

}  // namespace

TStatus ToLevels(const TPixelView& view, const TDitherOptions& options, std::uint8_t* out,
                 std::ptrdiff_t outStride, const TProgress& progress) {
  TScale scale;
  PZ_RETURN_IF_FAILED(SetUp(options, scale));
  if (view.Empty()) return Ok();
  try {
    TRows rows(view, scale, options.keepSolid, out, outStride, progress);
    return Dither(rows, scale, options);
  } catch (const std::bad_alloc&) {
    return Fail(TCode::kOutOfMemory);
  }
}

TStatus ToLevels(std::int32_t width, std::int32_t height, TLuminanceRows& source,
                 const TDitherOptions& options, std::uint8_t* out, std::ptrdiff_t outStride,
                 const TProgress& progress) {
  TScale scale;
  PZ_RETURN_IF_FAILED(SetUp(options, scale));
  if (options.keepSolid)
    return Fail(TCode::kInvalidArgument, "keeping solid pixels needs the pixels' colours");
  if (width <= 0 || height <= 0) return Ok();
  try {
    TRows rows(width, height, source, scale, out, outStride, progress);
    return Dither(rows, scale, options);
  } catch (const std::bad_alloc&) {
    return Fail(TCode::kOutOfMemory);
  }
}

void LuminanceRow(const TPixelView& view, std::int32_t y, float* out) {
#ifdef PALLARIZER_AVX2_DITHER
  if (Avx2Allowed()) return ReadRowAvx2(view, y, out);
#endif
  ReadRow(view, y, nullptr, out, nullptr);
}

}  // namespace pz
