#include "core/reduce.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <locale>
#include <new>
#include <numbers>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/format.h"
#include "core/light.h"

namespace pz {

namespace {

// --- Light ------------------------------------------------------------------------------

// From linear light to the nearest 8-bit sRGB value: a coarse table gives a start, the
// boundaries between the codes the answer.
class TEncoder {
 public:
  TEncoder() {
    for (int k = 0; k < 255; ++k)
      bound_[static_cast<std::size_t>(k)] = static_cast<float>(SrgbToLinear((k + 0.5) / 255));
    bound_[255] = 2;  // above everything clamped
    for (std::size_t i = 0; i < start_.size(); ++i) {
      const float l = static_cast<float>(i) / static_cast<float>(start_.size());
      std::uint8_t k = 0;
      while (k < 255 && bound_[k] <= l) ++k;
      start_[i] = k;
    }
  }
  std::uint8_t operator()(float l) const {
    l = std::clamp(l, 0.f, 1.f);
    auto k = start_[std::min(start_.size() - 1,
                             static_cast<std::size_t>(l * static_cast<float>(start_.size())))];
    while (bound_[k] <= l) ++k;
    return k;
  }

 private:
  std::array<float, 256> bound_{};  // bound_[k]: where k + 1 begins
  std::array<std::uint8_t, 16384> start_{};
};

const TEncoder& Encoder() {
  static const TEncoder encoder;
  return encoder;
}

// A picture as one channel of linear luminance, row after row.
struct TPlane {
  int width = 0;
  int height = 0;
  std::vector<float, TLargeAllocator<float>> v;

  void Resize(int w, int h) {
    width = w;
    height = h;
    v.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  }
  float* Row(int y) {
    return v.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
  }
  const float* Row(int y) const {
    return v.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
  }
};

// Reports a row of work; false when the job is to stop.
class TRows {
 public:
  explicit TRows(const TProgress& progress) : progress_(progress) {}
  bool Done(std::int64_t pixels) {
    pending_ += pixels;
    if (pending_ < kProgressBatch) return true;
    const std::int64_t units = std::exchange(pending_, 0);
    return progress_(units);
  }

 private:
  const TProgress& progress_;
  std::int64_t pending_ = 0;
};

// The picture rotated and flipped, laid over the background by its alpha in linear light,
// as luminance.
bool Load(const TPixelView& picture, const TReduceOptions& options, TPlane& plane, TRows& rows) {
  const int w = picture.width;
  const int h = picture.height;
  const bool turned = options.rotate == 90 || options.rotate == 270;
  plane.Resize(turned ? h : w, turned ? w : h);
  const int pw = plane.width;
  const int ph = plane.height;
  const float background = Luminance(options.background);
  const bool alpha =
      picture.format == TPixelFormat::kRgba32 || picture.format == TPixelFormat::kBgra32;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = picture.Row(y);
    for (int x = 0; x < w; ++x) {
      float l = Luminance(PixelAt(picture, row, x));
      if (l < 0) l = 0;  // an index above 3 is no colour: black
      if (alpha) {
        const float a = static_cast<float>(row[4 * static_cast<std::size_t>(x) + 3]) / 255;
        l = l * a + background * (1 - a);
      }
      // Where (x, y) goes: clockwise turns, then the mirror.
      int tx = x, ty = y;
      switch (options.rotate) {
        case 90:
          tx = h - 1 - y;
          ty = x;
          break;
        case 180:
          tx = w - 1 - x;
          ty = h - 1 - y;
          break;
        case 270:
          tx = y;
          ty = w - 1 - x;
          break;
        default:
          break;
      }
      if (options.flip == TFlip::kHorizontal) tx = pw - 1 - tx;
      if (options.flip == TFlip::kVertical) ty = ph - 1 - ty;
      plane.Row(ty)[tx] = l;
    }
    if (!rows.Done(w)) return false;
  }
  return true;
}

// --- Resampling --------------------------------------------------------------------------

double Sinc(double x) {
  if (x == 0) return 1;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

// The filter's radius in source pixels at scale 1, and its weight at distance x.
double Radius(TFilter filter) {
  switch (filter) {
    case TFilter::kLanczos:
      return 3;
    case TFilter::kMitchell:
      return 2;
    case TFilter::kBox:
      return 0.5;
    case TFilter::kNearest:
      return 0.5;
  }
  return 0.5;
}

double Kernel(TFilter filter, double x) {
  x = std::abs(x);
  switch (filter) {
    case TFilter::kLanczos:
      return x < 3 ? Sinc(x) * Sinc(x / 3) : 0;
    case TFilter::kMitchell: {
      // B = C = 1/3.
      constexpr double b = 1.0 / 3, c = 1.0 / 3;
      if (x < 1)
        return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) /
               6;
      if (x < 2)
        return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x +
                (8 * b + 24 * c)) /
               6;
      return 0;
    }
    case TFilter::kBox:
    case TFilter::kNearest:
      return x <= 0.5 ? 1 : 0;
  }
  return 0;
}

// For each of count output pixels, the source pixels it takes and their weights: the
// source span [first, first + length) of size pixels is spread over the output.
struct TTaps {
  std::vector<int> start;  // per output pixel: its first tap
  std::vector<int> index;  // source pixel of each tap
  std::vector<float> weight;
};

TTaps MakeTaps(int size, double first, double length, int count, TFilter filter) {
  TTaps taps;
  taps.start.reserve(static_cast<std::size_t>(count) + 1);
  const double step = length / count;  // source pixels per output pixel
  const double widen = std::max(1.0, step);
  const double reach = Radius(filter) * widen;
  for (int i = 0; i < count; ++i) {
    taps.start.push_back(static_cast<int>(taps.index.size()));
    const double centre = first + (i + 0.5) * step;  // in source coordinates, pixel j at j + 0.5
    if (filter == TFilter::kNearest) {
      taps.index.push_back(std::clamp(static_cast<int>(std::floor(centre)), 0, size - 1));
      taps.weight.push_back(1);
      continue;
    }
    const int lo = static_cast<int>(std::floor(centre - reach - 0.5));
    const int hi = static_cast<int>(std::ceil(centre + reach - 0.5));
    const std::size_t from = taps.index.size();
    double sum = 0;
    for (int j = lo; j <= hi; ++j) {
      double k = Kernel(filter, (j + 0.5 - centre) / widen);
      // A box keeps half a pixel at each of its exact edges.
      if (filter == TFilter::kBox && std::abs(std::abs((j + 0.5 - centre) / widen) - 0.5) < 1e-9)
        k = 0.5;
      // Beyond the picture there is nothing: the taps inside are weighed up instead of
      // repeating the edge pixel, which would tip fine lines at the edge one way.
      if (k == 0 || j < 0 || j >= size) continue;
      taps.index.push_back(j);
      taps.weight.push_back(static_cast<float>(k));
      sum += k;
    }
    if (sum == 0 || taps.index.size() == from) {
      taps.index.resize(from);
      taps.weight.resize(from);
      taps.index.push_back(std::clamp(static_cast<int>(std::floor(centre)), 0, size - 1));
      taps.weight.push_back(1);
      continue;
    }
    for (std::size_t t = from; t < taps.weight.size(); ++t)
      taps.weight[t] = static_cast<float>(taps.weight[t] / sum);
  }
  taps.start.push_back(static_cast<int>(taps.index.size()));
  return taps;
}

bool ResampleRows(const TPlane& in, const TTaps& taps, int width, TPlane& out, TRows& rows) {
  out.Resize(width, in.height);
  for (int y = 0; y < in.height; ++y) {
    const float* src = in.Row(y);
    float* dst = out.Row(y);
    for (int x = 0; x < width; ++x) {
      float sum = 0;
      const auto x0 = static_cast<std::size_t>(x);
      for (int t = taps.start[x0]; t < taps.start[x0 + 1]; ++t) {
        const auto ti = static_cast<std::size_t>(t);
        sum += taps.weight[ti] * src[taps.index[ti]];
      }
      dst[x] = sum;
    }
    if (!rows.Done(width)) return false;
  }
  return true;
}

bool ResampleColumns(const TPlane& in, const TTaps& taps, int height, TPlane& out, TRows& rows) {
  out.Resize(in.width, height);
  const auto w = static_cast<std::size_t>(in.width);
  for (int y = 0; y < height; ++y) {
    float* dst = out.Row(y);
    std::fill(dst, dst + w, 0.f);
    const auto y0 = static_cast<std::size_t>(y);
    for (int t = taps.start[y0]; t < taps.start[y0 + 1]; ++t) {
      const auto ti = static_cast<std::size_t>(t);
      const float k = taps.weight[ti];
      const float* src = in.Row(taps.index[ti]);
      for (std::size_t x = 0; x < w; ++x) dst[x] += k * src[x];
    }
    if (!rows.Done(in.width)) return false;
  }
  return true;
}

// Scales the source span (x0, y0, sw, sh) of in to w x h, into out.
bool Resample(const TPlane& in, double x0, double y0, double sw, double sh, int w, int h,
              TFilter filter, TPlane& out, TRows& rows) {
  const TTaps across = MakeTaps(in.width, x0, sw, w, filter);
  const TTaps down = MakeTaps(in.height, y0, sh, h, filter);
  TPlane between;
  // Whichever pass leaves the smaller picture between them goes first.
  if (std::int64_t{w} * in.height <= std::int64_t{in.width} * h) {
    return ResampleRows(in, across, w, between, rows) &&
           ResampleColumns(between, down, h, out, rows);
  }
  return ResampleColumns(in, down, h, between, rows) && ResampleRows(between, across, w, out, rows);
}

// Fits the plane to the panel's size as options.fit says.
bool Fit(TPlane& plane, const TReduceOptions& options, TRows& rows) {
  const int width = options.width;
  const int height = options.height;
  if (width <= 0 || height <= 0) return true;
  const std::int64_t w = plane.width;
  const std::int64_t h = plane.height;
  if (w == width && h == height) return true;
  TPlane out;
  switch (options.fit) {
    case TFit::kStretch:
      if (!Resample(plane, 0, 0, static_cast<double>(w), static_cast<double>(h), width, height,
                    options.filter, out, rows))
        return false;
      break;
    case TFit::kCover: {
      // The middle of the picture in the panel's proportions.
      double sw = static_cast<double>(w), sh = static_cast<double>(h);
      if (w * height > h * width)
        sw = static_cast<double>(h) * width / height;
      else
        sh = static_cast<double>(w) * height / width;
      if (!Resample(plane, (static_cast<double>(w) - sw) / 2, (static_cast<double>(h) - sh) / 2, sw,
                    sh, width, height, options.filter, out, rows))
        return false;
      break;
    }
    case TFit::kContain: {
      // Rounded a * b / c, at least 1, for sizes kept in proportion.
      const auto scale = [](std::int64_t a, std::int64_t b, std::int64_t c) {
        return static_cast<int>(std::max<std::int64_t>(1, (2 * a * b + c) / (2 * c)));
      };
      int iw = width, ih = height;
      if (w * height > h * width)
        ih = std::min(height, scale(h, width, w));
      else
        iw = std::min(width, scale(w, height, h));
      TPlane inner;
      if (!Resample(plane, 0, 0, static_cast<double>(w), static_cast<double>(h), iw, ih,
                    options.filter, inner, rows))
        return false;
      out.Resize(width, height);
      std::fill(out.v.begin(), out.v.end(), Luminance(options.background));
      const int left = (width - iw) / 2;
      const int top = (height - ih) / 2;
      for (int y = 0; y < ih; ++y) std::copy_n(inner.Row(y), iw, out.Row(top + y) + left);
      break;
    }
  }
  plane = std::move(out);
  return true;
}

// --- Tone, sharpness, inversion ----------------------------------------------------------

bool ToneIsPlain(const TReduceOptions& o) {
  return o.gamma == 1 && o.brightness == 0 && o.contrast == 0 && !o.autoLevels;
}

// Tone works on the picture's sRGB values (as the eye sees steps), not on linear light.
bool Tone(TPlane& plane, const TReduceOptions& options, TRows& rows) {
  if (ToneIsPlain(options)) return true;
  double black = 0, white = 1;
  if (options.autoLevels) {
    // The darkest and brightest values but for a small share at either end, so that a
    // few specks or specular highlights do not decide the stretch.
    std::array<std::int64_t, 256> histogram{};
    const TEncoder& encode = Encoder();
    for (float l : plane.v) ++histogram[encode(l)];
    const auto total = static_cast<std::int64_t>(plane.v.size());
    const std::int64_t skip = total / 200;  // 0.5% at each end
    std::int64_t seen = 0;
    int lo = 0, hi = 255;
    while (lo < 255 && seen + histogram[static_cast<std::size_t>(lo)] <= skip)
      seen += histogram[static_cast<std::size_t>(lo++)];
    seen = 0;
    while (hi > 0 && seen + histogram[static_cast<std::size_t>(hi)] <= skip)
      seen += histogram[static_cast<std::size_t>(hi--)];
    if (hi > lo) {
      black = lo / 255.0;
      white = hi / 255.0;
    }
  }
  const double contrast = std::min<double>(options.contrast, 0.999);
  const double slope = (1 + contrast) / (1 - contrast);
  // The same curve for every pixel: a table over linear light, fine enough that its steps
  // are below an 8-bit step.
  constexpr int kSteps = 4096;
  std::vector<float> curve(kSteps + 1);
  for (int i = 0; i <= kSteps; ++i) {
    double v = LinearToSrgb(static_cast<double>(i) / kSteps);
    v = std::clamp((v - black) / (white - black), 0.0, 1.0);
    v = std::pow(v, 1 / static_cast<double>(options.gamma));
    v += options.brightness;
    v = (v - 0.5) * slope + 0.5;
    curve[static_cast<std::size_t>(i)] = static_cast<float>(SrgbToLinear(std::clamp(v, 0.0, 1.0)));
  }
  for (int y = 0; y < plane.height; ++y) {
    float* row = plane.Row(y);
    for (int x = 0; x < plane.width; ++x) {
      const float at = std::clamp(row[x], 0.f, 1.f) * kSteps;
      const int i = std::min(static_cast<int>(at), kSteps - 1);
      const float f = at - static_cast<float>(i);
      const auto k = static_cast<std::size_t>(i);
      row[x] = curve[k] + (curve[k + 1] - curve[k]) * f;
    }
    if (!rows.Done(plane.width)) return false;
  }
  return true;
}

// Unsharp mask: the picture plus amount times its difference from a Gaussian blur of it.
bool Sharpen(TPlane& plane, const TReduceOptions& options, TRows& rows) {
  if (options.sharpenAmount == 0) return true;
  const double sigma = options.sharpenRadius;
  const int reach = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
  std::vector<float> kernel(static_cast<std::size_t>(2 * reach + 1));
  double sum = 0;
  for (int i = -reach; i <= reach; ++i) {
    const double k = std::exp(-i * i / (2 * sigma * sigma));
    kernel[static_cast<std::size_t>(i + reach)] = static_cast<float>(k);
    sum += k;
  }
  for (float& k : kernel) k = static_cast<float>(k / sum);
  TTaps across, down;
  for (auto [taps, size] : {std::pair{&across, plane.width}, std::pair{&down, plane.height}}) {
    for (int p = 0; p < size; ++p) {
      taps->start.push_back(static_cast<int>(taps->index.size()));
      for (int i = -reach; i <= reach; ++i) {
        taps->index.push_back(std::clamp(p + i, 0, size - 1));
        taps->weight.push_back(kernel[static_cast<std::size_t>(i + reach)]);
      }
    }
    taps->start.push_back(static_cast<int>(taps->index.size()));
  }
  TPlane between, blurred;
  if (!ResampleRows(plane, across, plane.width, between, rows) ||
      !ResampleColumns(between, down, plane.height, blurred, rows))
    return false;
  const float amount = options.sharpenAmount;
  for (std::size_t i = 0; i < plane.v.size(); ++i)
    plane.v[i] += amount * (plane.v[i] - blurred.v[i]);
  return true;
}

// Black for white: level i of the panel becomes level 3 - i, and what lies between two
// levels goes between the mirrored ones in proportion, so dithering keeps the tone.
void Invert(TPlane& plane, const TReduceOptions& options) {
  if (!options.invert) return;
  std::array<float, 4> level{};
  for (std::size_t i = 0; i < 4; ++i) level[i] = Luminance(options.dither.greys[i]);
  for (float& l : plane.v) {
    const float v = std::clamp(l, level[0], level[3]);
    std::size_t i = 0;
    while (i < 2 && v > level[i + 1]) ++i;
    const float span = level[i + 1] - level[i];
    const float t = span > 0 ? (v - level[i]) / span : 0;
    l = level[3 - i] + (level[2 - i] - level[3 - i]) * t;
  }
}

bool Plain(const TPixelView& picture, const TReduceOptions& options) {
  if (!OnlyDithers(options, picture.width, picture.height)) return false;
  if (picture.format != TPixelFormat::kRgba32 && picture.format != TPixelFormat::kBgra32)
    return true;
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* row = picture.Row(y);
    for (int x = 0; x < picture.width; ++x)
      if (row[4 * static_cast<std::size_t>(x) + 3] != 0xFF) return false;
  }
  return true;
}

TStatus CheckOptions(const TPixelView& picture, const TReduceOptions& options) {
  if (picture.pixels == nullptr && !picture.Empty())
    return Fail(TCode::kInvalidArgument, "no pixels given");
  if (picture.width < 0 || picture.height < 0 || options.width < 0 || options.height < 0)
    return Fail(TCode::kInvalidArgument, "a negative size");
  if (std::int64_t{picture.width} * picture.height > kMaxPixels ||
      std::int64_t{options.width} * options.height > kMaxPixels)
    return Fail(TCode::kOutOfResources);
  if ((options.width > 0) != (options.height > 0))
    return Fail(TCode::kInvalidArgument, "a panel size needs both a width and a height");
  // Options set in the struct, not by name, meet the same ranges.
  return CheckReduceRanges(options);
}

}  // namespace

bool OnlyDithers(const TReduceOptions& options, std::int32_t width, std::int32_t height) {
  if (options.rotate != 0 || options.flip != TFlip::kNone || options.invert ||
      !ToneIsPlain(options) || options.sharpenAmount != 0)
    return false;
  return options.width <= 0 || (options.width == width && options.height == height);
}

TStatus ReduceToGreys(const TPixelView& picture, const TReduceOptions& options, TGreyRaster& out,
                      const TProgress& progress) {
  PZ_RETURN_IF_FAILED(CheckOptions(picture, options));
  out = {};
  if (picture.Empty()) return Ok();
  try {
    TRows rows(progress);
    TPlane plane;
    if (!Load(picture, options, plane, rows) || !Fit(plane, options, rows) ||
        !Tone(plane, options, rows) || !Sharpen(plane, options, rows))
      return Fail(TCode::kCancelled);
    Invert(plane, options);
    out.bytes.resize(plane.v.size());
    const TEncoder& encode = Encoder();
    for (std::size_t i = 0; i < plane.v.size(); ++i) out.bytes[i] = encode(plane.v[i]);
    out.width = plane.width;
    out.height = plane.height;
    out.stride = static_cast<std::size_t>(plane.width);
    return Ok();
  } catch (const std::bad_alloc&) {
    out = {};
    return Fail(TCode::kOutOfMemory);
  } catch (const std::length_error&) {
    out = {};
    return Fail(TCode::kOutOfMemory);
  }
}

namespace {

// The picture's own greys: its luminance as sRGB bytes.
TGreyRaster OwnGreys(const TPixelView& picture) {
  TGreyRaster greys;
  greys.bytes.resize(static_cast<std::size_t>(picture.width) *
                     static_cast<std::size_t>(picture.height));
  const TEncoder& encode = Encoder();
  std::uint8_t* at = greys.bytes.data();
  if (picture.format == TPixelFormat::kGrey8) {
    // 256 greys, each worked out once.
    std::array<std::uint8_t, 256> of{};
    for (std::uint32_t v = 0; v < of.size(); ++v)
      of[v] = encode(Luminance(static_cast<TColor>(v * 0x010101u)));
    for (int y = 0; y < picture.height; ++y) {
      const std::uint8_t* row = picture.Row(y);
      for (int x = 0; x < picture.width; ++x) *at++ = of[row[x]];
    }
  } else {
    for (int y = 0; y < picture.height; ++y) {
      const std::uint8_t* row = picture.Row(y);
      for (int x = 0; x < picture.width; ++x) *at++ = encode(Luminance(PixelAt(picture, row, x)));
    }
  }
  greys.width = picture.width;
  greys.height = picture.height;
  greys.stride = static_cast<std::size_t>(picture.width);
  return greys;
}

}  // namespace

TStatus Reduce(const TPixelView& picture, const TReduceOptions& options, TLevelRaster& out,
               const TProgress& progress, TGreyRaster* aimed) {
  PZ_RETURN_IF_FAILED(CheckOptions(picture, options));
  out = {};
  if (aimed) *aimed = {};
  if (picture.Empty()) return Ok();
  try {
    // An opaque picture that needs nothing but its levels goes to them as it is, keeping
    // every colour (not only its grey) for the dither's exact-grey test.
    if (Plain(picture, options)) {
      TLevelRaster levels;
      levels.indexes.resize(static_cast<std::size_t>(picture.width) *
                            static_cast<std::size_t>(picture.height));
      PZ_RETURN_IF_FAILED(
          ToLevels(picture, options.dither, levels.indexes.data(), picture.width, progress));
      levels.width = picture.width;
      levels.height = picture.height;
      if (aimed) *aimed = OwnGreys(picture);
      out = std::move(levels);
      return Ok();
    }
    TGreyRaster greys;
    PZ_RETURN_IF_FAILED(ReduceToGreys(picture, options, greys, progress));
    const TPixelView view{greys.bytes.data(), greys.width, greys.height, greys.width,
                          TPixelFormat::kGrey8};
    TLevelRaster levels;
    levels.indexes.resize(greys.bytes.size());
    PZ_RETURN_IF_FAILED(
        ToLevels(view, options.dither, levels.indexes.data(), greys.width, progress));
    levels.width = greys.width;
    levels.height = greys.height;
    out = std::move(levels);
    if (aimed) *aimed = std::move(greys);
    return Ok();
  } catch (const std::bad_alloc&) {
    out = {};
    if (aimed) *aimed = {};
    return Fail(TCode::kOutOfMemory);
  }
}

}  // namespace pz
