#include "cli/reduce.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/visual_raw.h"
#include "platform/errors.h"

namespace reduce {

namespace {

QImage Checked(QImage image) {
  if (image.isNull()) throw platform::EOutOfMemory();
  return image;
}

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
      const auto grey = static_cast<std::uint32_t>(codec::GreyLevel(i)) & 0xFF;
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

// Writes level indices row by row into a bitmap of exact greys.
class LevelWriter {
 public:
  LevelWriter(int width, int height) { bitmap_.SetSize(width, height); }
  void Set(int x, int y, int level) { bitmap_.SetPixel(x, y, codec::GreyLevel(level)); }
  platform::TBitmap Take() { return std::move(bitmap_); }

 private:
  platform::TBitmap bitmap_;
};

void RowLuminance(const QImage& image, int y, std::vector<float>& out) {
  const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
  for (std::size_t x = 0; x < out.size(); ++x) out[x] = Luminance(line[x]);
}

void Threshold(const QImage& image, LevelWriter& out) {
  std::vector<float> lum(static_cast<std::size_t>(image.width()));
  for (int y = 0; y < image.height(); ++y) {
    RowLuminance(image, y, lum);
    for (int x = 0; x < image.width(); ++x)
      out.Set(x, y, kScale.Nearest(lum[static_cast<std::size_t>(x)]));
  }
}

void Ordered(const QImage& image, LevelWriter& out) {
  std::vector<float> lum(static_cast<std::size_t>(image.width()));
  for (int y = 0; y < image.height(); ++y) {
    RowLuminance(image, y, lum);
    const auto& row = kBayer[static_cast<std::size_t>(y % 8)];
    for (int x = 0; x < image.width(); ++x) {
      const float v = kScale.Clamp(lum[static_cast<std::size_t>(x)]);
      const int below = kScale.Below(v);
      // Where v sits between its two levels decides how many of the tile's pixels take
      // the upper one.
      const float share = (v - kScale[below]) / (kScale[below + 1] - kScale[below]);
      const float threshold =
          (static_cast<float>(row[static_cast<std::size_t>(x % 8)]) + 0.5f) / 64;
      out.Set(x, y, share > threshold ? below + 1 : below);
    }
  }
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
void Diffuse(const QImage& image, const std::array<Weight, N>& weights, LevelWriter& out) {
  constexpr int kPad = 2;   // the farthest reach of a weight to either side
  constexpr int kRows = 3;  // this row and the two below
  const int width = image.width();
  std::vector<float> lum(static_cast<std::size_t>(width));
  std::array<std::vector<float>, kRows> error;
  for (auto& row : error) row.assign(static_cast<std::size_t>(width + 2 * kPad), 0.f);
  for (int y = 0; y < image.height(); ++y) {
    RowLuminance(image, y, lum);
    // Serpentine: even rows left to right, odd rows right to left, so errors do not
    // drift one way.
    const int dir = y % 2 == 0 ? 1 : -1;
    for (int k = 0; k < width; ++k) {
      const int x = dir > 0 ? k : width - 1 - k;
      const auto at = static_cast<std::size_t>(x + kPad);
      // Clamping keeps what no level can show (brighter than the brightest) from piling up.
      const float v = kScale.Clamp(lum[static_cast<std::size_t>(x)] + error[0][at]);
      const int level = kScale.Nearest(v);
      const float e = v - kScale[level];
      for (const Weight& w : weights)
        error[static_cast<std::size_t>(w.dy)][static_cast<std::size_t>(x + kPad + w.dx * dir)] +=
            e * w.share;
      out.Set(x, y, level);
    }
    std::rotate(error.begin(), error.begin() + 1, error.end());
    std::fill(error.back().begin(), error.back().end(), 0.f);
  }
}

}  // namespace

float Linear(int srgb) {
  return kLinear[static_cast<std::size_t>(std::clamp(srgb, 0, 255))];
}

float Luminance(QRgb rgb) {
  return 0.2126f * kLinear[static_cast<std::size_t>(qRed(rgb))] +
         0.7152f * kLinear[static_cast<std::size_t>(qGreen(rgb))] +
         0.0722f * kLinear[static_cast<std::size_t>(qBlue(rgb))];
}

QImage Flatten(const QImage& image, QColor background) {
  if (!image.hasAlphaChannel()) return Checked(image.convertToFormat(QImage::Format_RGB32));
  const QImage argb = Checked(image.convertToFormat(QImage::Format_ARGB32));
  QImage out = Checked(QImage(argb.size(), QImage::Format_RGB32));
  const int br = background.red();
  const int bg = background.green();
  const int bb = background.blue();
  const auto over = [](int c, int b, int a) { return (c * a + b * (255 - a) + 127) / 255; };
  for (int y = 0; y < argb.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < argb.width(); ++x) {
      const QRgb p = in[x];
      const int a = qAlpha(p);
      line[x] = qRgb(over(qRed(p), br, a), over(qGreen(p), bg, a), over(qBlue(p), bb, a));
    }
  }
  return out;
}

QImage Resize(const QImage& opaque, int width, int height, Fit fit, QColor background) {
  const std::int64_t w = opaque.width();
  const std::int64_t h = opaque.height();
  // Rounded a * b / c, at least 1, for sizes kept in proportion.
  const auto scale = [](std::int64_t a, std::int64_t b, std::int64_t c) {
    return static_cast<int>(std::max<std::int64_t>(1, (2 * a * b + c) / (2 * c)));
  };
  switch (fit) {
    case Fit::kStretch:
      return Checked(opaque.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    case Fit::kCover: {
      // Crop the middle of the picture to the screen's proportions, then scale it.
      QRect crop(0, 0, static_cast<int>(w), static_cast<int>(h));
      if (w * height > h * width)
        crop.setWidth(std::min(static_cast<int>(w), scale(h, width, height)));
      else
        crop.setHeight(std::min(static_cast<int>(h), scale(w, height, width)));
      crop.moveTo(static_cast<int>((w - crop.width()) / 2),
                  static_cast<int>((h - crop.height()) / 2));
      return Checked(Checked(opaque.copy(crop))
                         .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    case Fit::kContain:
      break;
  }
  QSize inner(width, height);
  if (w * height > h * width)
    inner.setHeight(std::min(height, scale(h, width, w)));
  else
    inner.setWidth(std::min(width, scale(w, height, h)));
  const QImage scaled =
      Checked(opaque.scaled(inner, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  .convertToFormat(QImage::Format_RGB32));
  QImage out = Checked(QImage(width, height, QImage::Format_RGB32));
  out.fill(background.rgb());
  const int left = (width - scaled.width()) / 2;
  const int top = (height - scaled.height()) / 2;
  for (int y = 0; y < scaled.height(); ++y)
    std::memcpy(out.scanLine(top + y) + std::size_t{4} * static_cast<std::size_t>(left),
                scaled.constScanLine(y), std::size_t{4} * static_cast<std::size_t>(scaled.width()));
  return out;
}

platform::TBitmap ToLevels(const QImage& opaque, Dither dither) {
  const QImage image = Checked(opaque.convertToFormat(QImage::Format_RGB32));
  LevelWriter out(image.width(), image.height());
  switch (dither) {
    case Dither::kNone:
      Threshold(image, out);
      break;
    case Dither::kFloydSteinberg:
      Diffuse(image, kFloydSteinberg, out);
      break;
    case Dither::kAtkinson:
      Diffuse(image, kAtkinson, out);
      break;
    case Dither::kBayer:
      Ordered(image, out);
      break;
  }
  return out.Take();
}

}  // namespace reduce
