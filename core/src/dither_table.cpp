// The dithers' table: every dither's name and help as users see them, and the weights of
// the error-diffusion kernels.
#include "dither_table.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/greys.h"

namespace pz {

namespace {

constexpr std::array<TKernel, 8> kKernels{{
    {TDither::kFloydSteinberg, 16, 4, {{{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}}},
    {TDither::kJarvisJudiceNinke,
     48,
     12,
     {{{1, 0, 7},
       {2, 0, 5},
       {-2, 1, 3},
       {-1, 1, 5},
       {0, 1, 7},
       {1, 1, 5},
       {2, 1, 3},
       {-2, 2, 1},
       {-1, 2, 3},
       {0, 2, 5},
       {1, 2, 3},
       {2, 2, 1}}}},
    {TDither::kStucki,
     42,
     12,
     {{{1, 0, 8},
       {2, 0, 4},
       {-2, 1, 2},
       {-1, 1, 4},
       {0, 1, 8},
       {1, 1, 4},
       {2, 1, 2},
       {-2, 2, 1},
       {-1, 2, 2},
       {0, 2, 4},
       {1, 2, 2},
       {2, 2, 1}}}},
    {TDither::kBurkes,
     32,
     7,
     {{{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}}}},
    {TDither::kSierra,
     32,
     10,
     {{{1, 0, 5},
       {2, 0, 3},
       {-2, 1, 2},
       {-1, 1, 4},
       {0, 1, 5},
       {1, 1, 4},
       {2, 1, 2},
       {-1, 2, 2},
       {0, 2, 3},
       {1, 2, 2}}}},
    {TDither::kSierra2,
     16,
     7,
     {{{1, 0, 4}, {2, 0, 3}, {-2, 1, 1}, {-1, 1, 2}, {0, 1, 3}, {1, 1, 2}, {2, 1, 1}}}},
    {TDither::kSierraLite, 4, 3, {{{1, 0, 2}, {-1, 1, 1}, {0, 1, 1}}}},
    // Atkinson passes on only six eighths of the error, which keeps contrast in flat areas
    // but lets areas near the darkest and brightest levels drift onto them.
    {TDither::kAtkinson,
     8,
     6,
     {{{1, 0, 1}, {2, 0, 1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}}}},
}};

// Every kernel but Atkinson's passes on the whole error, none reaches farther than the
// error rows hold, each starts with the next pixel of the row, and each has its loop.
constexpr bool KernelsFit() {
  for (const TKernel& kernel : kKernels) {
    int sum = 0;
    for (int i = 0; i < kernel.taps; ++i) {
      const TTap& tap = kernel.tap[static_cast<std::size_t>(i)];
      if (tap.dx < -kReach || tap.dx > kReach || tap.dy < 0 || tap.dy > kReach ||
          (tap.dy == 0 && tap.dx <= 0))
        return false;
      sum += tap.weight;
    }
    if (sum != (kernel.dither == TDither::kAtkinson ? 6 : kernel.divisor)) return false;
    if (kernel.tap[0].dx != 1 || kernel.tap[0].dy != 0) return false;
    if (std::find(kTapCounts.begin(), kTapCounts.end(), kernel.taps) == kTapCounts.end())
      return false;
  }
  return true;
}
static_assert(KernelsFit());

}  // namespace

const TKernel* KernelOf(TDither dither) {
  for (const TKernel& kernel : kKernels)
    if (kernel.dither == dither) return &kernel;
  return nullptr;
}

namespace {

struct TNamedDither {
  TDither dither;
  TDitherInfo info;
};

// The default first; help that says what each looks like and is for, in one line.
const std::array<TNamedDither, 11> kNamed{{
    {TDither::kFloydSteinberg,
     {"floyd-steinberg", "error diffusion to 4 neighbours: fine detail, even grain; the default",
      true}},
    {TDither::kJarvisJudiceNinke,
     {"jarvis-judice-ninke",
      "error diffusion over 12 neighbours in 3 rows: the smoothest gradients, softer detail",
      true}},
    {TDither::kStucki,
     {"stucki", "jarvis-judice-ninke weighted nearer: smooth gradients, crisper detail", true}},
    {TDither::kBurkes,
     {"burkes", "stucki's weights in 2 rows: smooth, with a little more detail", true}},
    {TDither::kSierra,
     {"sierra", "error diffusion over 10 neighbours in 3 rows: much like jarvis-judice-ninke",
      true}},
    {TDither::kSierra2, {"sierra-2", "sierra in 2 rows: between burkes and floyd-steinberg", true}},
    {TDither::kSierraLite,
     {"sierra-lite", "error diffusion to 3 neighbours: crisp, coarser grain with some worms",
      true}},
    {TDither::kAtkinson,
     {"atkinson",
      "passes on only 6/8 of the error: crisp and contrasty, but does not keep the tone: "
      "near-black and near-white areas turn solid",
      false}},
    {TDither::kBayer,
     {"bayer",
      "ordered 8 x 8 cross-hatch (bayer:2, :4, :16 for other sizes): regular, and a change "
      "in the picture changes only its own pixels",
      true}},
    {TDither::kBlueNoise,
     {"blue-noise",
      "ordered 64 x 64 blue-noise mask: even grain without pattern or worms, as stable as "
      "bayer",
      true}},
    {TDither::kNone,
     {"none", "the nearest grey for every pixel: for pictures that already are four greys", false}},
}};

// A user's text as it can go in a message: printable, and not too long.
std::string Quoted(std::string_view text) {
  constexpr std::size_t kLongest = 40;
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size() && i < kLongest; ++i)
    out += text[i] >= ' ' && text[i] <= '~' ? text[i] : '?';
  if (text.size() > kLongest) out += "...";
  return out + '"';
}

}  // namespace

TStatus ParseDither(std::string_view text, TDitherOptions& options) {
  constexpr std::string_view kBayer = "bayer:";
  if (text.substr(0, kBayer.size()) == kBayer) {
    for (int size : kBayerSizes)
      if (text.substr(kBayer.size()) == std::to_string(size)) {
        options.dither = TDither::kBayer;
        options.bayerSize = size;
        return Ok();
      }
  }
  for (const TNamedDither& named : kNamed)
    if (text == named.info.name) {
      options.dither = named.dither;
      if (named.dither == TDither::kBayer) options.bayerSize = 8;
      return Ok();
    }
  std::string names;
  for (const TNamedDither& named : kNamed) {
    if (named.dither == TDither::kNone) continue;
    names += named.info.name;
    names += ", ";
    if (named.dither == TDither::kBayer)
      for (int size : kBayerSizes) names += "bayer:" + std::to_string(size) + ", ";
  }
  return Fail(TCode::kInvalidArgument,
              "unknown dither " + Quoted(text) + "; the dithers are " + names + "and none");
}

const std::vector<TDitherInfo>& DitherInfos() {
  static const std::vector<TDitherInfo> infos = [] {
    std::vector<TDitherInfo> list;
    for (const TNamedDither& named : kNamed) list.push_back(named.info);
    return list;
  }();
  return infos;
}

}  // namespace pz
