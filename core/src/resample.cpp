// Resampling: the filters (Lanczos-3, Mitchell, box, nearest), the separable resize in two
// passes, and fitting the picture to the panel by stretching, covering or containing.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

#include "core/greys.h"
#include "core/reduce.h"
#include "reduce_steps.h"

namespace pz::reduce_steps {

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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

}  // namespace pz::reduce_steps
