// Tone, sharpness and inversion: the curve on the picture's sRGB values, the unsharp mask
// in linear light, and black for white between the panel's levels.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/greys.h"
#include "core/light.h"
#include "core/reduce.h"
#include "light_internal.h"
#include "reduce_steps.h"

namespace pz::reduce_steps {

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

}  // namespace pz::reduce_steps
