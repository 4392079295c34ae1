#include "core/greys.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/encode.h"
#include "core/format.h"
#include "light_internal.h"

namespace pz {

namespace {

constexpr int kLevels = 4;

// The levels in linear light, darkest first: what the panel shows for index 0..3.
class TScale {
 public:
  // False unless the greys are colours from dark to bright.
  bool Set(const std::array<TColor, kLevels>& greys) {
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
    }
    return true;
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
  int Below(float v) const { return int(v >= value_[1]) + int(v >= value_[2]); }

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
  std::array<float, kLevels - 1> midpoint_{};  // between level i and i + 1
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
      // An index above 3 is no colour (all bits set), as PixelAt has it.
      convert([row](std::size_t x) {
        const std::uint32_t v = row[x] > 3 ? 0xFF : row[x] * 0x53u;
        return std::array<std::uint32_t, 3>{v, v, v};
      });
      break;
    case TPixelFormat::kIndex2:
      convert([row](std::size_t x) {
        const std::uint32_t v = Index2At(row, x) * 0x53u;
        return std::array<std::uint32_t, 3>{v, v, v};
      });
      break;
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
      const float share = (v - scale[below]) / (scale[below + 1] - scale[below]);
      line[x] = static_cast<std::uint8_t>(share > threshold[x & wrap] ? below + 1 : below);
    }
  }
  return true;
}

// --- Error diffusion ---------------------------------------------------------------------

// One error-diffusion weight: dx along the row's scan direction, dy rows down.
struct TTap {
  int dx;
  int dy;
  int weight;
};

constexpr int kMaxTaps = 12;
constexpr int kReach = 2;  // the farthest a tap reaches, sideways and down

struct TKernel {
  TDither dither;
  int divisor;  // a tap passes on weight / divisor of the error
  int taps;
  std::array<TTap, kMaxTaps> tap;
};

constexpr std::array<TKernel, 8> kKernels{{
    {TDither::kFloydSteinberg, 16, 4, {{{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}}},
    {TDither::kJarvisJudiceNinke,
     48,
     12,
     {{{1, 0, 7},
       {2, 0, 5},
       {-2, 1, 3},
       {-1, 1, 5},
       {0, 1, 7},
       {1, 1, 5},
       {2, 1, 3},
       {-2, 2, 1},
       {-1, 2, 3},
       {0, 2, 5},
       {1, 2, 3},
       {2, 2, 1}}}},
    {TDither::kStucki,
     42,
     12,
     {{{1, 0, 8},
       {2, 0, 4},
       {-2, 1, 2},
       {-1, 1, 4},
       {0, 1, 8},
       {1, 1, 4},
       {2, 1, 2},
       {-2, 2, 1},
       {-1, 2, 2},
       {0, 2, 4},
       {1, 2, 2},
       {2, 2, 1}}}},
    {TDither::kBurkes,
     32,
     7,
     {{{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}}}},
    {TDither::kSierra,
     32,
     10,
     {{{1, 0, 5},
       {2, 0, 3},
       {-2, 1, 2},
       {-1, 1, 4},
       {0, 1, 5},
       {1, 1, 4},
       {2, 1, 2},
       {-1, 2, 2},
       {0, 2, 3},
       {1, 2, 2}}}},
    {TDither::kSierra2,
     16,
     7,
     {{{1, 0, 4}, {2, 0, 3}, {-2, 1, 1}, {-1, 1, 2}, {0, 1, 3}, {1, 1, 2}, {2, 1, 1}}}},
    {TDither::kSierraLite, 4, 3, {{{1, 0, 2}, {-1, 1, 1}, {0, 1, 1}}}},
    // Atkinson passes on only six eighths of the error, which keeps contrast in flat areas
    // but lets areas near the darkest and brightest levels drift onto them.
    {TDither::kAtkinson,
     8,
     6,
     {{{1, 0, 1}, {2, 0, 1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}}}},
}};

// The kernels' tap counts, each with a loop of its own compiled for it.
constexpr std::array<int, 6> kTapCounts = {3, 4, 6, 7, 10, 12};

// Every kernel but Atkinson's passes on the whole error, none reaches farther than the
// error rows hold, each starts with the next pixel of the row, and each has its loop.
constexpr bool KernelsFit() {
  for (const TKernel& kernel : kKernels) {
    int sum = 0;
    for (int i = 0; i < kernel.taps; ++i) {
      const TTap& tap = kernel.tap[static_cast<std::size_t>(i)];
      if (tap.dx < -kReach || tap.dx > kReach || tap.dy < 0 || tap.dy > kReach ||
          (tap.dy == 0 && tap.dx <= 0))
        return false;
      sum += tap.weight;
    }
    if (sum != (kernel.dither == TDither::kAtkinson ? 6 : kernel.divisor)) return false;
    if (kernel.tap[0].dx != 1 || kernel.tap[0].dy != 0) return false;
    if (std::find(kTapCounts.begin(), kTapCounts.end(), kernel.taps) == kTapCounts.end())
      return false;
  }
  return true;
}
static_assert(KernelsFit());

const TKernel* KernelOf(TDither dither) {
  for (const TKernel& kernel : kKernels)
    if (kernel.dither == dither) return &kernel;
  return nullptr;
}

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

// --- Names ---------------------------------------------------------------------------------

struct TNamedDither {
  TDither dither;
  TDitherInfo info;
};

// The default first; help that says what each looks like and is for, in one line.
const std::array<TNamedDither, 11> kNamed{{
    {TDither::kFloydSteinberg,
     {"floyd-steinberg", "error diffusion to 4 neighbours: fine detail, even grain; the default",
      true}},
    {TDither::kJarvisJudiceNinke,
     {"jarvis-judice-ninke",
      "error diffusion over 12 neighbours in 3 rows: the smoothest gradients, softer detail",
      true}},
    {TDither::kStucki,
     {"stucki", "jarvis-judice-ninke weighted nearer: smooth gradients, crisper detail", true}},
    {TDither::kBurkes,
     {"burkes", "stucki's weights in 2 rows: smooth, with a little more detail", true}},
    {TDither::kSierra,
     {"sierra", "error diffusion over 10 neighbours in 3 rows: much like jarvis-judice-ninke",
      true}},
    {TDither::kSierra2, {"sierra-2", "sierra in 2 rows: between burkes and floyd-steinberg", true}},
    {TDither::kSierraLite,
     {"sierra-lite", "error diffusion to 3 neighbours: crisp, coarser grain with some worms",
      true}},
    {TDither::kAtkinson,
     {"atkinson",
      "passes on only 6/8 of the error: crisp and contrasty, but does not keep the tone: "
      "near-black and near-white areas turn solid",
      false}},
    {TDither::kBayer,
     {"bayer",
      "ordered 8 x 8 cross-hatch (bayer:2, :4, :16 for other sizes): regular, and a change "
      "in the picture changes only its own pixels",
      true}},
    {TDither::kBlueNoise,
     {"blue-noise",
      "ordered 64 x 64 blue-noise mask: even grain without pattern or worms, as stable as "
      "bayer",
      true}},
    {TDither::kNone,
     {"none", "the nearest grey for every pixel: for pictures that already are four greys", false}},
}};

// A user's text as it can go in a message: printable, and not too long.
std::string Quoted(std::string_view text) {
  constexpr std::size_t kLongest = 40;
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size() && i < kLongest; ++i)
    out += text[i] >= ' ' && text[i] <= '~' ? text[i] : '?';
  if (text.size() > kLongest) out += "...";
  return out + '"';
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
  if (!scale.Set(options.greys))
    return Fail(TCode::kInvalidArgument, "the panel's greys must be colours from dark to bright");
  if (!(options.strength >= 0 && options.strength <= 1))
    return Fail(TCode::kInvalidArgument, "the dither's strength must be between 0 and 1");
  if (std::find(kBayerSizes.begin(), kBayerSizes.end(), options.bayerSize) == kBayerSizes.end())
    return Fail(TCode::kInvalidArgument, "the Bayer matrix's size must be 2, 4, 8 or 16");
  const bool ordered = options.dither == TDither::kBayer || options.dither == TDither::kBlueNoise;
  if (KernelOf(options.dither) == nullptr && !ordered && options.dither != TDither::kNone)
    return Fail(TCode::kInvalidArgument, "unknown dither");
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

TStatus ParseDither(std::string_view text, TDitherOptions& options) {
  constexpr std::string_view kBayer = "bayer:";
  if (text.substr(0, kBayer.size()) == kBayer) {
    for (int size : kBayerSizes)
      if (text.substr(kBayer.size()) == std::to_string(size)) {
        options.dither = TDither::kBayer;
        options.bayerSize = size;
        return Ok();
      }
  }
  for (const TNamedDither& named : kNamed)
    if (text == named.info.name) {
      options.dither = named.dither;
      if (named.dither == TDither::kBayer) options.bayerSize = 8;
      return Ok();
    }
  std::string names;
  for (const TNamedDither& named : kNamed) {
    if (named.dither == TDither::kNone) continue;
    names += named.info.name;
    names += ", ";
    if (named.dither == TDither::kBayer)
      for (int size : kBayerSizes) names += "bayer:" + std::to_string(size) + ", ";
  }
  return Fail(TCode::kInvalidArgument,
              "unknown dither " + Quoted(text) + "; the dithers are " + names + "and none");
}

const std::vector<TDitherInfo>& DitherInfos() {
  static const std::vector<TDitherInfo> infos = [] {
    std::vector<TDitherInfo> list;
    for (const TNamedDither& named : kNamed) list.push_back(named.info);
    return list;
  }();
  return infos;
}

}  // namespace pz
