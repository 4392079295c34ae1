// The reduce pipeline's working picture, its progress, and the steps that resample.cpp
// (fitting to the panel) and tone.cpp (tone, sharpness, inversion) give reduce.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/pixels.h"
#include "core/reduce.h"

namespace pz::reduce_steps {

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

// For each of count output pixels, the source pixels it takes and their weights: the
// source span [first, first + length) of size pixels is spread over the output.
struct TTaps {
  std::vector<int> start;  // per output pixel: its first tap
  std::vector<int> index;  // source pixel of each tap
  std::vector<float> weight;
};

// One pass of a separable filter: rows across to width, or columns down to height.
// Whether the reduction holds the picture whole to fit it: the crop of --anchor attention
// is chosen by looking at all of it. Otherwise a picture goes to the panel as its rows come.
inline bool FitsWhole(const TReduceOptions& options) {
  return options.fit == TFit::kCover && !options.integerScale &&
         options.anchor == TAnchor::kAttention;
}

// The taps of a filter spreading the source span [first, first + length) of size pixels
// over count output pixels.
TTaps MakeTaps(int size, double first, double length, int count, TFilter filter);

bool ResampleRows(const TPlane& in, const TTaps& taps, int width, TPlane& out, TRows& rows);
bool ResampleColumns(const TPlane& in, const TTaps& taps, int height, TPlane& out, TRows& rows);

// Which part of the source a fit takes and where it lands: the span (x0, y0, sw, sh) of a
// width x height source, in its pixels, scaled to iw x ih at (left, top) of the panel; the
// rest of the panel is the background.
struct TFitGeometry {
  double x0 = 0, y0 = 0, sw = 0, sh = 0;
  int iw = 0, ih = 0, left = 0, top = 0;
};

// Fitting a width x height picture to the panel as the options say (fit, anchor, integer
// scale); only --anchor attention looks at the pixels, those of look: the picture or any
// copy of it reduced in proportion. A panel of 0 x 0 keeps the picture as it is.
TFitGeometry FitGeometry(const TReduceOptions& options, int width, int height, const TPlane& look);

// Fits the plane to the panel's size as FitGeometry says.
bool Fit(TPlane& plane, const TReduceOptions& options, TRows& rows);

// Whether the options leave the tone as it is.
bool ToneIsPlain(const TReduceOptions& o);
bool Tone(TPlane& plane, const TReduceOptions& options, TRows& rows);
bool Sharpen(TPlane& plane, const TReduceOptions& options, TRows& rows);
void Invert(TPlane& plane, const TReduceOptions& options);

}  // namespace pz::reduce_steps
