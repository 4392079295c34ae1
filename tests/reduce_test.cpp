// Reduction to the four grey levels, fitting to a screen size, and level-indexed saving.
#include "pictures/reduce.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/census.h"
#include "core/encode.h"
#include "pictures/preview.h"
#include "platform/errors.h"
#include "platform/raw_files.h"
#include "tests/support.h"

namespace {

using platform::TBitmap;
using platform::TColor;
using reduce::Dither;
using reduce::Fit;
using testing_support::Bytes;
using testing_support::ReadFile;
using testing_support::TempDir;

// Written out here rather than taken from the code under test.
double SrgbToLinear(int v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double LinearLuminance(QRgb p) {
  return 0.2126 * SrgbToLinear(qRed(p)) + 0.7152 * SrgbToLinear(qGreen(p)) +
         0.0722 * SrgbToLinear(qBlue(p));
}
const double kLevelLight[4] = {SrgbToLinear(0x00), SrgbToLinear(0x53), SrgbToLinear(0xA6),
                               SrgbToLinear(0xF9)};

int LevelOf(TColor c) {
  for (int i = 0; i < 4; ++i)
    if (c == i * 0x535353) return i;
  return -1;
}

QImage Picture(int width, int height, const std::function<QRgb(int, int)>& colour) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, colour(x, y));
  return image;
}

// --- Nearest level --------------------------------------------------------------------

struct NearestCase {
  const char* name;
  QRgb colour;
  int level;
};

void PrintTo(const NearestCase& c, std::ostream* os) {
  *os << c.name;
}

class NearestLevelTest : public testing::TestWithParam<NearestCase> {};

TEST_P(NearestLevelTest, ComparesLuminanceInLinearLight) {
  const TBitmap out =
      reduce::ToLevels(Picture(3, 2, [&](int, int) { return GetParam().colour; }), Dither::kNone);
  for (TColor c : out.Pixels()) EXPECT_EQ(LevelOf(c), GetParam().level);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, NearestLevelTest,
    testing::Values(
        // 808080 is nearer A6A6A6 by its sRGB value but nearer 535353 in linear light.
        NearestCase{"MidGreyIsDarkInLinearLight", 0xFF808080, 1},
        NearestCase{"ExactLevelZero", 0xFF000000, 0}, NearestCase{"ExactLevelOne", 0xFF535353, 1},
        NearestCase{"ExactLevelTwo", 0xFFA6A6A6, 2}, NearestCase{"ExactLevelThree", 0xFFF9F9F9, 3},
        NearestCase{"White", 0xFFFFFFFF, 3},
        // Rec. 709 weights: green 0.7152, red 0.2126, blue 0.0722 of full light.
        NearestCase{"PureGreen", 0xFF00FF00, 3}, NearestCase{"PureRed", 0xFFFF0000, 1},
        NearestCase{"PureBlue", 0xFF0000FF, 1}, NearestCase{"Yellow", 0xFFFFFF00, 3},
        NearestCase{"DarkBlue", 0xFF000080, 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(NearestLevel, EveryPixelOfAColourGradientGetsTheNearestLevel) {
  const QImage in = Picture(
      256, 8, [](int x, int y) { return qRgb(x, (x * (y + 1)) % 256, (255 - x + 37 * y) % 256); });
  const TBitmap out = reduce::ToLevels(in, Dither::kNone);
  ASSERT_EQ(out.Width(), 256);
  ASSERT_EQ(out.Height(), 8);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 256; ++x) {
      const double light = LinearLuminance(in.pixel(x, y));
      const int level = LevelOf(out.Pixel(x, y));
      ASSERT_GE(level, 0) << x << "," << y;
      for (int other = 0; other < 4; ++other)
        EXPECT_LE(std::abs(light - kLevelLight[level]), std::abs(light - kLevelLight[other]) + 1e-6)
            << "pixel " << x << "," << y;
    }
  }
}

// --- Dithering keeps brightness --------------------------------------------------------

struct DitherCase {
  const char* name;
  Dither dither;
  double tolerance;  // of full light
};

void PrintTo(const DitherCase& c, std::ostream* os) {
  *os << c.name;
}

class DitherTest : public testing::TestWithParam<DitherCase> {};

// Pictures within the levels' range (no brighter than F9F9F9, which no level exceeds).
std::vector<std::pair<std::string, QImage>> DitherInputs() {
  std::mt19937 random(7);
  std::vector<std::pair<std::string, QImage>> inputs;
  for (int grey : {0x10, 0x30, 0x53, 0x70, 0x90, 0xC0, 0xE0, 0xF9})
    inputs.emplace_back("flat " + std::to_string(grey),
                        Picture(64, 64, [&](int, int) { return qRgb(grey, grey, grey); }));
  inputs.emplace_back("gradient", Picture(256, 64, [](int x, int) {
                        const int v = x * 0xF9 / 255;
                        return qRgb(v, v, v);
                      }));
  // Smooth colour waves with noise, as in a photo.
  inputs.emplace_back("photo", Picture(128, 128, [&](int x, int y) {
                        const auto wave = [&](double f, double phase) {
                          const double v = 124 + 100 * std::sin(f * x + phase) * std::cos(f * y);
                          return std::clamp(
                              static_cast<int>(v) + static_cast<int>(random() % 21) - 10, 0, 0xF9);
                        };
                        return qRgb(wave(0.05, 0), wave(0.07, 1), wave(0.03, 2));
                      }));
  return inputs;
}

TEST_P(DitherTest, GivesOnlyLevelsAndKeepsTheBrightnessOfEvery16By16Area) {
  for (const auto& [name, in] : DitherInputs()) {
    SCOPED_TRACE(name);
    const TBitmap out = reduce::ToLevels(in, GetParam().dither);
    ASSERT_EQ(out.Width(), in.width());
    ASSERT_EQ(out.Height(), in.height());
    double worst = 0;
    for (int by = 0; by + 16 <= in.height(); by += 16) {
      for (int bx = 0; bx + 16 <= in.width(); bx += 16) {
        double inLight = 0, outLight = 0;
        for (int y = by; y < by + 16; ++y) {
          for (int x = bx; x < bx + 16; ++x) {
            const int level = LevelOf(out.Pixel(x, y));
            ASSERT_GE(level, 0) << x << "," << y;
            inLight += LinearLuminance(in.pixel(x, y));
            outLight += kLevelLight[level];
          }
        }
        worst = std::max(worst, std::abs(inLight - outLight) / 256);
      }
    }
    EXPECT_LE(worst, GetParam().tolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(Dithers, DitherTest,
                         testing::Values(DitherCase{"FloydSteinberg", Dither::kFloydSteinberg,
                                                    0.02},
                                         // Atkinson drops a quarter of every error by design;
                                         // between the two brightest levels (far apart in
                                         // linear light) that costs up to 5%.
                                         DitherCase{"Atkinson", Dither::kAtkinson, 0.05},
                                         DitherCase{"Bayer", Dither::kBayer, 0.02}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Dither, ExactLevelsStayAsTheyAre) {
  const QImage in = Picture(32, 32, [](int x, int y) {
    const int level = (x / 8 + y / 8) % 4;
    return static_cast<QRgb>(0xFF000000u | static_cast<std::uint32_t>(level * 0x535353));
  });
  for (Dither d : {Dither::kNone, Dither::kFloydSteinberg, Dither::kAtkinson, Dither::kBayer}) {
    const TBitmap out = reduce::ToLevels(in, d);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        ASSERT_EQ(static_cast<QRgb>(out.Pixel(x, y)), in.pixel(x, y) & 0xFFFFFF) << x << "," << y;
  }
}

// --- Transparency ----------------------------------------------------------------------

TEST(Flatten, LaysEachPixelOverTheBackgroundByItsAlpha) {
  QImage in(4, 1, QImage::Format_ARGB32);
  in.setPixel(0, 0, 0x00123456);  // fully transparent: the background
  in.setPixel(1, 0, 0xFF123456);  // opaque: itself
  in.setPixel(2, 0, 0x80FF0000);  // half red over the background
  in.setPixel(3, 0, 0x40000000);  // a quarter of black
  const QImage white = reduce::Flatten(in, Qt::white);
  const QImage blue = reduce::Flatten(in, QColor(0, 0, 255));
  EXPECT_EQ(white.format(), QImage::Format_RGB32);
  EXPECT_EQ(white.pixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(white.pixel(1, 0), 0xFF123456u);
  EXPECT_EQ(white.pixel(2, 0), 0xFFFF7F7Fu);
  EXPECT_EQ(white.pixel(3, 0), 0xFFBFBFBFu);
  EXPECT_EQ(blue.pixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(blue.pixel(2, 0), 0xFF80007Fu);
}

TEST(Flatten, AnOpaquePictureKeepsItsColoursWhateverTheBackground) {
  QImage in(2, 1, QImage::Format_RGB888);
  in.setPixel(0, 0, 0xFF102030);
  in.setPixel(1, 0, 0xFFA0B0C0);
  const QImage out = reduce::Flatten(in, Qt::black);
  EXPECT_EQ(out.format(), QImage::Format_RGB32);
  EXPECT_EQ(out.pixel(0, 0), 0xFF102030u);
  EXPECT_EQ(out.pixel(1, 0), 0xFFA0B0C0u);
}

// --- Fitting to a screen size ----------------------------------------------------------

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kPad = 0xFF202020;

// 40 x 20: a blue band on the left (10 columns), red in the middle, green on the right.
QImage Bands() {
  return Picture(40, 20, [](int x, int) { return x < 10 ? kBlue : x < 30 ? kRed : kGreen; });
}

struct FitCase {
  const char* name;
  QImage in;
  int width;
  int height;
  Fit fit;
  // The colour expected at (x, y), or 0 where scaling blends colours.
  std::function<QRgb(int, int)> expected;
};

void PrintTo(const FitCase& c, std::ostream* os) {
  *os << c.name;
}

class ResizeTest : public testing::TestWithParam<FitCase> {};

TEST_P(ResizeTest, GivesTheScreenSizeWithTheExpectedPaddingAndCrop) {
  const FitCase& c = GetParam();
  const QImage out = reduce::Resize(c.in, c.width, c.height, c.fit, QColor(kPad));
  ASSERT_EQ(out.size(), QSize(c.width, c.height));
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      const QRgb want = c.expected(x, y);
      if (want != 0) {
        EXPECT_EQ(out.pixel(x, y), want) << x << "," << y;
      }
    }
  }
}

const QImage kRedSquare = Picture(10, 10, [](int, int) { return kRed; });

INSTANTIATE_TEST_SUITE_P(
    Fits, ResizeTest,
    testing::Values(
        // 40 x 20 into 20 x 20: scaled to 20 x 10, five rows of padding above and below.
        FitCase{"ContainWidePadsAboveAndBelow", Bands(), 20, 20, Fit::kContain,
                [](int x, int y) {
                  if (y < 5 || y >= 15) return kPad;
                  return x < 4 ? kBlue : (x >= 6 && x < 14) ? kRed : x >= 16 ? kGreen : 0;
                }},
        // A square into 30 x 10: scaled to 10 x 10, padded left and right.
        FitCase{"ContainSquarePadsLeftAndRight", kRedSquare, 30, 10, Fit::kContain,
                [](int x, int) { return x < 10 || x >= 20 ? kPad : kRed; }},
        FitCase{"ContainSameProportionsHasNoPadding", kRedSquare, 25, 25, Fit::kContain,
                [](int, int) { return kRed; }},
        // Cover keeps the middle 20 x 20 of the bands: only red is left.
        FitCase{"CoverCropsTheSides", Bands(), 10, 10, Fit::kCover, [](int, int) { return kRed; }},
        // 40 x 20 into 40 x 80: the middle 10 x 20 columns, scaled up; all red.
        FitCase{"CoverCropsToATallScreen", Bands(), 40, 80, Fit::kCover,
                [](int, int) { return kRed; }},
        FitCase{"StretchKeepsEverything", Bands(), 20, 40, Fit::kStretch,
                [](int x, int) {
                  return x < 4 ? kBlue : (x >= 6 && x < 14) ? kRed : x >= 16 ? kGreen : 0;
                }},
        // A line of one pixel still gets a row of its own.
        FitCase{"ContainNeverScalesToNothing", Picture(1000, 1, [](int, int) { return kRed; }), 10,
                9, Fit::kContain, [](int, int y) { return y == 4 ? kRed : kPad; }}),
    [](const auto& p) { return std::string(p.param.name); });

// --- Level-indexed saving --------------------------------------------------------------

// Save RAW's files of one to four colours, odd and even pixel counts, both layouts:
// decoded, then saved by level, they come back byte for byte.
TEST(SaveLevels, GivesBackWhatSaveRawWroteForAnyNumberOfColours) {
  const std::vector<TColor> colours{0x102030, 0xFFFFFF, 0x0000FF, 0x777777};
  std::mt19937 random(11);
  testing_support::RecordingHost host;
  for (std::size_t count = 1; count <= 4; ++count) {
    for (const auto& [width, height] : {std::pair{5, 3}, std::pair{4, 3}, std::pair{1, 1}}) {
      for (const auto layout : {pz::rlPacked, pz::rlRLE}) {
        SCOPED_TRACE(std::to_string(count) + " colours, " + std::to_string(width) + " x " +
                     std::to_string(height) + (layout == pz::rlRLE ? " rle" : " packed"));
        if (static_cast<std::size_t>(width * height) < count) continue;
        std::vector<TColor> pixels;
        for (int p = 0; p < width * height; ++p)
          pixels.push_back(colours[p < int(count) ? std::size_t(p) : random() % count]);
        const TBitmap picture = testing_support::MakeBitmap(width, pixels);
        pz::TCensus census = platform::CollectColors(picture, host);
        platform::BuildPalette(census.colors);
        TempDir dir;
        platform::SaveRaw(dir.File("a.raw"), picture, census.colors, layout);
        const auto decoded = platform::LoadRaw(dir.File("a.raw"), host);
        ASSERT_TRUE(decoded);
        platform::SaveLevels(dir.File("b.raw"), (*decoded).View(), layout);
        EXPECT_EQ(ReadFile(dir.File("b.raw")), ReadFile(dir.File("a.raw")));
      }
    }
  }
}

TEST(SaveLevels, StoresEachLevelAtItsOwnIndexEvenWhenSomeAreUnused) {
  // Levels 1 and 2 only: the census palette would store them as 0 and 3.
  const TBitmap picture = testing_support::MakeBitmap(3, {0x535353, 0xA6A6A6, 0x535353});
  TempDir dir;
  platform::SaveLevels(dir.File("p.raw"), (picture).View(), pz::rlPacked);
  platform::SaveLevels(dir.File("r.raw"), (picture).View(), pz::rlRLE);
  using testing_support::Le32;
  using testing_support::Raw;
  EXPECT_EQ(ReadFile(dir.File("p.raw")), Raw({Le32(3), Le32(1), {0x21, 0x11}}));
  EXPECT_EQ(ReadFile(dir.File("r.raw")), Raw({Le32(3), Le32(1), Le32(4), {0x05, 0x06, 0x05}}));
}

TEST(SaveLevels, AnotherColourIsRefusedByPositionAndNothingIsWritten) {
  const TBitmap picture =
      testing_support::MakeBitmap(3, {0x000000, 0x535353, 0xF9F9F9, 0xA6A6A6, 0x000000, 0x0A0B0C});
  TempDir dir;
  testing_support::WriteFile(dir.File("out.raw"), {1, 2, 3});
  try {
    platform::SaveLevels(dir.File("out.raw"), (picture).View(), pz::rlRLE);
    FAIL() << "saved";
  } catch (const platform::Exception& e) {
    EXPECT_STREQ(e.what(),
                 "pixel (2, 1) is 0C0B0A, not one of the four greys 000000 535353 A6A6A6 F9F9F9 "
                 "(--reduce maps any colour to them)");
  }
  EXPECT_EQ(ReadFile(dir.File("out.raw")), (Bytes{1, 2, 3}));
}

// --- Previews -------------------------------------------------------------------------

TEST(Preview, SideBySidePutsTheInputLeftAndTheScreenRightOnWhite) {
  const QImage left = Picture(2, 3, [](int, int) { return kRed; });
  const QImage right = Picture(3, 1, [](int, int) { return kBlue; });
  const QImage both = preview::SideBySide(left, right);
  ASSERT_EQ(both.size(), QSize(5, 3));
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      const QRgb want = x < 2 ? kRed : y == 0 ? kBlue : 0xFFFFFFFF;
      EXPECT_EQ(both.pixel(x, y), want) << x << "," << y;
    }
  }
}

TEST(Preview, TheScreenIsTheWrittenFileDecoded) {
  TempDir dir;
  const TBitmap picture = testing_support::MakeBitmap(2, {0x000000, 0xA6A6A6, 0xF9F9F9, 0x535353});
  platform::SaveLevels(dir.File("a.raw"), (picture).View(), pz::rlRLE);
  testing_support::RecordingHost host;
  const QImage screen = preview::Screen(dir.File("a.raw"), host);
  ASSERT_EQ(screen.size(), QSize(2, 2));
  EXPECT_EQ(screen.pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(screen.pixel(1, 0), 0xFFA6A6A6u);
  EXPECT_EQ(screen.pixel(0, 1), 0xFFF9F9F9u);
  EXPECT_EQ(screen.pixel(1, 1), 0xFF535353u);
}

}  // namespace
