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

}  // namespace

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

namespace {

// Rounded a * b / c, at least 1, for sizes kept in proportion.
int Scale(std::int64_t a, std::int64_t b, std::int64_t c) {
  return static_cast<int>(std::max<std::int64_t>(1, (2 * a * b + c) / (2 * c)));
}

// Where a window of span source pixels, room pixels short of the picture along one axis
// (across: x), takes in the most detail: the energy of the differences between neighbours
// of luminance, on look reduced to about the panel's own scale (count pixels along the axis)
// so that what counts is detail the panel can show. The middle wins a tie: a flat picture is
// cropped as kCentre crops it.
double AttentionOffset(const TPlane& look, int width, bool across, double span, double room,
                       int count) {
  if (look.width <= 0 || look.height <= 0) return room / 2;
  const double perLook = static_cast<double>(width) / look.width;  // source pixels a look pixel
  const double lookSpan = span / perLook;
  // Look pixels a block: the panel's scale, and no more than kMaxBlocks blocks whatever
  // the sizes, which bounds the memory.
  constexpr double kMaxBlocks = 1 << 18;
  const double pixels = static_cast<double>(look.width) * look.height;
  const int f = std::max({1, static_cast<int>(lookSpan / count),
                          static_cast<int>(std::ceil(std::sqrt(pixels / kMaxBlocks)))});
  const int bw = (look.width + f - 1) / f, bh = (look.height + f - 1) / f;
  std::vector<double> block(static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh));
  const auto at = [bw](int x, int y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(bw) + static_cast<std::size_t>(x);
  };
  for (int y = 0; y < look.height; ++y) {
    const float* row = look.Row(y);
    for (int x = 0; x < look.width; ++x) block[at(x / f, y / f)] += row[x];
  }
  // Each block's mean; those at the right and bottom edges may be cut.
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x)
      block[at(x, y)] /=
          static_cast<double>(std::min(f, look.width - x * f)) * std::min(f, look.height - y * f);
  // The detail of each block column (or row), and its running sum.
  std::vector<double> profile(static_cast<std::size_t>(across ? bw : bh));
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x) {
      double e = 0;
      if (x + 1 < bw)
        e += (block[at(x + 1, y)] - block[at(x, y)]) * (block[at(x + 1, y)] - block[at(x, y)]);
      if (y + 1 < bh)
        e += (block[at(x, y + 1)] - block[at(x, y)]) * (block[at(x, y + 1)] - block[at(x, y)]);
      profile[static_cast<std::size_t>(across ? x : y)] += e;
    }
  std::vector<double> sum(profile.size() + 1);
  for (std::size_t i = 0; i < profile.size(); ++i) sum[i + 1] = sum[i] + profile[i];
  // The detail before t, in blocks, a block taken in part by its share.
  const auto before = [&](double t) {
    t = std::clamp(t, 0.0, static_cast<double>(profile.size()));
    const auto i = static_cast<std::size_t>(t);
    return i < profile.size() ? sum[i] + (t - static_cast<double>(i)) * profile[i] : sum[i];
  };
  const double perBlock = perLook * f;  // source pixels a block
  const auto detail = [&](double offset) {
    return before((offset + span) / perBlock) - before(offset / perBlock);
  };
  double best = room / 2;
  double most = detail(best);
  const auto consider = [&](double offset) {
    const double d = detail(offset);
    if (d > most || (d == most && std::abs(offset - room / 2) < std::abs(best - room / 2))) {
      best = offset;
      most = d;
    }
  };
  for (double offset = 0; offset < room; offset += perBlock) consider(offset);
  consider(room);
  return best;
}

}  // namespace

TFitGeometry FitGeometry(const TReduceOptions& options, int width, int height, const TPlane& look) {
  const std::int64_t w = width, h = height;
  const int pw = options.width, ph = options.height;
  TFitGeometry g{0, 0, static_cast<double>(w), static_cast<double>(h), width, height, 0, 0};
  if (pw <= 0 || ph <= 0 || w <= 0 || h <= 0) return g;
  g.iw = pw;
  g.ih = ph;
  if (options.integerScale) {
    if (w <= pw && h <= ph) {
      const std::int64_t k = std::min(pw / w, ph / h);
      g.iw = static_cast<int>(k * w);
      g.ih = static_cast<int>(k * h);
    } else {
      // Each panel pixel takes a d x d block from the top left corner; the last may be cut.
      const std::int64_t d = std::max((w + pw - 1) / pw, (h + ph - 1) / ph);
      g.iw = static_cast<int>((w + d - 1) / d);
      g.ih = static_cast<int>((h + d - 1) / d);
      g.sw = static_cast<double>(g.iw * d);
      g.sh = static_cast<double>(g.ih * d);
    }
  } else if (options.fit == TFit::kContain) {
    if (w * ph > h * pw)
      g.ih = std::min(ph, Scale(h, pw, w));
    else
      g.iw = std::min(pw, Scale(w, ph, h));
  } else if (options.fit == TFit::kCover) {
    // The part of the picture in the panel's proportions the anchor names.
    const bool across = w * ph > h * pw;
    if (across)
      g.sw = static_cast<double>(h) * pw / ph;
    else
      g.sh = static_cast<double>(w) * ph / pw;
    const double roomX = static_cast<double>(w) - g.sw, roomY = static_cast<double>(h) - g.sh;
    if (options.anchor == TAnchor::kAttention) {
      const double offset = AttentionOffset(look, width, across, across ? g.sw : g.sh,
                                            across ? roomX : roomY, across ? pw : ph);
      (across ? g.x0 : g.y0) = offset;
    } else {
      const auto share = [](bool first, bool last) { return first ? 0.0 : last ? 1.0 : 0.5; };
      const TAnchor a = options.anchor;
      g.x0 = roomX *
             share(a == TAnchor::kTopLeft || a == TAnchor::kLeft || a == TAnchor::kBottomLeft,
                   a == TAnchor::kTopRight || a == TAnchor::kRight || a == TAnchor::kBottomRight);
      g.y0 = roomY * share(a == TAnchor::kTopLeft || a == TAnchor::kTop || a == TAnchor::kTopRight,
                           a == TAnchor::kBottomLeft || a == TAnchor::kBottom ||
                               a == TAnchor::kBottomRight);
    }
  }
  g.left = (pw - g.iw) / 2;
  g.top = (ph - g.ih) / 2;
  return g;
}

bool Fit(TPlane& plane, const TReduceOptions& options, TRows& rows) {
  const int width = options.width;
  const int height = options.height;
  if (width <= 0 || height <= 0) return true;
  if (plane.width == width && plane.height == height) return true;
  const TFitGeometry g = FitGeometry(options, plane.width, plane.height, plane);
  TPlane inner;
  if (!Resample(plane, g.x0, g.y0, g.sw, g.sh, g.iw, g.ih, options.filter, inner, rows))
    return false;
  if (g.iw == width && g.ih == height) {
    plane = std::move(inner);
    return true;
  }
  TPlane out;
  out.Resize(width, height);
  std::fill(out.v.begin(), out.v.end(), Luminance(options.background));
  for (int y = 0; y < g.ih; ++y) std::copy_n(inner.Row(y), g.iw, out.Row(g.top + y) + g.left);
  plane = std::move(out);
  return true;
}

}  // namespace pz::reduce_steps
