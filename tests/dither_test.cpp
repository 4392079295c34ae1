// Dithering to the four levels on the core library alone: every dither keeps the tone of
// flat areas, kept solid pixels, the panel's own greys, strength and serpentine rows, the
// blue-noise mask against the code that made it, the same levels from the AVX2 loops and
// from rows of luminance, and the dithers by name, also through the C API.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/encode.h"
#include "core/greys.h"
#include "pallarizer.h"

namespace {

using pz::TColor;
using pz::TDither;
using pz::TDitherOptions;
using Levels = std::vector<std::uint8_t>;

// Written out here rather than taken from the code under test.
double SrgbToLinear(int v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double LinearLuminance(TColor color) {
  const auto c = static_cast<std::uint32_t>(color);
  return 0.2126 * SrgbToLinear(int(c & 0xFF)) + 0.7152 * SrgbToLinear(int((c >> 8) & 0xFF)) +
         0.0722 * SrgbToLinear(int((c >> 16) & 0xFF));
}
// The sRGB grey whose light is nearest to light.
int GreyByteFor(double light) {
  int best = 0;
  for (int v = 1; v < 256; ++v)
    if (std::abs(SrgbToLinear(v) - light) < std::abs(SrgbToLinear(best) - light)) best = v;
  return best;
}

using Greys = std::array<TColor, 4>;
const Greys kStockGreys = {0x000000, 0x535353, 0xA6A6A6, 0xF9F9F9};
// A panel whose greys are neither the four levels nor quite grey, spanning 10%..90%.
const Greys kPanelGreys = {0x0C0C0C, 0x403C3A, 0xACB0B4, 0xFAFAFA};

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<TColor> pixels;

  TColor& At(int x, int y) { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

Picture Flat(int width, int height, TColor colour) {
  return {width, height, std::vector<TColor>(std::size_t(width) * std::size_t(height), colour)};
}

// Smooth colour waves with noise, as in a photograph.
Picture Photo(int width, int height) {
  std::mt19937 random(7);
  Picture picture = Flat(width, height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const auto wave = [&](double f, double phase) {
        const double v = 124 + 100 * std::sin(f * x + phase) * std::cos(f * y);
        return std::clamp(int(v) + int(random() % 21) - 10, 0, 255);
      };
      picture.At(x, y) = wave(0.05, 0) | wave(0.07, 1) << 8 | wave(0.03, 2) << 16;
    }
  return picture;
}

Levels Dither(const Picture& picture, const TDitherOptions& options) {
  Levels out(picture.pixels.size(), 0xEE);
  const pz::TStatus status =
      pz::ToLevels(pz::ColorView(picture.pixels.data(), picture.width, picture.height), options,
                   out.data(), picture.width);
  EXPECT_TRUE(status.Ok()) << status.text;
  return out;
}

double MeanLight(const Levels& levels, const Greys& greys) {
  double sum = 0;
  for (std::uint8_t level : levels) sum += LinearLuminance(greys.at(level));
  return sum / double(levels.size());
}

double WidestGap(const Greys& greys) {
  double gap = 0;
  for (std::size_t i = 0; i + 1 < greys.size(); ++i)
    gap = std::max(gap, LinearLuminance(greys[i + 1]) - LinearLuminance(greys[i]));
  return gap;
}

TDitherOptions Options(const char* name) {
  TDitherOptions options;
  const pz::TStatus status = pz::ParseDither(name, options);
  EXPECT_TRUE(status.Ok()) << name << ": " << status.text;
  return options;
}

// --- Every dither -------------------------------------------------------------------------

struct DitherCase {
  const char* name;  // as ParseDither takes it
  bool diffusion;
  // How far a flat area's mean may stray, as a share of the widest gap between two
  // neighbouring levels, where 0.005 of full light is not reachable by design.
  double gapShare;
};

void PrintTo(const DitherCase& c, std::ostream* os) {
  *os << c.name;
}

const DitherCase kDithers[] = {
    {"floyd-steinberg", true, 0},
    {"jarvis-judice-ninke", true, 0},
    {"stucki", true, 0},
    {"burkes", true, 0},
    {"sierra", true, 0},
    {"sierra-2", true, 0},
    {"sierra-lite", true, 0},
    // Passing on only 6/8 of every error, Atkinson leaves an area solid at a level as long as
    // the area is within an eighth of the gap to the next one.
    {"atkinson", true, 1.0 / 8},
    // An n x n matrix has n^2 + 1 shades between two levels: a flat area can miss by half a
    // step, beyond 0.005 for the small ones.
    {"bayer:2", false, 1.0 / 8},
    {"bayer:4", false, 1.0 / 32},
    {"bayer:8", false, 1.0 / 128},
    {"bayer:16", false, 1.0 / 512},
    {"blue-noise", false, 0},
};

class EveryDither : public testing::TestWithParam<DitherCase> {
 protected:
  TDitherOptions Options() const { return ::Options(GetParam().name); }
};

TEST_P(EveryDither, FlatPatchesKeepTheirMeanInLinearLight) {
  for (const Greys& greys : {kStockGreys, kPanelGreys}) {
    const double tolerance = std::max(0.005, GetParam().gapShare * WidestGap(greys));
    for (const bool serpentine : {true, false}) {
      if (!serpentine && !GetParam().diffusion) continue;
      for (int percent = 10; percent <= 90; percent += 10) {
        const int grey = GreyByteFor(percent / 100.0);
        SCOPED_TRACE(testing::Message() << "grey " << grey << " (" << percent << "%), panel "
                                        << (greys == kPanelGreys) << ", serpentine " << serpentine);
        TDitherOptions options = Options();
        options.greys = greys;
        options.serpentine = serpentine;
        const Levels out = Dither(Flat(256, 256, grey * 0x010101), options);
        EXPECT_NEAR(MeanLight(out, greys), SrgbToLinear(grey), tolerance);
      }
    }
  }
}

TEST_P(EveryDither, StrengthZeroIsTheNearestLevel) {
  const Picture photo = Photo(96, 64);
  TDitherOptions options = Options();
  options.strength = 0;
  EXPECT_EQ(Dither(photo, options), Dither(photo, ::Options("none")));
  options.greys = kPanelGreys;
  TDitherOptions none = ::Options("none");
  none.greys = kPanelGreys;
  EXPECT_EQ(Dither(photo, options), Dither(photo, none));
}

// Text beside a photograph, and a line of text across it: black and A6A6A6 letters
// (or the panel's first and third greys), with blended edges that are no level.
Picture TextAndPhoto(const Greys& greys) {
  constexpr int kLeft = 64;  // a whole number of every mask's tiles
  const Picture photo = Photo(128, 64);
  Picture picture = Flat(kLeft + photo.width, photo.height, greys[3]);
  for (int y = 0; y < photo.height; ++y)
    for (int x = 0; x < photo.width; ++x)
      picture.At(kLeft + x, y) = photo.pixels[std::size_t(y * photo.width + x)];
  std::mt19937 random(3);
  const auto letters = [&](int left, int right, int top, TColor ink, bool blend) {
    for (int y = top; y < top + 7; ++y)
      for (int x = left; x < right; ++x) {
        if (x % 6 == 5 || random() % 3 == 0) continue;  // gaps between and inside letters
        picture.At(x, y) = ink;
        if (blend && x + 1 < right && picture.At(x + 1, y) != ink)
          picture.At(x + 1, y) = 0x808080;  // an anti-aliased edge
      }
  };
  for (int row = 0; row < 6; ++row)
    letters(2, kLeft - 2, 2 + 10 * row, greys[std::size_t(row % 2 * 2)], false);
  letters(kLeft + 4, picture.width - 4, 20, greys[0], true);
  letters(kLeft + 4, picture.width - 4, 40, greys[2], true);
  return picture;
}

TEST_P(EveryDither, KeepSolidKeepsTextExactlyAndSpreadsNoError) {
  for (const Greys& greys : {kStockGreys, kPanelGreys}) {
    SCOPED_TRACE(greys == kPanelGreys ? "panel greys" : "four levels");
    const Picture picture = TextAndPhoto(greys);
    TDitherOptions options = Options();
    options.greys = greys;
    options.keepSolid = true;
    const Levels kept = Dither(picture, options);
    options.keepSolid = false;
    const Levels plain = Dither(picture, options);
    int solid = 0, changedWithoutKeeping = 0;
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
      const auto level = std::find(greys.begin(), greys.end(), picture.pixels[i]) - greys.begin();
      if (level == 4) continue;
      ++solid;
      ASSERT_EQ(kept[i], level) << "pixel " << i % std::size_t(picture.width) << ","
                                << i / std::size_t(picture.width);
      changedWithoutKeeping += plain[i] != level;
    }
    EXPECT_GT(solid, 1000);
    // Without keeping them, diffused errors break into the letters: the fault this fixes.
    if (GetParam().diffusion) {
      EXPECT_GT(changedWithoutKeeping, 0);
    }
    // Solid text passes no error on: the photograph beside it comes out as it does alone.
    Picture right = Flat(picture.width - 64, picture.height, 0);
    for (int y = 0; y < right.height; ++y)
      for (int x = 0; x < right.width; ++x)
        right.At(x, y) = picture.pixels[std::size_t(y * picture.width + 64 + x)];
    options.keepSolid = true;
    const Levels alone = Dither(right, options);
    for (int y = 0; y < right.height; ++y)
      for (int x = 0; x < right.width; ++x)
        ASSERT_EQ(kept[std::size_t(y * picture.width + 64 + x)],
                  alone[std::size_t(y * right.width + x)])
            << x << "," << y;
  }
}

// Two levels, for a one-bit panel: only the darkest and the brightest grey, in every
// dither, flat areas at their mean light between the two; a pixel that is a middle grey's
// colour is not kept, since that grey is not shown.
TEST_P(EveryDither, TwoLevelsAreTheOuterGreysAndKeepTheMean) {
  for (const Greys& greys : {kStockGreys, kPanelGreys}) {
    // One gap, about three times as wide as the four levels' widest: each pixel's error is
    // as much larger, and what the picture's edges lose with it too.
    const double gap = LinearLuminance(greys[3]) - LinearLuminance(greys[0]);
    const double tolerance = std::max(0.01, GetParam().gapShare * gap);
    for (int percent = 10; percent <= 90; percent += 20) {
      const int grey = GreyByteFor(percent / 100.0);
      SCOPED_TRACE(testing::Message() << "grey " << grey << ", panel " << (greys == kPanelGreys));
      TDitherOptions options = Options();
      options.greys = greys;
      options.levels = 2;
      const Levels out = Dither(Flat(256, 256, grey * 0x010101), options);
      EXPECT_TRUE(
          std::all_of(out.begin(), out.end(), [](std::uint8_t l) { return l == 0 || l == 3; }));
      EXPECT_NEAR(MeanLight(out, greys), SrgbToLinear(grey), tolerance);
    }
    TDitherOptions options = Options();
    options.greys = greys;
    options.levels = 2;
    options.keepSolid = true;
    const Levels text = Dither(TextAndPhoto(greys), options);
    EXPECT_TRUE(
        std::all_of(text.begin(), text.end(), [](std::uint8_t l) { return l == 0 || l == 3; }));
  }
}

// Without dithering, two levels split at the midpoint of the outer greys' light: the
// panel's, not the four levels'.
TEST(TwoLevels, ThresholdIsTheMidpointOfTheOuterGreys) {
  for (const Greys& greys : {kStockGreys, kPanelGreys}) {
    const double middle = (LinearLuminance(greys[0]) + LinearLuminance(greys[3])) / 2;
    const int below = GreyByteFor(middle) - 1, above = GreyByteFor(middle) + 1;
    ASSERT_LT(SrgbToLinear(below), middle);
    ASSERT_GT(SrgbToLinear(above), middle);
    TDitherOptions options = Options("none");
    options.greys = greys;
    options.levels = 2;
    EXPECT_EQ(Dither(Flat(8, 2, below * 0x010101), options), Levels(16, 0));
    EXPECT_EQ(Dither(Flat(8, 2, above * 0x010101), options), Levels(16, 3));
    // Four levels take the middle greys there.
    options.levels = 4;
    const Levels four = Dither(Flat(8, 2, below * 0x010101), options);
    EXPECT_TRUE(four[0] == 1 || four[0] == 2) << int{four[0]};
  }
}

TEST_P(EveryDither, SerpentineRowsRunRightToLeftOnOddRows) {
  const Picture photo = Photo(64, 1);
  Picture underBlack = Flat(64, 2, 0x000000);
  std::copy(photo.pixels.begin(), photo.pixels.end(), underBlack.pixels.begin() + 64);
  TDitherOptions options = Options();
  const Levels serpentine = Dither(underBlack, options);
  options.serpentine = false;
  const Levels plain = Dither(underBlack, options);
  if (!GetParam().diffusion) {
    EXPECT_EQ(serpentine, plain);  // no direction to change
    return;
  }
  // Under a black row, which passes on no error, row 1 comes out as the same pixels do as a
  // picture's first row: mirrored when it runs right to left.
  Picture mirrored = photo;
  std::reverse(mirrored.pixels.begin(), mirrored.pixels.end());
  Levels mirroredAlone = Dither(mirrored, options);
  std::reverse(mirroredAlone.begin(), mirroredAlone.end());
  const Levels alone = Dither(photo, options);
  EXPECT_EQ(Levels(serpentine.begin() + 64, serpentine.end()), mirroredAlone);
  EXPECT_EQ(Levels(plain.begin() + 64, plain.end()), alone);
  EXPECT_NE(alone, mirroredAlone);  // else the row would show nothing
}

// A picture's views as ToLevels takes them: colours, and the same picture's greys.
struct Views {
  explicit Views(const Picture& of) : picture(of) {
    for (TColor c : of.pixels) greys.push_back(static_cast<std::uint8_t>(c & 0xFF));
  }
  pz::TPixelView Colour() const {
    return pz::ColorView(picture.pixels.data(), picture.width, picture.height);
  }
  pz::TPixelView Grey() const {
    return {greys.data(), picture.width, picture.height, picture.width, pz::TPixelFormat::kGrey8};
  }
  const Picture& picture;
  std::vector<std::uint8_t> greys;
};

Levels DitherView(const pz::TPixelView& view, const TDitherOptions& options) {
  Levels out(std::size_t(view.width) * std::size_t(view.height), 0xEE);
  const pz::TStatus status = pz::ToLevels(view, options, out.data(), view.width);
  EXPECT_TRUE(status.Ok()) << status.text;
  return out;
}

// The option sets every loop is compiled for.
std::vector<TDitherOptions> Variants(const TDitherOptions& base) {
  std::vector<TDitherOptions> variants(5, base);
  variants[1].serpentine = false;
  variants[2].strength = 0.5f;
  variants[3].greys = kPanelGreys;
  variants[4].keepSolid = true;
  return variants;
}

// The dither's loops are compiled for AVX2 as well, where the processor has it: the levels
// must not move by a single pixel.
TEST_P(EveryDither, GivesTheSameLevelsWithAndWithoutAvx2) {
  // Large enough for a sum rounded otherwise (a fused multiply-add) to move some level.
  Picture photo = Photo(320, 240);
  for (int x = 0; x < 40; ++x) photo.At(x, 30) = 0x535353;  // a line for keepSolid
  const Views views(photo);
  for (const TDitherOptions& options : Variants(Options()))
    for (const pz::TPixelView& view : {views.Colour(), views.Grey()}) {
      SCOPED_TRACE(testing::Message() << "serpentine " << options.serpentine << ", strength "
                                      << options.strength << ", keepSolid " << options.keepSolid
                                      << ", grey " << (view.format == pz::TPixelFormat::kGrey8));
      pz::SetVectorUnits(pz::TVectorUnits::kPlain);
      const Levels plain = DitherView(view, options);
      pz::SetVectorUnits(pz::TVectorUnits::kWidest);
      EXPECT_EQ(DitherView(view, options), plain);
    }
}

// Rows of luminance handed over one at a time, as a reader on another thread does.
class RowsOf : public pz::TLuminanceRows {
 public:
  explicit RowsOf(const pz::TPixelView& view, int lastRow = -1)
      : view_(view), lastRow_(lastRow), row_(std::size_t(view.width)) {}
  const float* Row(std::int32_t y) override {
    EXPECT_EQ(y, next_++) << "rows are taken in order, each once";
    if (y == lastRow_) return nullptr;
    pz::LuminanceRow(view_, y, row_.data());
    return row_.data();
  }

 private:
  pz::TPixelView view_;
  int lastRow_;
  int next_ = 0;
  std::vector<float> row_;
};

TEST_P(EveryDither, RowsOfLuminanceGiveTheLevelsOfThePicture) {
  const Picture photo = Photo(97, 61);
  const Views views(photo);
  for (TDitherOptions options : Variants(Options())) {
    if (options.keepSolid) continue;  // needs the colours; refused below
    for (const pz::TPixelView& view : {views.Colour(), views.Grey()}) {
      Levels out(photo.pixels.size(), 0xEE);
      RowsOf rows(view);
      const pz::TStatus status =
          pz::ToLevels(view.width, view.height, rows, options, out.data(), view.width);
      ASSERT_TRUE(status.Ok()) << status.text;
      EXPECT_EQ(out, DitherView(view, options));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Dithers, EveryDither, testing::ValuesIn(kDithers), [](const auto& p) {
  std::string name = p.param.name;
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
      '_');
  return name;
});

// --- Ordered masks ------------------------------------------------------------------------

// A fixture ToLevels gave with its 8 x 8 Bayer matrix written out, before the matrix was
// made by doubling: the made one must give the same bytes.
TEST(Ordered, Bayer8GivesTheSameBytesAsTheWrittenOutMatrix) {
  Picture picture = Flat(32, 16, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      if (y < 8) {
        picture.At(x, y) = std::min(255, x * 8 + y) * 0x010101;
        continue;
      }
      const int r = x * 255 / 31, g = (r + 40 * y) % 256, b = (255 - r + 17 * y) % 256;
      picture.At(x, y) = r | g << 8 | b << 16;
    }
  const char* const kExpected[] = {
      "00001010111121212222222232323333", "00000001011111111212222223232323",
      "00000010111111212122223232323333", "00000001011111121212122222232333",
      "00001010111121212222222232323333", "00000101011111121212222223232333",
      "00001010111111212122223232323333", "00000001011111121212222222232333",
      "11111111212122223232333321212121", "11111212122222222321111112121212",
      "21222222223232101111112121222222", "22222223200101011111111212222223",
      "32321010101111112121222222323233", "01010101111111121212222223233332",
      "11111121212121222232323333212122", "11111112121222222223211111111212",
  };
  for (const char* name : {"bayer", "bayer:8"}) {
    const Levels out = Dither(picture, Options(name));
    for (int y = 0; y < 16; ++y) {
      std::string row;
      for (int x = 0; x < 32; ++x) row += char('0' + out[std::size_t(y * 32 + x)]);
      EXPECT_EQ(row, kExpected[y]) << name << " row " << y;
    }
  }
  // The overload the window and the command line have always used.
  Levels out(picture.pixels.size());
  ASSERT_TRUE(
      pz::ToLevels(pz::ColorView(picture.pixels.data(), 32, 16), TDither::kBayer, out.data(), 32)
          .Ok());
  EXPECT_EQ(out, Dither(picture, Options("bayer:8")));
}

// The table as it is written in the source, so a changed generator gives one to paste.
std::string MaskSource(const std::vector<std::uint16_t>& mask) {
  std::string out;
  for (std::size_t i = 0; i < mask.size(); ++i)
    out += (i % 16 == 0 ? (i ? ",\n      " : "      ") : ", ") + std::to_string(mask[i]);
  return out + ",\n";
}

TEST(Ordered, BlueNoiseTableIsWhatItsGeneratorMakes) {
  const std::vector<std::uint16_t> made = pz::MakeVoidAndClusterMask(pz::kBlueNoiseSize);
  const std::vector<std::uint16_t> table(pz::BlueNoiseMask().begin(), pz::BlueNoiseMask().end());
  EXPECT_EQ(MaskSource(table), MaskSource(made)) << "the table the generator makes:\n"
                                                 << MaskSource(made);
}

// Each rank once, and every threshold lays its dots evenly: no 8 x 8 window (on the torus)
// strays as far from its share as white noise would.
TEST(Ordered, BlueNoiseMaskSpreadsEveryLevelEvenly) {
  const auto& mask = pz::BlueNoiseMask();
  constexpr int kSize = pz::kBlueNoiseSize;
  std::vector<std::uint16_t> sorted(mask.begin(), mask.end());
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i], i);
  for (const int share : {1, 2, 4}) {  // eighths
    const int below = kSize * kSize * share / 8;
    int worst = 0;
    for (int top = 0; top < kSize; ++top)
      for (int left = 0; left < kSize; ++left) {
        int dots = 0;
        for (int y = top; y < top + 8; ++y)
          for (int x = left; x < left + 8; ++x)
            dots += mask[std::size_t((y % kSize) * kSize + x % kSize)] < below;
        worst = std::max(worst, std::abs(dots - 8 * share));
      }
    // White noise strays by 10 dots or more in some of 4096 windows.
    EXPECT_LE(worst, 4) << share << "/8";
  }
}

TEST(Ordered, GeneratorTakesPowersOfTwoOnly) {
  EXPECT_EQ(pz::MakeVoidAndClusterMask(16).size(), 256u);
  for (int size : {0, 2, 12, 512}) EXPECT_TRUE(pz::MakeVoidAndClusterMask(size).empty()) << size;
}

// --- The panel's greys -------------------------------------------------------------------

TEST(PanelGreys, MoveTheMeanToWhatThePanelShows) {
  const int grey = GreyByteFor(0.4);
  const Picture patch = Flat(128, 128, grey * 0x010101);
  TDitherOptions options;
  const Levels stock = Dither(patch, options);
  options.greys = kPanelGreys;
  const Levels panel = Dither(patch, options);
  // Dithered for the four levels, the panel shows the patch far too dark; dithered for its
  // greys, as it is.
  EXPECT_GT(std::abs(MeanLight(stock, kPanelGreys) - SrgbToLinear(grey)), 0.03);
  EXPECT_NEAR(MeanLight(panel, kPanelGreys), SrgbToLinear(grey), 0.005);
  EXPECT_NE(stock, panel);
  for (std::uint8_t level : panel) ASSERT_LE(level, 3);
}

// --- Names and settings -------------------------------------------------------------------

TEST(DitherNames, ParseEveryNameTheInfosList) {
  struct Case {
    const char* text;
    TDither dither;
    int bayerSize;
  };
  const Case cases[] = {{"floyd-steinberg", TDither::kFloydSteinberg, 5},
                        {"jarvis-judice-ninke", TDither::kJarvisJudiceNinke, 5},
                        {"stucki", TDither::kStucki, 5},
                        {"burkes", TDither::kBurkes, 5},
                        {"sierra", TDither::kSierra, 5},
                        {"sierra-2", TDither::kSierra2, 5},
                        {"sierra-lite", TDither::kSierraLite, 5},
                        {"atkinson", TDither::kAtkinson, 5},
                        {"bayer", TDither::kBayer, 8},
                        {"bayer:2", TDither::kBayer, 2},
                        {"bayer:4", TDither::kBayer, 4},
                        {"bayer:8", TDither::kBayer, 8},
                        {"bayer:16", TDither::kBayer, 16},
                        {"blue-noise", TDither::kBlueNoise, 5},
                        {"none", TDither::kNone, 5}};
  for (const Case& c : cases) {
    TDitherOptions options;
    options.bayerSize = 5;  // untouched unless the name sets it
    ASSERT_TRUE(pz::ParseDither(c.text, options).Ok()) << c.text;
    EXPECT_EQ(options.dither, c.dither) << c.text;
    EXPECT_EQ(options.bayerSize, c.bayerSize) << c.text;
  }
  // Every name the front ends offer parses; only Atkinson and none let the tone drift.
  const auto& infos = pz::DitherInfos();
  ASSERT_EQ(infos.size(), 11u);
  for (const pz::TDitherInfo& info : infos) {
    TDitherOptions options;
    EXPECT_TRUE(pz::ParseDither(info.name, options).Ok()) << info.name;
    EXPECT_GT(std::string(info.help).size(), 20u) << info.name;
    const bool drifts = std::string(info.name) == "atkinson" || std::string(info.name) == "none";
    EXPECT_EQ(info.keepsTone, !drifts) << info.name;
  }
  EXPECT_STREQ(infos.front().name, "floyd-steinberg");  // the default comes first
}

TEST(DitherNames, OthersFailListingTheNames) {
  for (const std::string& text : std::vector<std::string>{
           "", "Floyd-Steinberg", "floyd", "bayer:", "bayer:3", "bayer:32", "bayer:8x", "bayer8",
           "none ", "blue", std::string("\x1b[2Jbayer\n") + std::string(100, 'x')}) {
    TDitherOptions options;
    options.bayerSize = 4;
    const pz::TStatus status = pz::ParseDither(text, options);
    EXPECT_EQ(status.code, pz::TCode::kInvalidArgument) << text;
    EXPECT_EQ(options.dither, TDither::kFloydSteinberg) << text;
    EXPECT_EQ(options.bayerSize, 4) << text;
    for (const char* name : {"floyd-steinberg", "atkinson", "bayer:16", "blue-noise", "none"})
      EXPECT_NE(status.text.find(name), std::string::npos) << status.text;
    // What the user typed comes back printable and short.
    EXPECT_TRUE(std::all_of(status.text.begin(), status.text.end(), [](char c) {
      return c >= ' ' && c <= '~';
    })) << status.text;
    EXPECT_LT(status.text.size(), 300u);
  }
}

TEST(DitherSettings, OutOfRangeAreRefused) {
  const Picture picture = Flat(4, 4, 0x808080);
  const auto refused = [&](const TDitherOptions& options) {
    Levels out(16, 0xEE);
    const pz::TStatus status =
        pz::ToLevels(pz::ColorView(picture.pixels.data(), 4, 4), options, out.data(), 4);
    return status.code == pz::TCode::kInvalidArgument && !status.text.empty() &&
           out == Levels(16, 0xEE);
  };
  for (const float strength : {-0.01f, 1.01f, std::numeric_limits<float>::quiet_NaN()}) {
    TDitherOptions options;
    options.strength = strength;
    EXPECT_TRUE(refused(options)) << strength;
  }
  for (const int size : {0, 1, 3, 32}) {
    TDitherOptions options = Options("bayer");
    options.bayerSize = size;
    EXPECT_TRUE(refused(options)) << size;
  }
  for (const int levels : {0, 1, 3, 5}) {
    TDitherOptions options;
    options.levels = levels;
    EXPECT_TRUE(refused(options)) << levels;
  }
  for (const Greys& greys : {Greys{0x000000, 0xA6A6A6, 0x535353, 0xF9F9F9},
                             Greys{0x000000, 0x535353, 0x535353, 0xF9F9F9},
                             Greys{0x000000, 0x535353, 0xA6A6A6, pz::clInvalid}}) {
    TDitherOptions options;
    options.greys = greys;
    EXPECT_TRUE(refused(options));
  }
}

TEST(DitherSettings, RowsOfLuminanceEndWhenTheSourceEndsAndTakeNoSolidPixels) {
  const Picture photo = Photo(40, 30);
  const pz::TPixelView view = pz::ColorView(photo.pixels.data(), photo.width, photo.height);
  Levels out(photo.pixels.size());
  for (const char* name : {"floyd-steinberg", "bayer", "none"}) {
    RowsOf rows(view, 12);  // no row 12: a reader that failed
    EXPECT_EQ(pz::ToLevels(40, 30, rows, Options(name), out.data(), 40).code, pz::TCode::kCancelled)
        << name;
  }
  TDitherOptions keep;
  keep.keepSolid = true;
  RowsOf rows(view);
  const pz::TStatus status = pz::ToLevels(40, 30, rows, keep, out.data(), 40);
  EXPECT_EQ(status.code, pz::TCode::kInvalidArgument);
  EXPECT_NE(status.text.find("solid"), std::string::npos) << status.text;
}

TEST(DitherSettings, ProgressCanCancelEveryKind) {
  const Picture photo = Photo(64, 64);
  for (const char* name : {"none", "floyd-steinberg", "bayer", "blue-noise"}) {
    std::int64_t seen = 0;
    const pz::TProgress stopAtOnce{[](void* context, std::int64_t units) {
                                     *static_cast<std::int64_t*>(context) += units;
                                     return false;
                                   },
                                   &seen};
    Levels out(photo.pixels.size());
    EXPECT_EQ(pz::ToLevels(pz::ColorView(photo.pixels.data(), 64, 64), Options(name), out.data(),
                           64, stopAtOnce)
                  .code,
              pz::TCode::kCancelled)
        << name;
    EXPECT_EQ(seen, 64) << name;  // one row done
  }
}

// --- The C API ---------------------------------------------------------------------------

TEST(CApi, ReduceTakesEveryDitherNumber) {
  struct Case {
    int number;
    const char* name;
  };
  const Case cases[] = {{PZ_DITHER_NONE, "none"},
                        {PZ_DITHER_FLOYD_STEINBERG, "floyd-steinberg"},
                        {PZ_DITHER_ATKINSON, "atkinson"},
                        {PZ_DITHER_BAYER, "bayer"},
                        {PZ_DITHER_JARVIS_JUDICE_NINKE, "jarvis-judice-ninke"},
                        {PZ_DITHER_STUCKI, "stucki"},
                        {PZ_DITHER_BURKES, "burkes"},
                        {PZ_DITHER_SIERRA, "sierra"},
                        {PZ_DITHER_SIERRA_2, "sierra-2"},
                        {PZ_DITHER_SIERRA_LITE, "sierra-lite"},
                        {PZ_DITHER_BLUE_NOISE, "blue-noise"},
                        {PZ_DITHER_BAYER_2, "bayer:2"},
                        {PZ_DITHER_BAYER_4, "bayer:4"},
                        {PZ_DITHER_BAYER_16, "bayer:16"}};
  const Picture photo = Photo(80, 48);
  // Opaque RGBA rows, as a C program hands them over.
  std::vector<std::uint8_t> rgba;
  for (TColor c : photo.pixels)
    for (int shift : {0, 8, 16, 24})
      rgba.push_back(static_cast<std::uint8_t>(
          shift == 24 ? 0xFFu : (static_cast<std::uint32_t>(c) >> shift) & 0xFFu));
  for (const Case& c : cases) {
    std::uint8_t* indexes = nullptr;
    ASSERT_EQ(pz_reduce(rgba.data(), photo.width, photo.height, std::size_t(photo.width) * 4,
                        c.number, &indexes),
              PZ_OK)
        << c.name;
    const Levels got(indexes, indexes + photo.pixels.size());
    pz_free(indexes);
    EXPECT_EQ(got, Dither(photo, Options(c.name))) << c.name;
  }
  for (const int number : {-1, PZ_DITHER_BAYER_16 + 1}) {
    std::uint8_t* indexes = nullptr;
    EXPECT_EQ(pz_reduce(rgba.data(), photo.width, photo.height, std::size_t(photo.width) * 4,
                        number, &indexes),
              PZ_INVALID_ARGUMENT)
        << number;
    EXPECT_EQ(indexes, nullptr);
  }
}

}  // namespace
