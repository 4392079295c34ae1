#include "core/greys.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "core/format.h"

namespace pz {

namespace {

std::array<float, 256> MakeLinearTable() {
  std::array<float, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const double c = static_cast<double>(i) / 255.0;
    table[i] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return table;
}

const std::array<float, 256> kLinear = MakeLinearTable();

constexpr int kLevels = 4;

// The four levels in linear light, darkest first.
struct LevelScale {
  std::array<float, kLevels> value{};
  std::array<float, kLevels - 1> midpoint{};  // between level i and i + 1

  LevelScale() {
    for (int i = 0; i < kLevels; ++i) {
      const auto grey = static_cast<std::uint32_t>(GreyLevel(i)) & 0xFF;
      value[static_cast<std::size_t>(i)] = kLinear[grey];
    }
    for (std::size_t i = 0; i + 1 < kLevels; ++i) midpoint[i] = (value[i] + value[i + 1]) / 2;
  }

  float Clamp(float v) const { return std::clamp(v, value.front(), value.back()); }

  int Nearest(float v) const {
    return int(v >= midpoint[0]) + int(v >= midpoint[1]) + int(v >= midpoint[2]);
  }

  // The level at or below v, as the lower end of the interval v falls in (at most 2).
  int Below(float v) const { return int(v >= value[1]) + int(v >= value[2]); }

  float operator[](int i) const { return value[static_cast<std::size_t>(i)]; }
};

const LevelScale kScale;

// Thresholds 0..63 in an order that spreads each step evenly over the 8 x 8 tile.
constexpr std::array<std::array<std::uint8_t, 8>, 8> kBayer{{
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
}};

// Writes level indexes into rows of bytes, and reads rows of a view as luminance.
class TLevels {
 public:
  TLevels(const TPixelView& view, std::uint8_t* out, std::ptrdiff_t stride,
          const TProgress& progress)
      : view_(view),
        out_(out),
        stride_(stride),
        progress_(progress),
        lum_(static_cast<std::size_t>(std::max(view.width, 0))) {}
  void Set(int x, int y, int level) { out_[stride_ * y + x] = static_cast<std::uint8_t>(level); }
  // Row y's luminance; false when the job is cancelled.
  bool Row(int y) {
    if (y > 0 && !progress_(view_.width)) return false;
    const std::uint8_t* row = view_.Row(y);
    for (std::size_t x = 0; x < lum_.size(); ++x)
      lum_[x] = Luminance(PixelAt(view_, row, static_cast<std::int32_t>(x)));
    return true;
  }
  float Lum(int x) const { return lum_[static_cast<std::size_t>(x)]; }
  int Width() const { return view_.width; }
  int Height() const { return view_.height; }

 private:
  const TPixelView& view_;
  std::uint8_t* out_;
  std::ptrdiff_t stride_;
  const TProgress& progress_;
  std::vector<float> lum_;
};

bool Threshold(TLevels& image) {
  for (int y = 0; y < image.Height(); ++y) {
    if (!image.Row(y)) return false;
    for (int x = 0; x < image.Width(); ++x) image.Set(x, y, kScale.Nearest(image.Lum(x)));
  }
  return true;
}

bool Ordered(TLevels& image) {
  for (int y = 0; y < image.Height(); ++y) {
    if (!image.Row(y)) return false;
    const auto& row = kBayer[static_cast<std::size_t>(y % 8)];
    for (int x = 0; x < image.Width(); ++x) {
      const float v = kScale.Clamp(image.Lum(x));
      const int below = kScale.Below(v);
      // Where v sits between its two levels decides how many of the tile's pixels take
      // the upper one.
      const float share = (v - kScale[below]) / (kScale[below + 1] - kScale[below]);
      const float threshold =
          (static_cast<float>(row[static_cast<std::size_t>(x % 8)]) + 0.5f) / 64;
      image.Set(x, y, share > threshold ? below + 1 : below);
    }
  }
  return true;
}

// One error-diffusion weight: dx along the row's scan direction, dy rows down.
struct Weight {
  int dx;
  int dy;
  float share;
};

constexpr std::array<Weight, 4> kFloydSteinberg{
    {{1, 0, 7.f / 16}, {-1, 1, 3.f / 16}, {0, 1, 5.f / 16}, {1, 1, 1.f / 16}}};
// Atkinson passes on only six eighths of the error, which keeps contrast in flat areas.
constexpr std::array<Weight, 6> kAtkinson{{{1, 0, 1.f / 8},
                                           {2, 0, 1.f / 8},
                                           {-1, 1, 1.f / 8},
                                           {0, 1, 1.f / 8},
                                           {1, 1, 1.f / 8},
                                           {0, 2, 1.f / 8}}};

template <std::size_t N>
bool Diffuse(TLevels& image, const std::array<Weight, N>& weights) {
  constexpr int kPad = 2;   // the farthest reach of a weight to either side
  constexpr int kRows = 3;  // this row and the two below
  const int width = image.Width();
  std::array<std::vector<float>, kRows> error;
  for (auto& row : error) row.assign(static_cast<std::size_t>(width + 2 * kPad), 0.f);
  for (int y = 0; y < image.Height(); ++y) {
    if (!image.Row(y)) return false;
    // Serpentine: even rows left to right, odd rows right to left, so errors do not
    // drift one way.
    const int dir = y % 2 == 0 ? 1 : -1;
    for (int k = 0; k < width; ++k) {
      const int x = dir > 0 ? k : width - 1 - k;
      const auto at = static_cast<std::size_t>(x + kPad);
      // Clamping keeps what no level can show (brighter than the brightest) from piling up.
      const float v = kScale.Clamp(image.Lum(x) + error[0][at]);
      const int level = kScale.Nearest(v);
      const float e = v - kScale[level];
      for (const Weight& w : weights)
        error[static_cast<std::size_t>(w.dy)][static_cast<std::size_t>(x + kPad + w.dx * dir)] +=
            e * w.share;
      image.Set(x, y, level);
    }
    std::rotate(error.begin(), error.begin() + 1, error.end());
    std::fill(error.back().begin(), error.back().end(), 0.f);
  }
  return true;
}

}  // namespace

float Linear(int srgb) {
  return kLinear[static_cast<std::size_t>(std::clamp(srgb, 0, 255))];
}

float Luminance(TColor color) {
  const auto c = static_cast<std::uint32_t>(color);
  return 0.2126f * kLinear[c & 0xFF] + 0.7152f * kLinear[(c >> 8) & 0xFF] +
         0.0722f * kLinear[(c >> 16) & 0xFF];
}

void Flatten(const TPixelView& view, TColor background, std::uint8_t* out,
             std::ptrdiff_t outStride) {
  const auto bg = static_cast<std::uint32_t>(background);
  const int br = static_cast<int>(bg & 0xFF);
  const int bgreen = static_cast<int>((bg >> 8) & 0xFF);
  const int bb = static_cast<int>((bg >> 16) & 0xFF);
  const auto over = [](int c, int b, int a) { return (c * a + b * (255 - a) + 127) / 255; };
  for (std::int32_t y = 0; y < view.height; ++y) {
    const std::uint8_t* in = view.Row(y);
    std::uint8_t* line = out + outStride * y;
    for (std::int32_t x = 0; x < view.width; ++x, in += 4, line += 4) {
      const int a = in[3];
      line[0] = static_cast<std::uint8_t>(over(in[0], bb, a));
      line[1] = static_cast<std::uint8_t>(over(in[1], bgreen, a));
      line[2] = static_cast<std::uint8_t>(over(in[2], br, a));
      line[3] = 0xFF;
    }
  }
}

TStatus ToLevels(const TPixelView& view, TDither dither, std::uint8_t* out,
                 std::ptrdiff_t outStride, const TProgress& progress) {
  TDitherOptions options;
  options.dither = dither;
  return ToLevels(view, options, out, outStride, progress);
}

TStatus ToLevels(const TPixelView& view, const TDitherOptions& options, std::uint8_t* out,
                 std::ptrdiff_t outStride, const TProgress& progress) {
  const TDitherOptions plain;
  const TDither dither = options.dither;
  if (dither > TDither::kBayer || options.bayerSize != plain.bayerSize ||
      options.strength != plain.strength || !options.serpentine || options.keepSolid ||
      options.greys != plain.greys)
    return Fail(TCode::kInvalidArgument, "this dither setting is not available yet");
  if (view.Empty()) return Ok();
  try {
    TLevels image(view, out, outStride, progress);
    bool done = false;
    switch (dither) {
      case TDither::kNone:
        done = Threshold(image);
        break;
      case TDither::kFloydSteinberg:
        done = Diffuse(image, kFloydSteinberg);
        break;
      case TDither::kAtkinson:
        done = Diffuse(image, kAtkinson);
        break;
      case TDither::kBayer:
        done = Ordered(image);
        break;
      default:
        break;
    }
    return done ? Ok() : Fail(TCode::kCancelled);
  } catch (const std::bad_alloc&) {
    return Fail(TCode::kOutOfMemory);
  }
}

}  // namespace pz
