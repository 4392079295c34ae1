// Any upright picture to a panel's four greys, in one documented order:
//
//   rotate / flip  ->  fit to the panel's size  ->  tone  ->  sharpen  ->  invert  ->  dither
//
// Laying the picture over its background, scaling and sharpening happen in linear light.
// Every front end (the command line, the Python module, the browser page) sets these
// options by the command line's names, so the same pixels and options give the same bytes.
// Orienting a photograph by its EXIF tag is the picture reader's job: it hands over an
// upright picture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/decode.h"
#include "core/greys.h"
#include "core/image.h"
#include "core/options.h"
#include "core/pixels.h"
#include "core/status.h"

namespace pz {

enum class TFit { kContain, kCover, kStretch };
enum class TFilter { kLanczos, kMitchell, kBox, kNearest };
enum class TFlip { kNone, kHorizontal, kVertical };
// Which part of the picture --fit cover keeps: a side or corner, the middle, or the most
// detailed part (attention).
enum class TAnchor {
  kCentre,
  kTopLeft,
  kTop,
  kTopRight,
  kLeft,
  kRight,
  kBottomLeft,
  kBottom,
  kBottomRight,
  kAttention
};

// The longest side of a panel; the area is bounded by kMaxPixels as well.
constexpr int kMaxPanelSide = PZ_MAX_PANEL_SIDE;

struct TReduceOptions {
  // The panel's size; 0 x 0 keeps the picture's own (after rotation).
  int width = 0;
  int height = 0;
  TFit fit = TFit::kContain;
  TAnchor anchor = TAnchor::kCentre;  // with kCover
  // The largest whole factor that fits (or the smallest whole divisor, for a picture
  // larger than the panel), centred on the background, instead of fit.
  bool integerScale = false;
  TFilter filter = TFilter::kLanczos;
  TColor background = clWhite;  // under transparency and around a contained picture
  int rotate = 0;               // clockwise: 0, 90, 180 or 270
  TFlip flip = TFlip::kNone;
  bool invert = false;
  // Tone; the defaults change nothing.
  float gamma = 1;
  float brightness = 0;  // -1..1
  float contrast = 0;    // -1..1
  bool autoLevels = false;
  float sharpenAmount = 0;
  float sharpenRadius = 1;
  TDitherOptions dither;  // the dither, its settings and the panel's greys
};

// Sets one option from its command-line name (without the dashes) and its text, as a user
// types it: "resize" "400x300", "fit" "cover", "dither" "bayer:4", "panel-greys"
// "000000,4A4A4A,9C9C9C,F0F0F0", "invert" "" ... A flag takes "" (or "true"/"false").
// Fails with kInvalidArgument and a message naming the option and what it accepts.
TStatus SetReduceOption(TReduceOptions& options, std::string_view name, std::string_view value);

// Every number of options within its option's range (core/options.h), as SetReduceOption
// would have set it, and the options that go only with others given with them
// (--anchor with --fit cover, --thresholds with --dither none); kInvalidArgument naming
// the option otherwise.
TStatus CheckReduceRanges(const TReduceOptions& options);

// The options SetReduceOption takes: the "reduce" part of Options().
using TReduceOptionInfo = TOptionInfo;
const std::vector<TReduceOptionInfo>& ReduceOptionInfos();

// True when Reduce of an opaque width x height picture does nothing but dither its
// luminance (ToLevels with options.dither): no turn, fit, tone or sharpening.
bool OnlyDithers(const TReduceOptions& options, std::int32_t width, std::int32_t height);

// The progress units Reduce reports for a width x height picture, near enough for a
// progress bar.
std::int64_t ReduceUnits(const TReduceOptions& options, std::int32_t width, std::int32_t height);

// Everything Reduce does but the dither: the picture as the sRGB greys the dither is
// given (kGrey8), rows width bytes apart.
TStatus ReduceToGreys(const TPixelView& picture, const TReduceOptions& options, TImage& out,
                      const TProgress& progress = {});

// Reduces an upright picture (any TPixelFormat; the alpha of kRgba32 and kBgra32 laid over
// the background) to the panel's four greys: out is their level indexes 0..3 (kIndex8),
// rows width bytes apart. Fails with kOutOfMemory, kOutOfResources (a size over
// the pixel cap), kInvalidArgument or kCancelled (progress in pixels).
// With aimed, also gives the greys the dither was given (as ReduceToGreys does) without
// a second run.
TStatus Reduce(const TPixelView& picture, const TReduceOptions& options, TImage& out,
               const TProgress& progress = {}, TImage* aimed = nullptr);

// The most pixels a picture reduced as its rows come may have (a 32768 x 32768 file): the
// pixel cap is on what is held, and such a picture is held only at the panel's size.
constexpr std::int64_t kMaxReadPixels = std::int64_t{1} << 30;

// A turn of a picture: clockwise, then the mirror.
struct TTurn {
  int rotate = 0;
  TFlip flip = TFlip::kNone;
};

// The turn that makes a photograph upright by its EXIF orientation (1 to 8).
TTurn TurnOfExif(int orientation);

// The reduction of a picture that comes a row at a time, as a reader decodes it: each row's
// luminance is worked out as it comes, an area average in linear light brings a large
// picture down to a few times the panel, the resampling filter does the rest and only a
// ring of rows is kept. Turning and what follows work on the panel-sized picture. The
// same greys and levels as Reduce of the picture held whole.
class TReduceRows {
 public:
  TReduceRows();
  ~TReduceRows();
  TReduceRows(const TReduceRows&) = delete;
  TReduceRows& operator=(const TReduceRows&) = delete;

  // For a width x height picture as stored; stored turns it upright before options' own
  // turn. Up to kMaxReadPixels when options give a panel size, kMaxPixels without
  // (the picture is then held whole); kOutOfResources beyond, and the checks of Reduce.
  TStatus Start(std::int32_t width, std::int32_t height, const TReduceOptions& options,
                TTurn stored = {}, const TProgress& progress = {});
  // Whether the picture is scaled to the panel (not held whole at its own size), once
  // started.
  bool Resamples() const;
  // The next row (row 0 of view, view.width pixels of Start's width); false when the job
  // is cancelled.
  bool Take(const TPixelView& row);
  // After every row: the greys (as ReduceToGreys) and, unless levels is null, the levels
  // (as Reduce).
  TStatus Finish(TImage* levels, TImage* greys = nullptr);

  struct TState;

 private:
  std::unique_ptr<TState> state_;
};

}  // namespace pz
