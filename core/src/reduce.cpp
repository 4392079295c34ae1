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

using reduce_steps::Fit;
using reduce_steps::Invert;
using reduce_steps::Sharpen;
using reduce_steps::Tone;
using reduce_steps::ToneIsPlain;
using reduce_steps::TPlane;
using reduce_steps::TRows;

namespace {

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

bool OnlyDithers(const TReduceOptions& options, std::int32_t width, std::int32_t height) {
  if (options.rotate != 0 || options.flip != TFlip::kNone || options.invert ||
      !ToneIsPlain(options) || options.sharpenAmount != 0)
    return false;
  return options.width <= 0 || (options.width == width && options.height == height);
}

std::int64_t ReduceUnits(const TReduceOptions& options, std::int32_t width, std::int32_t height) {
  std::int64_t w = width, h = height;
  if (OnlyDithers(options, width, height)) return w * h;  // the dither alone
  std::int64_t units = w * h;                             // laid over the background, turned
  if (options.rotate == 90 || options.rotate == 270) std::swap(w, h);
  std::int64_t out = w * h;
  if (options.width > 0 && options.height > 0 && !(w == options.width && h == options.height)) {
    const reduce_steps::TFitGeometry g = reduce_steps::FitGeometry(
        options, static_cast<int>(w), static_cast<int>(h), reduce_steps::TPlane{});
    // Two passes: the smaller picture between them first, then the inner picture.
    units += std::min(g.iw * h, w * g.ih) + std::int64_t{g.iw} * g.ih;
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
  try {
    TRows rows(progress);
    TPlane plane;
    if (!Load(picture, options, plane, rows) || !Fit(plane, options, rows) ||
        !Tone(plane, options, rows) || !Sharpen(plane, options, rows))
      return Fail(TCode::kCancelled);
    Invert(plane, options);
    TImage greys = NewImage(plane.width, plane.height, TPixelFormat::kGrey8);
    if (greys.Null()) return Fail(TCode::kOutOfMemory);
    const TEncoder& encode = Encoder();
    std::uint8_t* at = greys.Pixels();
    for (std::size_t i = 0; i < plane.v.size(); ++i) at[i] = encode(plane.v[i]);
    out = std::move(greys);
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
