// The reduction a row at a time (TReduceRows): luminance, the area average, the two passes of
// the resampling filter over a ring of rows, then the panel-sized picture turned, laid on the
// panel and toned.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/reduce.h"
#include "light_internal.h"
#include "reduce_steps.h"

namespace pz {

using reduce_steps::FitGeometry;
using reduce_steps::MakeTaps;
using reduce_steps::TFitGeometry;
using reduce_steps::TPlane;
using reduce_steps::TRows;
using reduce_steps::TTaps;

namespace {

// The area average leaves at least this many pixels for each of the panel's, so that the
// resampling filter, not the average, shapes what the panel shows.
constexpr int kPrefilterMargin = 3;

bool Quarter(const TTurn& turn) {
  return turn.rotate == 90 || turn.rotate == 270;
}

// The turn that undoes turn: a mirror after a turn undoes itself.
TTurn Inverse(const TTurn& turn) {
  if (turn.flip != TFlip::kNone) return turn;
  return {(360 - turn.rotate) % 360, TFlip::kNone};
}

struct TRect {
  double x0, y0, w, h;
};

// A span of a w x h picture, where it lies once the picture is turned.
TRect TurnRect(const TRect& r, double w, double h, const TTurn& turn) {
  double ax = r.x0, ay = r.y0, bx = r.x0 + r.w, by = r.y0 + r.h;
  double tw = w, th = h;
  const auto point = [&](double& x, double& y) {
    const double px = x, py = y;
    switch (turn.rotate) {
      case 90:
        x = h - py;
        y = px;
        break;
      case 180:
        x = w - px;
        y = h - py;
        break;
      case 270:
        x = py;
        y = w - px;
        break;
      default:
        break;
    }
  };
  point(ax, ay);
  point(bx, by);
  if (Quarter(turn)) std::swap(tw, th);
  if (turn.flip == TFlip::kHorizontal) ax = tw - ax, bx = tw - bx;
  if (turn.flip == TFlip::kVertical) ay = th - ay, by = th - by;
  return {std::min(ax, bx), std::min(ay, by), std::abs(bx - ax), std::abs(by - ay)};
}

bool Plain(const TTurn& turn) {
  return turn.rotate == 0 && turn.flip == TFlip::kNone;
}

// Row y of a w x h picture, as it lies once turned, in out.
void PlaceRow(const float* row, int y, int w, int h, const TTurn& turn, TPlane& out) {
  const int pw = out.width, ph = out.height;
  for (int x = 0; x < w; ++x) {
    int tx = x, ty = y;
    switch (turn.rotate) {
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
    if (turn.flip == TFlip::kHorizontal) tx = pw - 1 - tx;
    if (turn.flip == TFlip::kVertical) ty = ph - 1 - ty;
    out.Row(ty)[tx] = row[x];
  }
}

// The plane turned: pixel (x, y) to where the turn takes it.
TPlane Turned(TPlane plane, const TTurn& turn) {
  if (Plain(turn)) return plane;
  TPlane out;
  out.Resize(Quarter(turn) ? plane.height : plane.width,
             Quarter(turn) ? plane.width : plane.height);
  for (int y = 0; y < plane.height; ++y)
    PlaceRow(plane.Row(y), y, plane.width, plane.height, turn, out);
  return out;
}

// The largest whole factor that leaves kPrefilterMargin source pixels for each of count.
int PrefilterFactor(double span, int count) {
  return std::max(
      1, static_cast<int>(std::floor(span / (kPrefilterMargin * static_cast<double>(count)))));
}

}  // namespace

TTurn TurnOfExif(int orientation) {
  switch (orientation) {
    case 2:
      return {0, TFlip::kHorizontal};
    case 3:
      return {180, TFlip::kNone};
    case 4:
      return {0, TFlip::kVertical};
    case 5:
      return {90, TFlip::kHorizontal};
    case 6:
      return {90, TFlip::kNone};
    case 7:
      return {270, TFlip::kHorizontal};
    case 8:
      return {270, TFlip::kNone};
    default:
      return {};
  }
}

struct TReduceRows::TState {
  explicit TState(const TProgress& p) : progress(p), rows(progress) {}

  TReduceOptions options;
  TTurn stored;
  TProgress progress;
  TRows rows;
  int width = 0, height = 0;  // as stored
  int taken = 0;              // rows taken
  float background = 1;
  TFitGeometry fit;       // upright
  bool resample = false;  // to the panel as the rows come; else held whole
  bool cancelled = false;
  std::vector<float> luminance;
  std::vector<TColor> colours;

  // Held whole (no panel size): the plane as stored, or turned as the options say when
  // it is stored upright (each row put in its place as it comes: one plane, not two).
  TPlane whole;
  bool placed = false;

  // Resampled: the area average's factors, its sums of the rows so far and the picture's
  // size after it; the filter's taps on that; the ring of rows across, the rows done.
  int kx = 1, ky = 1;
  int averagedWidth = 0, averagedHeight = 0;
  std::vector<double> sums;
  int summed = 0;  // rows in sums
  std::vector<float> averaged;
  TTaps across, down;
  std::vector<int> lastTap;  // per output row: the last row of its taps
  int ringRows = 1;
  std::vector<float> ring;
  int arrived = 0;  // rows across made
  TPlane inner;     // the picture as stored, scaled
  int made = 0;     // rows of inner made

  void Luminance(const TPixelView& row);
  void Average();
  void Across(const float* row);
};

void TReduceRows::TState::Luminance(const TPixelView& view) {
  const std::uint8_t* row = view.Row(0);
  const auto n = static_cast<std::size_t>(width);
  if (view.format == TPixelFormat::kGrey8) {
    for (std::size_t x = 0; x < n; ++x) luminance[x] = kGreyLuminance[row[x]];
    return;
  }
  if (view.format == TPixelFormat::kRgba32 || view.format == TPixelFormat::kBgra32) {
    // Luminance(PixelAt(...)) read straight from the bytes; opaque pixels, all of a photo's,
    // are themselves (l * 1 + background * 0).
    const std::size_t red = view.format == TPixelFormat::kBgra32 ? 2 : 0;
    for (std::size_t x = 0; x < n; ++x) {
      const std::uint8_t* p = row + 4 * x;
      const float l = LuminanceOf(p[red], p[1], p[2 - red]);
      const std::uint8_t alpha = p[3];
      if (alpha == 0xFF) {
        luminance[x] = l;
      } else {
        const float a = static_cast<float>(alpha) / 255;
        luminance[x] = l * a + background * (1 - a);
      }
    }
    return;
  }
  PixelsAt(view, row, 0, width, colours.data());
  for (std::size_t x = 0; x < n; ++x) {
    const float l = pz::Luminance(colours[x]);
    luminance[x] = l < 0 ? 0 : l;  // an index above 3 is no colour: black
  }
}

// The area average of the rows summed, to Across.
void TReduceRows::TState::Average() {
  const auto n = static_cast<std::size_t>(averagedWidth);
  const auto full = static_cast<std::size_t>(kx);
  const std::size_t last = static_cast<std::size_t>(width) - (n - 1) * full;
  for (std::size_t j = 0; j < n; ++j)
    averaged[j] =
        static_cast<float>(sums[j] / static_cast<double>((j + 1 < n ? full : last) *
                                                         static_cast<std::size_t>(summed)));
  std::fill(sums.begin(), sums.end(), 0.0);
  summed = 0;
  Across(averaged.data());
}

// A row of the averaged picture through the filter across, into the ring; then every row
// down whose taps have all come.
void TReduceRows::TState::Across(const float* src) {
  const auto iw = static_cast<std::size_t>(inner.width);
  float* dst = ring.data() + static_cast<std::size_t>(arrived % ringRows) * iw;
  for (std::size_t x = 0; x < iw; ++x) {
    float sum = 0;
    for (int t = across.start[x]; t < across.start[x + 1]; ++t) {
      const auto ti = static_cast<std::size_t>(t);
      sum += across.weight[ti] * src[across.index[ti]];
    }
    dst[x] = sum;
  }
  ++arrived;
  while (made < inner.height && lastTap[static_cast<std::size_t>(made)] < arrived) {
    float* out = inner.Row(made);
    std::fill(out, out + iw, 0.f);
    const auto y = static_cast<std::size_t>(made);
    for (int t = down.start[y]; t < down.start[y + 1]; ++t) {
      const auto ti = static_cast<std::size_t>(t);
      const float k = down.weight[ti];
      const float* in = ring.data() + static_cast<std::size_t>(down.index[ti] % ringRows) * iw;
      for (std::size_t x = 0; x < iw; ++x) out[x] += k * in[x];
    }
    ++made;
  }
}

TReduceRows::TReduceRows() = default;
TReduceRows::~TReduceRows() = default;

TStatus TReduceRows::Start(std::int32_t width, std::int32_t height, const TReduceOptions& options,
                           TTurn stored, const TProgress& progress) {
  state_.reset();
  if (width <= 0 || height <= 0 || options.width < 0 || options.height < 0)
    return Fail(TCode::kInvalidArgument, "a negative size");
  if ((options.width > 0) != (options.height > 0))
    return Fail(TCode::kInvalidArgument, "a panel size needs both a width and a height");
  PZ_RETURN_IF_FAILED(CheckReduceRanges(options));
  const std::int64_t pixels = std::int64_t{width} * height;
  if (std::int64_t{options.width} * options.height > kMaxPixels ||
      pixels > (options.width > 0 ? kMaxReadPixels : kMaxPixels))
    return Fail(TCode::kOutOfResources);
  try {
    auto s = std::make_unique<TState>(progress);
    s->options = options;
    s->stored = stored;
    s->width = width;
    s->height = height;
    s->background = pz::Luminance(options.background);
    s->luminance.resize(static_cast<std::size_t>(width));
    s->colours.resize(static_cast<std::size_t>(width));
    // Upright: turned as stored says, then as the options say.
    const TTurn& turn = options.rotate != 0 || options.flip != TFlip::kNone
                            ? TTurn{options.rotate, options.flip}
                            : TTurn{};
    const bool quarter = Quarter(stored) != Quarter(turn);
    const int uw = quarter ? height : width, uh = quarter ? width : height;
    s->resample = options.width > 0 && (uw != options.width || uh != options.height) &&
                  !reduce_steps::FitsWhole(options);
    s->fit = FitGeometry(options, uw, uh, TPlane{});
    if (!s->resample) {
      if (pixels > kMaxPixels) return Fail(TCode::kOutOfResources);
      s->placed = Plain(stored);
      const bool across = s->placed && Quarter(turn);
      s->whole.Resize(across ? height : width, across ? width : height);
      state_ = std::move(s);
      return Ok();
    }
    const TFitGeometry& g = s->fit;
    // The span and the scaled size as stored.
    const int mw = Quarter(stored) ? height : width, mh = Quarter(stored) ? width : height;
    const TRect mid = TurnRect({g.x0, g.y0, g.sw, g.sh}, uw, uh, Inverse(turn));
    const TRect span = TurnRect(mid, mw, mh, Inverse(stored));
    const int iw = quarter ? g.ih : g.iw, ih = quarter ? g.iw : g.ih;
    // A box is no filter at all to average first; nearest takes single pixels.
    const bool average = s->options.filter != TFilter::kNearest;
    s->kx = average ? PrefilterFactor(span.w, iw) : 1;
    s->ky = average ? PrefilterFactor(span.h, ih) : 1;
    s->averagedWidth = (width + s->kx - 1) / s->kx;
    s->averagedHeight = (height + s->ky - 1) / s->ky;
    const double kx = s->kx, ky = s->ky;
    s->across = MakeTaps(s->averagedWidth, span.x0 / kx, span.w / kx, iw, options.filter);
    s->down = MakeTaps(s->averagedHeight, span.y0 / ky, span.h / ky, ih, options.filter);
    s->lastTap.resize(static_cast<std::size_t>(ih));
    for (std::size_t y = 0; y < s->lastTap.size(); ++y) {
      int lo = s->averagedHeight, hi = 0;
      for (int t = s->down.start[y]; t < s->down.start[y + 1]; ++t) {
        lo = std::min(lo, s->down.index[static_cast<std::size_t>(t)]);
        hi = std::max(hi, s->down.index[static_cast<std::size_t>(t)]);
      }
      s->lastTap[y] = hi;
      s->ringRows = std::max(s->ringRows, hi - lo + 1);
    }
    s->ring.resize(static_cast<std::size_t>(s->ringRows) * static_cast<std::size_t>(iw));
    s->inner.Resize(iw, ih);
    if (s->kx > 1 || s->ky > 1) {
      s->sums.resize(static_cast<std::size_t>(s->averagedWidth));
      s->averaged.resize(static_cast<std::size_t>(s->averagedWidth));
    }
    state_ = std::move(s);
    return Ok();
  } catch (const std::bad_alloc&) {
    return Fail(TCode::kOutOfMemory);
  } catch (const std::length_error&) {
    return Fail(TCode::kOutOfMemory);
  }
}

bool TReduceRows::Resamples() const {
  return state_ && state_->resample;
}

bool TReduceRows::Take(const TPixelView& row) {
  if (!state_) return false;
  TState& s = *state_;
  if (s.cancelled || s.taken >= s.height) return false;
  if (!s.resample) {
    s.Luminance(row);
    if (s.placed)
      PlaceRow(s.luminance.data(), s.taken, s.width, s.height, {s.options.rotate, s.options.flip},
               s.whole);
    else
      std::copy(s.luminance.begin(), s.luminance.end(), s.whole.Row(s.taken));
  } else if (s.kx == 1 && s.ky == 1) {
    s.Luminance(row);
    s.Across(s.luminance.data());
  } else {
    s.Luminance(row);
    const auto full = static_cast<std::size_t>(s.kx);
    const auto w = static_cast<std::size_t>(s.width);
    for (std::size_t j = 0, x = 0; x < w; ++j) {
      const std::size_t end = std::min(w, x + full);
      double sum = 0;
      for (; x < end; ++x) sum += s.luminance[x];
      s.sums[j] += sum;
    }
    if (++s.summed == s.ky || s.taken + 1 == s.height) s.Average();
  }
  ++s.taken;
  if (!s.rows.Done(s.width)) s.cancelled = true;
  return !s.cancelled;
}

TStatus TReduceRows::Finish(TImage* levels, TImage* greysOut) {
  if (!state_) return Fail(TCode::kInvalidArgument, "no picture started");
  TState& s = *state_;
  if (s.cancelled) return Fail(TCode::kCancelled);
  if (s.taken != s.height) return Fail(TCode::kInvalidArgument, "rows missing");
  try {
    const TReduceOptions& options = s.options;
    const TTurn turn{options.rotate, options.flip};
    TPlane plane;
    if (!s.resample) {
      plane = s.placed ? std::move(s.whole) : Turned(Turned(std::move(s.whole), s.stored), turn);
      if (!reduce_steps::Fit(plane, options, s.rows)) return Fail(TCode::kCancelled);
    } else {
      TPlane inner = Turned(Turned(std::move(s.inner), s.stored), turn);
      const TFitGeometry& g = s.fit;
      if (inner.width == options.width && inner.height == options.height) {
        plane = std::move(inner);
      } else {
        plane.Resize(options.width, options.height);
        std::fill(plane.v.begin(), plane.v.end(), s.background);
        for (int y = 0; y < inner.height; ++y)
          std::copy_n(inner.Row(y), inner.width, plane.Row(g.top + y) + g.left);
      }
    }
    if (!reduce_steps::Tone(plane, options, s.rows) ||
        !reduce_steps::Sharpen(plane, options, s.rows))
      return Fail(TCode::kCancelled);
    reduce_steps::Invert(plane, options);
    TImage greys = NewImage(plane.width, plane.height, TPixelFormat::kGrey8);
    if (greys.Null()) return Fail(TCode::kOutOfMemory);
    const TEncoder& encode = Encoder();
    std::uint8_t* at = greys.Pixels();
    for (std::size_t i = 0; i < plane.v.size(); ++i) at[i] = encode(plane.v[i]);
    plane = {};
    if (levels) {
      TImage out = NewImage(greys.view.width, greys.view.height, TPixelFormat::kIndex8);
      if (out.Null()) return Fail(TCode::kOutOfMemory);
      PZ_RETURN_IF_FAILED(
          ToLevels(greys.view, options.dither, out.Pixels(), greys.view.width, s.progress));
      *levels = std::move(out);
    }
    if (greysOut) *greysOut = std::move(greys);
    return Ok();
  } catch (const std::bad_alloc&) {
    return Fail(TCode::kOutOfMemory);
  } catch (const std::length_error&) {
    return Fail(TCode::kOutOfMemory);
  }
}

}  // namespace pz
