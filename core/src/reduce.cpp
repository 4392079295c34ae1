// The reduce pipeline: the options checked, the picture laid over its background and
// turned, then each step in order (resample.cpp, tone.cpp) down to the greys and their levels.
#include "core/reduce.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/census.h"
#include "core/format.h"
#include "light_internal.h"
#include "reduce_steps.h"

namespace pz {

using reduce_steps::ToneIsPlain;

namespace {

bool Plain(const TPixelView& picture, const TReduceOptions& options) {
  if (!OnlyDithers(options, picture.width, picture.height)) return false;
  return !HasTransparency(picture);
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

// Judges by settings and size alone. Fit and filter are not asked, since they have no effect
// without a change of size; transparency is left to Plain.
bool OnlyDithers(const TReduceOptions& options, std::int32_t width, std::int32_t height) {
  if (options.rotate != 0 || options.flip != TFlip::kNone || options.invert ||
      !ToneIsPlain(options) || options.sharpenAmount != 0)
    return false;
  // A width of 0 means no panel size; CheckOptions sees to it that the height is then 0 too.
  return options.width <= 0 || (options.width == width && options.height == height);
}

std::int64_t ReduceUnits(const TReduceOptions& options, std::int32_t width, std::int32_t height) {
  std::int64_t w = width, h = height;
  if (OnlyDithers(options, width, height)) return w * h;  // the dither alone
  std::int64_t units = w * h;                             // each row as it comes
  if (options.rotate == 90 || options.rotate == 270) std::swap(w, h);
  std::int64_t out = w * h;
  if (options.width > 0 && options.height > 0 && !(w == options.width && h == options.height)) {
    // Held whole, the picture is fitted in two passes: the smaller picture between them
    // first, then the inner picture.
    if (reduce_steps::FitsWhole(options)) {
      const reduce_steps::TFitGeometry g = reduce_steps::FitGeometry(
          options, static_cast<int>(w), static_cast<int>(h), reduce_steps::TPlane{});
      units += std::min(g.iw * h, w * g.ih) + std::int64_t{g.iw} * g.ih;
    }
    out = std::int64_t{options.width} * options.height;
  }
  if (!ToneIsPlain(options)) units += out;
  if (options.sharpenAmount != 0) units += 2 * out;
  return units + out;  // the dither
}

TStatus ReduceToGreys(const TPixelView& picture, const TReduceOptions& options, TImage& out,
                      const TProgress& progress) {
  PZ_RETURN_IF_FAILED(CheckOptions(picture, options));
  out = {};
  if (picture.Empty()) return Ok();
  TReduceRows rows;
  PZ_RETURN_IF_FAILED(rows.Start(picture.width, picture.height, options, {}, progress));
  for (std::int32_t y = 0; y < picture.height; ++y) {
    TPixelView row = picture;
    row.pixels = picture.Row(y);
    row.height = 1;
    if (!rows.Take(row)) return Fail(TCode::kCancelled);
  }
  return rows.Finish(nullptr, &out);
}

namespace {

// The picture's own greys: its luminance as sRGB bytes.
// Null when the memory cannot be had.
TImage OwnGreys(const TPixelView& picture) {
  TImage greys = NewImage(picture.width, picture.height, TPixelFormat::kGrey8);
  if (greys.Null()) return greys;
  const TEncoder& encode = Encoder();
  std::uint8_t* at = greys.Pixels();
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
  return greys;
}

}  // namespace

TStatus Reduce(const TPixelView& picture, const TReduceOptions& options, TImage& out,
               const TProgress& progress, TImage* aimed) {
  PZ_RETURN_IF_FAILED(CheckOptions(picture, options));
  out = {};
  if (aimed) *aimed = {};
  if (picture.Empty()) return Ok();
  try {
    // An opaque picture that needs nothing but its levels goes to them as it is, keeping
    // every colour (not only its grey) for the dither's exact-grey test.
    if (Plain(picture, options)) {
      TImage levels = NewImage(picture.width, picture.height, TPixelFormat::kIndex8);
      if (levels.Null()) return Fail(TCode::kOutOfMemory);
      PZ_RETURN_IF_FAILED(
          ToLevels(picture, options.dither, levels.Pixels(), picture.width, progress));
      if (aimed) {
        *aimed = OwnGreys(picture);
        if (aimed->Null()) return Fail(TCode::kOutOfMemory);
      }
      out = std::move(levels);
      return Ok();
    }
    TImage greys;
    PZ_RETURN_IF_FAILED(ReduceToGreys(picture, options, greys, progress));
    TImage levels = NewImage(greys.view.width, greys.view.height, TPixelFormat::kIndex8);
    if (levels.Null()) return Fail(TCode::kOutOfMemory);
    PZ_RETURN_IF_FAILED(
        ToLevels(greys.view, options.dither, levels.Pixels(), greys.view.width, progress));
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
