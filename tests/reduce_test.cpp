// Reduction to the four grey levels (turning, fitting, tone, dithering), its options by
// name, the C API over it, and level-indexed saving.
#include "core/reduce.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/census.h"
#include "core/encode.h"
#include "pallarizer.h"
#include "pictures/grey_files.h"
#include "pictures/image_files.h"
#include "pictures/preview.h"
#include "platform/errors.h"
#include "platform/raw_files.h"
#include "tests/support.h"

namespace {

using platform::TBitmap;
using platform::TColor;
using pz::TDither;
using pz::TFilter;
using pz::TFit;
using testing_support::Bytes;
using testing_support::BytesOf;
using testing_support::Names;
using testing_support::ReadFile;
using testing_support::TempDir;

// Written out here rather than taken from the code under test.
double SrgbToLinear(double v) {
  // The light of an sRGB byte, from 0 to 1. Bytes up to 10 fall on the straight piece, since 10 /
  // 255 is 0.039 and 11 / 255 is 0.043; the rest take the power curve. For the four levels this
  // gives about 0, 0.0865, 0.3813 and 0.9473, the numbers that the expectations below rest on.
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
int LinearToSrgb(double l) {
  // The Lanczos sums worked out below can overshoot a little past black or full light; clamped
  // first, the result is always a byte from 0 to 255.
  l = std::clamp(l, 0.0, 1.0);
  const double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
  return static_cast<int>(std::lround(c * 255));
}
// Alpha is ignored, so this fits opaque pixels only. The weights add up to 1, so a grey has
// exactly the light of its own byte.
double LinearLuminance(QRgb p) {
  return 0.2126 * SrgbToLinear(qRed(p)) + 0.7152 * SrgbToLinear(qGreen(p)) +
         0.0722 * SrgbToLinear(qBlue(p));
}
// Indexed by level: the light each level sends out, to be compared with LinearLuminance of the
// input.
const double kLevelLight[4] = {SrgbToLinear(0x00), SrgbToLinear(0x53), SrgbToLinear(0xA6),
                               SrgbToLinear(0xF9)};
// The same four greys as opaque ARGB pixels, indexed by level. Pictures painted from this table
// need no rounding, so a test can ask for the exact level back.
constexpr QRgb kLevel[4] = {0xFF000000, 0xFF535353, 0xFFA6A6A6, 0xFFF9F9F9};

// Calls colour once for each pixel, row by row from the left. Callbacks that draw random numbers
// rely on that order: another one, or a second call for a pixel, would change the picture they
// make.
QImage Picture(int width, int height, const std::function<QRgb(int, int)>& colour) {
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, colour(x, y));
  return image;
}

// ARGB32 is blue, green, red, alpha in memory.
pz::TPixelView View(const QImage& image) {
  // The view takes the address of the image's own pixels, so the image must live and stay
  // unchanged while the view is used. Reduced and Greys use it within a single call, during which
  // a temporary picture passed as their argument is still alive.
  return {image.constBits(), image.width(), image.height(),
          static_cast<std::ptrdiff_t>(image.bytesPerLine()), pz::TPixelFormat::kBgra32};
}

// Sets the options in the order given, so a later entry replaces an earlier one of the same name.
// A refused entry fails the test through EXPECT but does not stop it, as ASSERT cannot be used in
// a function that returns a value.
pz::TReduceOptions Options(const std::vector<std::pair<std::string, std::string>>& named) {
  pz::TReduceOptions options;
  for (const auto& [name, value] : named) {
    const pz::TStatus status = pz::SetReduceOption(options, name, value);
    EXPECT_TRUE(status.Ok()) << name << " " << value << ": " << status.text;
  }
  return options;
}

// The reduced picture, one byte a pixel holding the level from 0 to 3. After a failure the test is
// marked as failed and out is returned as the call left it, so callers check sizes before they
// read pixels.
pz::TImage Reduced(const QImage& in, const pz::TReduceOptions& options) {
  pz::TImage out;
  const pz::TStatus status = pz::Reduce(View(in), options, out);
  EXPECT_TRUE(status.Ok()) << status.text;
  return out;
}

// The same road without the last step to levels: the bytes are 8-bit greys from 0 to 255, which
// lets the tests of light and tone measure finer than four steps.
pz::TImage Greys(const QImage& in, const pz::TReduceOptions& options) {
  pz::TImage out;
  const pz::TStatus status = pz::ReduceToGreys(View(in), options, out);
  EXPECT_TRUE(status.Ok()) << status.text;
  return out;
}

// The dither is appended last, so it wins over a dither in the caller's list. Without error
// spreading each output pixel depends on its own grey alone, and levels can be compared one by
// one.
pz::TReduceOptions Undithered(std::vector<std::pair<std::string, std::string>> named = {}) {
  named.emplace_back("dither", "none");
  return Options(named);
}

// Reads the raw byte: a level in a picture from Reduced, a grey in one from Greys.
int At(const pz::TImage& r, int x, int y) {
  return r.view.Row(y)[x];
}
// Only for pictures from Greys. A level from Reduced, read as an sRGB byte of 0 to 3, would come
// out as nearly no light.
double LightAt(const pz::TImage& r, int x, int y) {
  return SrgbToLinear(r.view.Row(y)[x]);
}

// --- Nearest level --------------------------------------------------------------------

struct NearestCase {
  const char* name;
  QRgb colour;
  int level;
};

// GoogleTest finds this by its name and prints the case by it in messages, in place of a dump of
// the struct's bytes.
void PrintTo(const NearestCase& c, std::ostream* os) {
  *os << c.name;
}

class NearestLevelTest : public testing::TestWithParam<NearestCase> {};

TEST_P(NearestLevelTest, ComparesLuminanceInLinearLight) {
  const pz::TImage out =
      Reduced(Picture(3, 2, [&](int, int) { return GetParam().colour; }), Undithered());
  // Six bytes for 3 x 2 pixels: the result is packed, with no padding at the ends of rows, so that
  // walking Bytes() visits pixels only.
  ASSERT_EQ(out.Bytes().size(), 6u);
  for (std::uint8_t level : out.Bytes()) EXPECT_EQ(level, GetParam().level);
}

// Halfway between neighbouring levels lies light of about 0.043, 0.234 and 0.664. Grey 808080 has
// 0.216 and stays at level 1; pure red, 0.2126, does too; pure blue, 0.0722, is past the first
// midpoint; green, 0.7152, is past the last; blue at 80 gives only 0.0722 x 0.216, or 0.016, and
// falls to level 0.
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
  // Red rises along the row, green rises faster in each lower row and wraps round, and blue falls,
  // so the eight rows cover many mixtures of the three weights.
  const QImage in = Picture(
      256, 8, [](int x, int y) { return qRgb(x, (x * (y + 1)) % 256, (255 - x + 37 * y) % 256); });
  // Turned twice over, so that the picture goes through the whole pipeline.
  for (const auto& options : {Undithered(), Undithered({{"rotate", "180"}, {"flip", "h"}})}) {
    const pz::TImage out = Reduced(in, options);
    ASSERT_EQ(out.view.width, 256);
    ASSERT_EQ(out.view.height, 8);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 256; ++x) {
        // A half turn followed by a left-right mirror is a top-bottom mirror, so the output's row
        // y comes from the input's row 7 - y while the columns stay in place.
        const QRgb p = options.rotate ? in.pixel(x, 7 - y) : in.pixel(x, y);
        const double light = LinearLuminance(p);
        const int level = At(out, x, y);
        // Through greys of 8 bits, a colour within half a step (up to 0.0023 of full
        // light) of a midpoint may go either way.
        for (int other = 0; other < 4; ++other)
          EXPECT_LE(std::abs(light - kLevelLight[level]),
                    std::abs(light - kLevelLight[other]) + 5e-3)
              << "pixel " << x << "," << y;
      }
    }
  }
}

// --- Dithering keeps brightness --------------------------------------------------------

struct DitherCase {
  const char* name;
  TDither dither;
  // The largest difference allowed between the mean light of a 16 x 16 area before and after
  // dithering.
  double tolerance;  // of full light
};

void PrintTo(const DitherCase& c, std::ostream* os) {
  *os << c.name;
}

class DitherTest : public testing::TestWithParam<DitherCase> {};

// Pictures within the levels' range (no brighter than F9F9F9, which no level exceeds).
std::vector<std::pair<std::string, QImage>> DitherInputs() {
  // The seed is fixed, so a failure shows up again on the next run. Each call starts the generator
  // afresh, and the three dithers are therefore measured on the same pictures.
  std::mt19937 random(7);
  std::vector<std::pair<std::string, QImage>> inputs;
  // The flat greys lie between the levels and on two of them, 53 and F9. Between levels the
  // brightness can only come from mixing pixels of different levels.
  for (int grey : {0x10, 0x30, 0x53, 0x70, 0x90, 0xC0, 0xE0, 0xF9})
    inputs.emplace_back("flat " + std::to_string(grey),
                        Picture(64, 64, [&](int, int) { return qRgb(grey, grey, grey); }));
  inputs.emplace_back("gradient", Picture(256, 64, [](int x, int) {
                        // Scaled so that the last column, 255, is exactly F9. Anything brighter
                        // could not be matched by any mixture of levels, and the area would come
                        // out too dark whatever the dither did.
                        const int v = x * 0xF9 / 255;
                        return qRgb(v, v, v);
                      }));
  // Smooth colour waves with noise, as in a photo.
  inputs.emplace_back("photo", Picture(128, 128, [&](int x, int y) {
                        const auto wave = [&](double f, double phase) {
                          // The wave runs from 24 to 224 and the noise adds -10 to 10, so the
                          // channels stay between 14 and 234, inside the range the levels can
                          // show.
                          const double v = 124 + 100 * std::sin(f * x + phase) * std::cos(f * y);
                          return std::clamp(
                              static_cast<int>(v) + static_cast<int>(random() % 21) - 10, 0, 0xF9);
                        };
                        return qRgb(wave(0.05, 0), wave(0.07, 1), wave(0.03, 2));
                      }));
  return inputs;
}

TEST_P(DitherTest, GivesOnlyLevelsAndKeepsTheBrightnessOfEvery16By16Area) {
  pz::TReduceOptions options;
  options.dither.dither = GetParam().dither;
  for (const auto& [name, in] : DitherInputs()) {
    SCOPED_TRACE(name);
    const pz::TImage out = Reduced(in, options);
    ASSERT_EQ(out.view.width, in.width());
    ASSERT_EQ(out.view.height, in.height());
    double worst = 0;
    // Only whole areas are measured. All the input sizes are multiples of 16, so nothing is left
    // out.
    for (int by = 0; by + 16 <= in.height(); by += 16) {
      for (int bx = 0; bx + 16 <= in.width(); bx += 16) {
        double inLight = 0, outLight = 0;
        for (int y = by; y < by + 16; ++y) {
          for (int x = bx; x < bx + 16; ++x) {
            const int level = At(out, x, y);
            // This must stop the test before the level is used as an index into the four entries
            // of kLevelLight.
            ASSERT_LE(level, 3) << x << "," << y;
            inLight += LinearLuminance(in.pixel(x, y));
            outLight += kLevelLight[level];
          }
        }
        // The two sums are subtracted before the absolute value is taken: pixels too bright and
        // too dark may cancel within an area, which is just what dithering is for. Divided by the
        // 256 pixels, it is the error of the mean.
        worst = std::max(worst, std::abs(inLight - outLight) / 256);
      }
    }
    EXPECT_LE(worst, GetParam().tolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(Dithers, DitherTest,
                         testing::Values(DitherCase{"FloydSteinberg", TDither::kFloydSteinberg,
                                                    0.02},
                                         // Atkinson drops a quarter of every error by design;
                                         // between the two brightest levels (far apart in
                                         // linear light) that costs up to 5%.
                                         DitherCase{"Atkinson", TDither::kAtkinson, 0.05},
                                         DitherCase{"Bayer", TDither::kBayer, 0.02}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Dither, ExactLevelsStayAsTheyAre) {
  // Squares of 8 x 8 pixels, with neighbours always on different levels. An error wrongly made at
  // one level would be carried over an edge and show up in the next square.
  const QImage in = Picture(32, 32, [](int x, int y) { return kLevel[(x / 8 + y / 8) % 4]; });
  for (TDither d :
       {TDither::kNone, TDither::kFloydSteinberg, TDither::kAtkinson, TDither::kBayer}) {
    pz::TReduceOptions options;
    options.dither.dither = d;
    // Also through the float pipeline (a turn there and back), which must keep them too.
    for (const char* flip : {"none", "v"}) {
      // The options are kept from the first round to the second, so the turn and the mirror are
      // added to the same dither. Together they flip the picture top to bottom.
      if (std::string(flip) == "v") {
        ASSERT_TRUE(pz::SetReduceOption(options, "rotate", "180").Ok());
        ASSERT_TRUE(pz::SetReduceOption(options, "flip", "h").Ok());
      }
      // The input is flipped top to bottom in the second round, which the turn and mirror in the
      // options undo. The output can be compared with the unflipped picture in both rounds.
      const pz::TImage out = Reduced(in.mirrored(false, std::string(flip) == "v"), options);
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
          ASSERT_EQ(kLevel[At(out, x, y)], in.pixel(x, y)) << x << "," << y;
    }
  }
}

// --- Light: compositing and scaling ----------------------------------------------------

TEST(LinearLight, TransparencyIsLaidOverTheBackgroundInLinearLight) {
  struct Case {
    const char* name;
    QRgb pixel;
    const char* background;
    double light;  // expected, of full light
  };
  // The first pixel has a colour under an alpha of 0, which must not show through. The others
  // follow from alpha out of 255: 80 hex is 128, so black over white lets 127 / 255 of the light
  // pass, and 40 hex is 64, which lets 191 / 255 pass.
  const Case cases[] = {
      {"TransparentIsTheBackground", 0x00123456, "0000FF", 0.0722},
      {"OpaqueIsItself", 0xFF535353, "FFFFFF", SrgbToLinear(0x53)},
      // Half black over white lets half the light through: not the 0.21 of mixing sRGB
      // values.
      {"HalfBlackOverWhiteIsHalfTheLight", 0x80000000, "FFFFFF", 127.0 / 255},
      {"QuarterBlackOverWhite", 0x40000000, "white", 191.0 / 255},
      {"HalfWhiteOverBlack", 0x80FFFFFF, "black", 128.0 / 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pz::TImage out = Greys(Picture(2, 2, [&](int, int) { return c.pixel; }),
                                 Options({{"background", c.background}}));
    ASSERT_EQ(out.Bytes().size(), 4u);
    // Rounding to an 8-bit grey shifts the light by up to half a step, about 0.0045 at the bright
    // end, so 0.005 leaves little room for anything but rounding.
    EXPECT_NEAR(LightAt(out, 1, 1), c.light, 0.005);
  }
}

// Alternating 1-pixel lines of black and white, halved: every pixel is half the light.
TEST(LinearLight, FineLinesScaledToHalfKeepHalfTheLight) {
  // Averaging the sRGB bytes 0 and 255 would give a grey of about 128, whose light is 0.216, far
  // outside the tolerance. Only an average taken in linear light reaches 0.5.
  const QImage rows = Picture(64, 64, [](int, int y) { return y % 2 ? 0xFFFFFFFF : 0xFF000000; });
  const QImage columns =
      Picture(64, 64, [](int x, int) { return x % 2 ? 0xFFFFFFFF : 0xFF000000; });
  const QImage checks =
      Picture(64, 64, [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFFF : 0xFF000000; });
  for (const char* filter : {"lanczos", "mitchell", "box"}) {
    for (const auto& [name, in] :
         {std::pair{"rows", rows}, std::pair{"columns", columns}, std::pair{"checks", checks}}) {
      SCOPED_TRACE(std::string(filter) + " " + name);
      const pz::TImage out = Greys(in, Options({{"resize", "32x32"}, {"filter", filter}}));
      ASSERT_EQ(out.view.width, 32);
      // Where the filter reaches past the picture's edge, fewer lines weigh in: the
      // edge pixels only keep near half, the whole picture keeps it.
      double sum = 0;
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
          // The two outermost rows and columns on each side, 0, 1, 30 and 31, get the wider
          // tolerance.
          const bool edge = std::min({x, y, 31 - x, 31 - y}) < 2;
          ASSERT_NEAR(LightAt(out, x, y), 0.5, edge ? 0.1 : 0.05) << x << "," << y;
          sum += LightAt(out, x, y);
        }
      EXPECT_NEAR(sum / (32 * 32), 0.5, 0.01);
    }
  }
}

// The alias a 4:1 reduction leaves of a zone plate (rings ever finer outwards), against a
// Lanczos-3 reduction worked out here: the energy in the output's outer part, where the
// plate is finer than the output can show and anything left is alias. At 16:1 the picture
// is first averaged over areas of 5 x 5 pixels, then filtered: the same holds.
TEST(LinearLight, AZonePlateReducedFourToOneAliasesNoMoreThanLanczos) {
  for (const int factor : {4, 16}) {
    SCOPED_TRACE(factor);
    // 512 pixels become 128 at 4:1, and 1024 become 64 at 16:1, so the smaller output still has
    // enough rings to measure.
    const int kSize = factor == 4 ? 512 : 1024, kOut = kSize / factor;
    const auto size = static_cast<std::size_t>(kSize), out = static_cast<std::size_t>(kOut);
    std::vector<double> plate(size * size);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        // Measured from the middle of the pixel to the middle of the picture, so the plate is
        // symmetric and no pixel lies exactly at the centre.
        const double dx = x + 0.5 - kSize / 2.0, dy = y + 0.5 - kSize / 2.0;
        // Local frequency r / kSize cycles a pixel: the source's Nyquist at the edge.
        plate[static_cast<std::size_t>(y * kSize + x)] =
            0.5 + 0.5 * std::cos(std::numbers::pi * (dx * dx + dy * dy) / kSize);
      }
    QImage in(kSize, kSize, QImage::Format_ARGB32);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        // The plate is defined in light and stored as sRGB bytes, so that the reduction under test
        // sees sine waves again once it has turned them back into light.
        const int v = LinearToSrgb(plate[static_cast<std::size_t>(y * kSize + x)]);
        in.setPixel(x, y, qRgb(v, v, v));
      }
    // The reference: separable Lanczos-3, widened factor times, on the same 8-bit input.
    const auto lanczos = [](double x) {
      // The value at 0 is the limit, 1; the formula itself would divide 0 by 0 there.
      const auto sinc = [](double t) {
        return t == 0 ? 1 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
      };
      return std::abs(x) < 3 ? sinc(x) * sinc(x / 3) : 0;
    };
    // Across holds the picture after the horizontal pass, kOut wide but still kSize high, hence
    // out * size. Source is read back from the 8-bit picture, so both reductions start from the
    // same rounded values.
    std::vector<double> source(size * size), across(out * size), reference(out * out);
    for (std::size_t i = 0; i < source.size(); ++i)
      source[i] =
          SrgbToLinear(qRed(in.pixel(static_cast<int>(i % size), static_cast<int>(i / size))));
    // Reduces a single line. get reads input j and put stores output o, which lets the same code
    // run along rows and then down columns.
    const auto reduce = [&](auto get, auto put) {
      for (int o = 0; o < kOut; ++o) {
        // The centre of output pixel o, measured in input pixels. At 4:1 pixel 0 is centred on 2
        // and the loop runs from -11 to 15, one more than the filter's reach of 12 on each side;
        // the extra terms have weight 0.
        const double centre = (o + 0.5) * factor;
        double sum = 0, weights = 0;
        for (int j = static_cast<int>(centre) - 3 * factor - 1;
             j <= static_cast<int>(centre) + 3 * factor + 1; ++j) {
          const double w = lanczos((j + 0.5 - centre) / factor);
          // Beyond the picture's edge the outermost pixel is repeated. Dividing by the sum of the
          // weights then keeps a flat area at its own value, although the sampled weights do not
          // add up to exactly factor.
          sum += w * get(std::clamp(j, 0, kSize - 1));
          weights += w;
        }
        put(o, sum / weights);
      }
    };
    for (int y = 0; y < kSize; ++y)
      reduce([&](int j) { return source[static_cast<std::size_t>(y * kSize + j)]; },
             [&](int o, double v) { across[static_cast<std::size_t>(y * kOut + o)] = v; });
    // The second pass runs down the columns of across. Its result is rounded to an 8-bit grey and
    // back, as the output under test is, so that rounding weighs on both sides alike.
    for (int x = 0; x < kOut; ++x)
      reduce([&](int j) { return across[static_cast<std::size_t>(j * kOut + x)]; },
             [&](int o, double v) {
               reference[static_cast<std::size_t>(o * kOut + x)] =
                   SrgbToLinear(LinearToSrgb(v) * 1.0);
             });
    const std::string panel = std::to_string(kOut) + "x" + std::to_string(kOut);
    const pz::TImage reduced = Greys(in, Options({{"resize", panel}}));
    ASSERT_EQ(reduced.view.width, kOut);
    // Where the plate's frequency is beyond the output's Nyquist (1 / (2 factor) cycles a
    // source pixel) with a margin for the filter's slope, inside the circle the plate is
    // drawn in.
    const auto aliasEnergy = [&](const std::function<double(int, int)>& light) {
      double energy = 0;
      for (int y = 0; y < kOut; ++y)
        for (int x = 0; x < kOut; ++x) {
          const double r =
              std::hypot((x + 0.5 - kOut / 2.0) * factor, (y + 0.5 - kOut / 2.0) * factor);
          // r is in input pixels, and r / kSize is the plate's frequency there. The output can
          // show up to 0.5 / factor; counting starts at 0.64 / factor. At 4:1 that is the ring
          // from about 82 to 248 pixels, at 16:1 from about 41 to 504.
          if (r / kSize < 0.64 / factor || r > kSize / 2.0 - 8) continue;
          energy += std::pow(light(x, y) - 0.5, 2);
        }
      return energy;
    };
    const double ours = aliasEnergy([&](int x, int y) { return LightAt(reduced, x, y); });
    const double theirs = aliasEnergy(
        [&](int x, int y) { return reference[static_cast<std::size_t>(y * kOut + x)]; });
    EXPECT_LE(ours, 1.5 * theirs) << "ours " << ours << ", Lanczos " << theirs;
    // And a box (area average) leaves clearly more: the measure sees alias at all.
    const pz::TImage box = Greys(in, Options({{"resize", panel}, {"filter", "box"}}));
    // A box must leave more than twice the alias of Lanczos, and the result above at most 1.5
    // times, so the two limits cannot both be met by a reduction that merely averages areas.
    EXPECT_GT(aliasEnergy([&](int x, int y) { return LightAt(box, x, y); }), 2 * theirs);
  }
}

TEST(Scaling, NearestMakesEachPixelOfAnIconASharpSquare) {
  std::mt19937 random(3);
  std::vector<int> icon(16 * 16);
  for (int& level : icon) level = static_cast<int>(random() % 4);
  const QImage in = Picture(
      16, 16, [&](int x, int y) { return kLevel[icon[static_cast<std::size_t>(y * 16 + x)]]; });
  // The default dither: an exact upscale has no error to spread.
  const pz::TImage out = Reduced(in, Options({{"resize", "64x64"}, {"filter", "nearest"}}));
  ASSERT_EQ(out.view.width, 64);
  // Whole-number division maps each 4 x 4 square to its icon pixel: (7, 9) belongs to column 1 of
  // row 2, entry 33 of the icon.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_EQ(At(out, x, y), icon[static_cast<std::size_t>(y / 4 * 16 + x / 4)]) << x << "," << y;
}

// --- Fitting to a panel's size ---------------------------------------------------------

struct FitCase {
  const char* name;
  QImage in;
  const char* size;
  const char* fit;
  // The level expected at (x, y), or -1 where scaling blends colours.
  std::function<int(int, int)> expected;
};

void PrintTo(const FitCase& c, std::ostream* os) {
  *os << c.name;
}

class FitTest : public testing::TestWithParam<FitCase> {};

// The background is level 0; the picture's colours are levels 1 to 3.
TEST_P(FitTest, GivesThePanelSizeWithTheExpectedPaddingAndCrop) {
  const FitCase& c = GetParam();
  for (const char* filter : {"nearest", "lanczos"}) {
    SCOPED_TRACE(filter);
    const pz::TImage out = Reduced(
        c.in,
        Undithered(
            {{"resize", c.size}, {"fit", c.fit}, {"filter", filter}, {"background", "000000"}}));
    for (int y = 0; y < out.view.height; ++y)
      for (int x = 0; x < out.view.width; ++x) {
        // Padding, level 0, is always compared, even next to the picture: nothing may bleed into
        // it. Only the left and right neighbours excuse a pixel, so with Lanczos the picture's
        // rows beside the padding above and below must be exact as well.
        const int want = c.expected(x, y);
        // Lanczos blends a few pixels either side of an edge between colours.
        const bool nearEdge = std::string(filter) == "lanczos" && want > 0 &&
                              (c.expected(std::max(0, x - 2), y) != want ||
                               c.expected(std::min(out.view.width - 1, x + 2), y) != want);
        if (want >= 0 && !nearEdge) {
          EXPECT_EQ(At(out, x, y), want) << x << "," << y;
        }
      }
  }
}

// 40 x 20: level 1 on the left (10 columns), level 2 in the middle, level 3 on the right.
QImage Bands() {
  // Each band is a whole level, and the middle one is 20 columns wide, as wide as the picture is
  // high. A centred square crop therefore holds level 2 and nothing else.
  return Picture(40, 20, [](int x, int) { return kLevel[x < 10 ? 1 : x < 30 ? 2 : 3]; });
}
const QImage kSquare = Picture(10, 10, [](int, int) { return kLevel[2]; });

// Scaling by 1/2 moves the bands' edges from columns 10 and 30 to 5 and 15. The line of 1000 x 1
// pixels would shrink to a hundredth of a row; it gets one row, and with 9 - 1 rows of padding
// split evenly that is row 4.
INSTANTIATE_TEST_SUITE_P(
    Fits, FitTest,
    testing::Values(
        // 40 x 20 into 20 x 20: scaled to 20 x 10, five rows of padding above and below.
        FitCase{"ContainWidePadsAboveAndBelow", Bands(), "20x20", "contain",
                [](int x, int y) {
                  if (y < 5 || y >= 15) return 0;
                  return x < 5 ? 1 : x < 15 ? 2 : 3;
                }},
        // A square into 30 x 10: scaled to 10 x 10, padded left and right.
        FitCase{"ContainSquarePadsLeftAndRight", kSquare, "30x10", "contain",
                [](int x, int) { return x < 10 || x >= 20 ? 0 : 2; }},
        FitCase{"ContainSameProportionsHasNoPadding", kSquare, "25x25", "contain",
                [](int, int) { return 2; }},
        // Cover keeps the middle 20 x 20 of the bands: only the middle band is left.
        FitCase{"CoverCropsTheSides", Bands(), "10x10", "cover", [](int, int) { return 2; }},
        // 40 x 20 into 40 x 80: the middle 10 x 20 columns, scaled up.
        FitCase{"CoverCropsToATallScreen", Bands(), "40x80", "cover", [](int, int) { return 2; }},
        FitCase{"StretchKeepsEverything", Bands(), "20x40", "stretch",
                [](int x, int) { return x < 5    ? 1
                                        : x < 15 ? 2
                                                 : 3; }},
        // A line of one pixel still gets a row of its own.
        FitCase{"ContainNeverScalesToNothing", Picture(1000, 1, [](int, int) { return kLevel[3]; }),
                "10x9", "contain", [](int, int y) { return y == 4 ? 3 : 0; }}),
    [](const auto& p) { return std::string(p.param.name); });

// --- Where a cover crop lies, whole-factor scaling, the cuts without a dither --------------

// Level (x / 10 + y / 5) % 4: every 10 x 10 window of a 30 x 10 picture (or of its
// transpose) is a different picture.
int WindowLevel(int x, int y) {
  // The upper and lower halves tell the windows apart: starting at column 0 they are levels 0 and
  // 1, at column 10 levels 1 and 2, at column 20 levels 2 and 3. A crop off by a few columns would
  // show an edge inside it.
  return (x / 10 + y / 5) % 4;
}

TEST(Anchor, EachCoverCropKeepsThePartItNames) {
  struct Case {
    const char* anchor;
    int wideLeft;  // the first column a 30 x 10 picture keeps
    int tallTop;   // the first row a 10 x 30 picture keeps
  };
  const Case cases[] = {{"centre", 10, 10},     {"top-left", 0, 0}, {"top", 10, 0},
                        {"top-right", 20, 0},   {"left", 0, 10},    {"right", 20, 10},
                        {"bottom-left", 0, 20}, {"bottom", 10, 20}, {"bottom-right", 20, 20}};
  const QImage wide = Picture(30, 10, [](int x, int y) { return kLevel[WindowLevel(x, y)]; });
  // The arguments are swapped, so this is the wide picture with rows and columns exchanged, and
  // one table of anchors serves both directions.
  const QImage tall = Picture(10, 30, [](int x, int y) { return kLevel[WindowLevel(y, x)]; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.anchor);
    // A 10 x 10 crop fills the 10 x 10 panel without scaling, so each output pixel is an input
    // pixel and its place in the picture can be checked exactly.
    const pz::TReduceOptions options = Undithered(
        {{"resize", "10x10"}, {"fit", "cover"}, {"anchor", c.anchor}, {"filter", "nearest"}});
    const pz::TImage fromWide = Reduced(wide, options);
    const pz::TImage fromTall = Reduced(tall, options);
    ASSERT_EQ(fromWide.view.width, 10);
    ASSERT_EQ(fromTall.view.height, 10);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        ASSERT_EQ(At(fromWide, x, y), WindowLevel(c.wideLeft + x, y)) << x << "," << y;
        ASSERT_EQ(At(fromTall, x, y), WindowLevel(c.tallTop + y, x)) << x << "," << y;
      }
  }
  // Lanczos over a picture of any greys: the default is the middle, byte for byte.
  std::mt19937 random(5);
  const QImage noise = Picture(97, 41, [&](int, int) { return qRgb(random() % 256, 0, 0); });
  // Copies width x height bytes from the start of the pixels, which takes the rows to lie one
  // after another without padding.
  const auto PixelsOf = [](const pz::TImage& image) {
    return std::vector<std::uint8_t>(
        image.Pixels(),
        image.Pixels() + static_cast<std::ptrdiff_t>(image.view.width) * image.view.height);
  };
  EXPECT_EQ(PixelsOf(Reduced(noise, Options({{"resize", "20x20"}, {"fit", "cover"}}))),
            PixelsOf(Reduced(
                noise, Options({{"resize", "20x20"}, {"fit", "cover"}, {"anchor", "centre"}}))));
}

TEST(Anchor, AttentionKeepsTheDetailedPartAndTheMiddleOfAFlatPicture) {
  struct Case {
    const char* name;
    // From from up to but not including to. The widths, 6, 7 and 7, are below the crop's 10, so
    // the whole checkerboard can fit.
    int from, to;  // the columns (rows of the tall picture) of a fine checkerboard
  };
  const Case cases[] = {
      {"near the left edge", 2, 8}, {"right of the middle", 24, 31}, {"at the right edge", 33, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Middle grey, the checkerboard of black and white in [from, to).
    const auto level = [&](int along, int other) {
      // The remainder, 0 or 1, times 3 gives level 0 or 3, while the rest of the picture is level
      // 2. Any other level than 2 in the crop therefore belongs to the checkerboard.
      return along >= c.from && along < c.to ? kLevel[(along + other) % 2 * 3] : kLevel[2];
    };
    const QImage wide = Picture(40, 10, [&](int x, int y) { return level(x, y); });
    const QImage tall = Picture(10, 40, [&](int x, int y) { return level(y, x); });
    const pz::TReduceOptions options = Undithered(
        {{"resize", "10x10"}, {"fit", "cover"}, {"anchor", "attention"}, {"filter", "nearest"}});
    const pz::TImage fromWide = Reduced(wide, options);
    const pz::TImage fromTall = Reduced(tall, options);
    // Every column (row) of the checkerboard is in the crop.
    int wideColumns = 0, tallRows = 0;
    for (int i = 0; i < 10; ++i) {
      bool column = false, row = false;
      for (int j = 0; j < 10; ++j) {
        column = column || At(fromWide, i, j) != 2;
        row = row || At(fromTall, j, i) != 2;
      }
      // A column counts once however many of its pixels differ from level 2. Nothing is scaled
      // here, so the count reaches to - from only if no column of the checkerboard was cut off.
      wideColumns += column;
      tallRows += row;
    }
    EXPECT_EQ(wideColumns, c.to - c.from);
    EXPECT_EQ(tallRows, c.to - c.from);
  }
  // Large and reduced a great deal: the detail found on the panel's scale, and kept.
  const QImage photo = Picture(800, 200, [](int x, int y) {
    // To fill 25 x 25 the crop is 200 pixels wide, reduced 8:1, and a square of the checkerboard
    // becomes the size of one panel pixel. The middle crop covers columns 300 to 499, which are
    // all level 1; the detail starts only at 600.
    return x >= 600 && x < 760 ? kLevel[(x / 8 + y / 8) % 2 * 3] : kLevel[1];
  });
  const pz::TImage kept = Reduced(
      photo,
      Undithered(
          {{"resize", "25x25"}, {"fit", "cover"}, {"anchor", "attention"}, {"filter", "box"}}));
  const pz::TImage middle = Reduced(photo, Undithered({{"resize", "25x25"}, {"fit", "cover"}}));
  std::set<int> keptLevels, middleLevels;
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 25; ++x) {
      keptLevels.insert(At(kept, x, y));
      middleLevels.insert(At(middle, x, y));
    }
  EXPECT_TRUE(keptLevels.contains(0) && keptLevels.contains(3));
  EXPECT_EQ(middleLevels, std::set<int>{1});
  // Nothing to choose between: the middle, as kCentre has it.
  const QImage flat = Picture(40, 10, [](int, int) { return kLevel[2]; });
  // The second picture has stripes of the same kind everywhere: plenty of detail, but no crop with
  // more of it than another, so the middle must win there too.
  for (const QImage& in : {flat, Picture(40, 10, [](int x, int) { return kLevel[x % 2 * 3]; })}) {
    const pz::TImage a =
        Reduced(in, Options({{"resize", "10x10"}, {"fit", "cover"}, {"anchor", "attention"}}));
    const pz::TImage b = Reduced(in, Options({{"resize", "10x10"}, {"fit", "cover"}}));
    EXPECT_EQ(std::vector<std::uint8_t>(a.Pixels(), a.Pixels() + 100),
              std::vector<std::uint8_t>(b.Pixels(), b.Pixels() + 100));
  }
}

TEST(IntegerScale, TheLargestWholeFactorGivesWholePixelBlocksCentredOnTheBackground) {
  std::mt19937 random(7);
  std::vector<int> icon(3 * 2);
  // Levels 1 to 3 only, which leaves level 0 to the background: a block in the wrong place cannot
  // pass for padding.
  for (int& level : icon) level = 1 + static_cast<int>(random() % 3);
  const auto IconLevel = [&](int x, int y) { return icon[static_cast<std::size_t>(y * 3 + x)]; };
  const QImage in = Picture(3, 2, [&](int x, int y) { return kLevel[IconLevel(x, y)]; });
  struct Case {
    const char* size;
    // The margins are half the space left, rounded down. At 20 x 7 the factor 3 makes 9 x 6
    // pixels: (20 - 9) / 2 gives 5 columns on the left, and (7 - 6) / 2 gives 0 rows above. At 7 x
    // 100 the factor is 2 and (100 - 4) / 2 gives 48 rows.
    int factor, left, top;
  };
  // 10 x 10: 3 across and 5 down fit, 3 is taken; 20 x 7: 6 across, 3 down.
  for (const Case& c : {Case{"10x10", 3, 0, 2}, Case{"20x7", 3, 5, 0}, Case{"3x2", 1, 0, 0},
                        Case{"7x100", 2, 0, 48}}) {
    SCOPED_TRACE(c.size);
    const pz::TImage out = Reduced(in, Undithered({{"resize", c.size},
                                                   {"integer-scale", ""},
                                                   {"filter", "nearest"},
                                                   {"background", "000000"}}));
    for (int y = 0; y < out.view.height; ++y)
      for (int x = 0; x < out.view.width; ++x) {
        const int ix = x - c.left, iy = y - c.top;
        // Tested before the division: -1 / 3 is 0 in C++, so a pixel just left of the picture
        // would otherwise be taken for its first column.
        const bool inside = ix >= 0 && iy >= 0 && ix < 3 * c.factor && iy < 2 * c.factor;
        ASSERT_EQ(At(out, x, y), inside ? IconLevel(ix / c.factor, iy / c.factor) : 0)
            << x << "," << y;
      }
  }
  // A picture larger than the panel: each pixel of the panel is one of a 3 x 3 block.
  const QImage big = Picture(9, 6, [&](int x, int y) { return kLevel[IconLevel(x / 3, y / 3)]; });
  // 9 x 6 does not fit 4 x 4 at half size either, so it is divided by 3 to 3 x 2. One column is
  // left over, which goes to the right, and one row of background lies above and one below, hence
  // y - 1 in the check.
  const pz::TImage out = Reduced(big, Undithered({{"resize", "4x4"},
                                                  {"integer-scale", ""},
                                                  {"filter", "nearest"},
                                                  {"background", "000000"}}));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      ASSERT_EQ(At(out, x, y), x < 3 && y >= 1 && y < 3 ? IconLevel(x, y - 1) : 0) << x << "," << y;
}

TEST(Thresholds, WithoutADitherEachGreyTakesTheLevelOfTheCutsBelowIt) {
  const QImage ramp = Picture(256, 1, [](int x, int) { return qRgb(x, x, x); });
  struct Case {
    const char* cuts;
    // On a picture of a single row a half turn and a left-right mirror cancel out, so the same
    // check by column holds after the longer way round.
    std::vector<std::pair<std::string, std::string>> more;  // through the whole pipeline
  };
  for (const Case& c : {Case{"10,100,200", {}}, Case{"0,1,255", {}},
                        Case{"10,100,200", {{"rotate", "180"}, {"flip", "h"}}}}) {
    SCOPED_TRACE(c.cuts);
    auto named = c.more;
    named.emplace_back("thresholds", c.cuts);
    const pz::TImage out = Reduced(ramp, Undithered(named));
    int t[3];
    ASSERT_EQ(std::sscanf(c.cuts, "%d,%d,%d", &t[0], &t[1], &t[2]), 3);
    // A grey equal to a cut already belongs above it. With 10,100,200 grey 9 is level 0, 10 is
    // level 1, 100 is level 2 and 200 is level 3; with 0,1,255 no grey is left at level 0.
    for (int g = 0; g < 256; ++g)
      ASSERT_EQ(At(out, g, 0), int(g >= t[0]) + int(g >= t[1]) + int(g >= t[2])) << g;
  }
  // Cuts belong to no dither but none, and to four levels.
  struct Refused {
    std::vector<std::pair<std::string, std::string>> named;
    const char* text;
  };
  for (const Refused& r :
       {Refused{{{"thresholds", "1,2,3"}}, "--thresholds goes with --dither none"},
        Refused{{{"dither", "bayer"}, {"thresholds", "1,2,3"}},
                "--thresholds goes with --dither none"},
        Refused{{{"dither", "none"}, {"levels", "2"}, {"thresholds", "1,2,3"}},
                "--thresholds cuts between four levels, not two"},
        Refused{{{"resize", "5x5"}, {"anchor", "top"}}, "--anchor goes with --fit cover"},
        Refused{{{"resize", "5x5"}, {"fit", "cover"}, {"anchor", "top"}, {"integer-scale", ""}},
                "--anchor goes with --fit cover"}}) {
    // Each of these options is accepted on its own when it is set; only the combination is
    // refused. Reduce and CheckReduceRanges must say so in the same words, so that a caller can
    // check before there is a picture.
    pz::TImage out;
    const pz::TStatus status = pz::Reduce(View(ramp), Options(r.named), out);
    EXPECT_EQ(status.code, pz::TCode::kInvalidArgument);
    EXPECT_EQ(status.text, r.text);
    EXPECT_EQ(pz::CheckReduceRanges(Options(r.named)).text, r.text);
  }
}

// What a progress bar is told to expect is what the reduction reports, whatever it does.
TEST(ReduceProgress, TheUnitsReportedAddUpToThoseExpected) {
  const QImage in = Picture(300, 200, [](int x, int y) { return qRgb(x % 256, y % 256, 7); });
  const std::vector<std::vector<std::pair<std::string, std::string>>> cases = {
      {},
      {{"resize", "40x30"}},
      {{"resize", "400x100"}, {"fit", "cover"}},
      {{"resize", "40x30"}, {"rotate", "90"}, {"gamma", "2"}, {"sharpen", "1,3"}},
      {{"resize", "1000x1000"}, {"integer-scale", ""}, {"filter", "nearest"}},
      {{"resize", "50x50"}, {"fit", "stretch"}, {"invert", ""}}};
  for (const auto& named : cases) {
    SCOPED_TRACE(testing::PrintToString(named));
    const pz::TReduceOptions options = Options(named);
    std::int64_t reported = 0;
    // The callback gets the address of reported as its first argument, since a lambda used as a
    // plain function cannot capture it. It returns true to go on; false would cancel the
    // reduction.
    const pz::TProgress progress{[](void* sum, std::int64_t units) {
                                   *static_cast<std::int64_t*>(sum) += units;
                                   return true;
                                 },
                                 &reported};
    pz::TImage out;
    ASSERT_TRUE(pz::Reduce(View(in), options, out, progress).Ok());
    // Worked out from the options and the input's size alone, so a progress bar can have its full
    // length before any work starts. The reports may fall short of it by up to 5%, but never pass
    // it.
    const std::int64_t expected = pz::ReduceUnits(options, in.width(), in.height());
    // Reported in batches: all but the last few rows' worth.
    EXPECT_LE(reported, expected);
    EXPECT_GE(reported, expected * 95 / 100);
  }
}

// --- Panel operations: turns, mirrors, inversion ---------------------------------------

TEST(PanelOperations, TurnMirrorAndInvertAsDrawnByHand) {
  // 3 x 2:  0 1 2
  //         3 0 1
  const QImage in = Picture(3, 2, [](int x, int y) { return kLevel[y == 0 ? x : (3 + x) % 4]; });
  struct Case {
    std::vector<std::pair<std::string, std::string>> options;
    int width;
    std::vector<int> levels;
  };
  // The levels are listed row by row. Turned clockwise by 90, the left column read upwards, 3 0,
  // becomes the top row. Inverting makes level n into 3 - n. In the last case the second entry
  // replaces the first, so nothing is inverted.
  const Case cases[] = {
      {{}, 3, {0, 1, 2, 3, 0, 1}},
      {{{"rotate", "90"}}, 2, {3, 0, 0, 1, 1, 2}},
      {{{"rotate", "180"}}, 3, {1, 0, 3, 2, 1, 0}},
      {{{"rotate", "270"}}, 2, {2, 1, 1, 0, 0, 3}},
      {{{"flip", "h"}}, 3, {2, 1, 0, 1, 0, 3}},
      {{{"flip", "v"}}, 3, {3, 0, 1, 0, 1, 2}},
      // The turn comes first, the mirror after it.
      {{{"rotate", "90"}, {"flip", "h"}}, 2, {0, 3, 1, 0, 2, 1}},
      {{{"invert", ""}}, 3, {3, 2, 1, 0, 3, 2}},
      {{{"invert", "true"}, {"rotate", "180"}}, 3, {2, 3, 0, 1, 2, 3}},
      {{{"invert", "true"}, {"invert", "false"}}, 3, {0, 1, 2, 3, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    const pz::TImage out = Reduced(in, Undithered(c.options));
    EXPECT_EQ(out.view.width, c.width);
    EXPECT_EQ(std::vector<int>(out.Bytes().begin(), out.Bytes().end()), c.levels);
  }
}

TEST(PanelOperations, InvertingAMiddleGreyKeepsItsShareBetweenTheMirroredLevels) {
  // A quarter of the way from level 0 to level 1 in light becomes a quarter of the way
  // from level 3 to level 2; dithered, the area keeps that light.
  const double light = kLevelLight[0] + (kLevelLight[1] - kLevelLight[0]) / 4;
  // Rounding to a byte gives 40, whose share of the way is about 0.245 rather than 0.25. The
  // expected light is therefore worked out again from v: 0.947 - 0.566 x 0.245, or about 0.808.
  const int v = LinearToSrgb(light);
  const QImage in = Picture(64, 64, [&](int, int) { return qRgb(v, v, v); });
  const pz::TImage out = Reduced(in, Options({{"invert", ""}}));
  double sum = 0;
  for (std::uint8_t level : out.Bytes()) sum += kLevelLight[level];
  const double expected = kLevelLight[3] - (kLevelLight[3] - kLevelLight[2]) *
                                               (SrgbToLinear(v) - kLevelLight[0]) /
                                               (kLevelLight[1] - kLevelLight[0]);
  EXPECT_NEAR(sum / 4096, expected, 0.01);
}

// --- Tone -------------------------------------------------------------------------------

QImage GreyRamp() {
  // Column x holds grey x, so byte x of the first output row is what the pipeline made of that
  // grey.
  return Picture(256, 4, [](int x, int) { return qRgb(x, x, x); });
}

TEST(Tone, TheDefaultsChangeNothing) {
  const QImage in = GreyRamp();
  const std::vector<std::pair<std::string, std::string>> defaults = {
      {"gamma", "1"},      {"brightness", "0"}, {"contrast", "0"},
      {"sharpen", "0"},    {"rotate", "0"},     {"flip", "none"},
      {"resize", "256x4"}, {"invert", "false"}, {"auto-levels", "false"}};
  for (const auto& option : defaults) {
    SCOPED_TRACE(option.first);
    // A turn there and back makes the picture go through every step.
    const pz::TImage out = Greys(in.mirrored(true, true), Options({option, {"rotate", "180"}}));
    ASSERT_EQ(out.Bytes().size(), 256u * 4);
    for (int x = 0; x < 256; ++x) ASSERT_EQ(out.Bytes()[static_cast<std::size_t>(x)], x);
  }
}

TEST(Tone, EachControlMovesTheGreysItsWay) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> options;
    std::function<bool(int in, int out)> holds;  // for every grey of the ramp
  };
  // Gamma may leave greys near the ends where they are, as 8 bits cannot show so small a change;
  // those need only not move the wrong way. A brightness of 0.2 adds 0.2 x 255, or 51. A contrast
  // of 0.5 takes grey 100 to 3 x (100 - 128) + 128, which is 44.
  const Case cases[] = {
      {{{"gamma", "2"}}, [](int i, int o) { return i == 0 || i > 250 ? o >= i : o > i; }},
      {{{"gamma", "0.5"}}, [](int i, int o) { return i == 255 || i < 5 ? o <= i : o < i; }},
      {{{"brightness", "0.2"}},
       [](int i, int o) { return std::abs(o - std::min(255, i + 51)) <= 1; }},
      {{{"brightness", "-1"}}, [](int, int o) { return o == 0; }},
      {{{"contrast", "0.5"}},  // three times as steep around the middle
       [](int i, int o) { return std::abs(o - std::clamp(3 * (i - 128) + 128, 0, 255)) <= 2; }},
      {{{"contrast", "-1"}}, [](int, int o) { return std::abs(o - 128) <= 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    const pz::TImage out = Greys(GreyRamp(), Options(c.options));
    for (int x = 0; x < 256; ++x)
      EXPECT_TRUE(c.holds(x, out.Bytes()[static_cast<std::size_t>(x)]))
          << x << " -> " << int(out.Bytes()[static_cast<std::size_t>(x)]);
  }
}

TEST(Tone, AutoLevelsStretchesToThePicturesOwnExtremesButForAFewSpecks) {
  // Greys from 0x40 to 0xC0, with a few black and white specks (fewer than 0.5%).
  QImage in = Picture(129, 64, [](int x, int) { return qRgb(0x40 + x, 0x40 + x, 0x40 + x); });
  // Ten black and ten white pixels among 8256, 0.24% in all, in rows 0 to 19. Row 63, which is
  // read below, has none of them.
  for (int i = 0; i < 20; ++i) in.setPixel(i * 5, i % 64, i % 2 ? 0xFFFFFFFF : 0xFF000000);
  const pz::TImage out = Greys(in, Options({{"auto-levels", ""}}));
  // The picture's own range is stretched to the full one: 40 hex becomes 0, C0 becomes 255, and
  // 80, halfway between them, lands near 128. Had the specks counted as extremes, the greys would
  // have stayed as they were.
  EXPECT_EQ(out.Bytes()[static_cast<std::size_t>(63 * 129 + 0)], 0);
  EXPECT_EQ(out.Bytes()[static_cast<std::size_t>(63 * 129 + 128)], 255);
  EXPECT_NEAR(out.Bytes()[static_cast<std::size_t>(63 * 129 + 64)], 128, 2);
}

TEST(Tone, SharpeningSteepensAnEdgeAndLeavesFlatAreas) {
  const QImage in =
      Picture(40, 8, [](int x, int) { return x < 20 ? qRgb(64, 64, 64) : qRgb(192, 192, 192); });
  const pz::TImage plain = Greys(in, pz::TReduceOptions());
  const pz::TImage sharp = Greys(in, Options({{"sharpen", "1,1.5"}}));
  // One row is enough, as the picture is the same in all of them. The edge lies between columns 19
  // and 20; columns 2 and 37 are 17 or more away, beyond the reach of a radius of 1.5.
  const auto at = [](const pz::TImage& r, int x) { return int(r.view.Row(4)[x]); };
  EXPECT_EQ(at(sharp, 2), at(plain, 2));
  EXPECT_EQ(at(sharp, 37), at(plain, 37));
  EXPECT_LT(at(sharp, 19), at(plain, 19));  // darker before the edge
  EXPECT_GT(at(sharp, 20), at(plain, 20));  // brighter after it
}

// --- Options by name --------------------------------------------------------------------

TEST(ReduceOptions, EveryNameTakesItsTextAndRefusesOthersSayingWhatItTakes) {
  struct Case {
    const char* name;
    const char* value;
    const char* refusal;  // what follows "--name: 'value' is not ", or null for a good text
  };
  // The text "0x10" is a width of 0 and a height of 10, not a hexadecimal number. Cuts must rise
  // strictly, so 64,64,192 is refused like 128,64,192, and a list must have exactly as many
  // entries as asked for, neither fewer nor more.
  const Case cases[] = {
      {"resize", "320x240", nullptr},
      {"resize", "320", "a size WxH"},
      {"resize", "0x10", "a size WxH"},
      {"resize", "65537x1", "a size WxH"},
      {"resize", "65536x65536", "a size WxH"},
      {"fit", "cover", nullptr},
      {"fit", "fill", "a fit"},
      {"filter", "nearest", nullptr},
      {"filter", "bicubic", "a filter"},
      {"background", "#808080", nullptr},
      {"background", "black", nullptr},
      {"background", "blackish", "an opaque colour"},
      {"background", "transparent", "an opaque colour"},
      {"background", "#80FFFFFF", "an opaque colour"},
      {"rotate", "270", nullptr},
      {"rotate", "45", "a clockwise turn"},
      {"rotate", "-90", "a clockwise turn"},
      {"flip", "v", nullptr},
      {"flip", "x", "a mirror"},
      {"invert", "", nullptr},
      {"invert", "yes", "true or false"},
      {"gamma", "2.2", nullptr},
      {"gamma", "0", "a gamma"},
      {"gamma", "nan", "a gamma"},
      {"gamma", "1x", "a gamma"},
      {"brightness", "-0.5", nullptr},
      {"brightness", "2", "a brightness"},
      {"contrast", "1", nullptr},
      {"contrast", "-1.5", "a contrast"},
      {"auto-levels", "true", nullptr},
      {"sharpen", "0.8", nullptr},
      {"sharpen", "0.8,2", nullptr},
      {"sharpen", "0.8,", "AMOUNT[,RADIUS]"},
      {"sharpen", "-1", "AMOUNT[,RADIUS]"},
      {"sharpen", "1,0", "AMOUNT[,RADIUS]"},
      {"dither", "sierra-lite", nullptr},
      {"dither", "bayer:16", nullptr},
      {"dither", "bayer:3", "a dither"},
      {"dither", "random", "a dither"},
      {"strength", "0.5", nullptr},
      {"strength", "1.1", "a strength"},
      {"serpentine", "", nullptr},
      {"no-serpentine", "", nullptr},
      {"keep-solid", "", nullptr},
      {"panel-greys", "000000,4A4A4A,9C9C9C,F0F0F0", nullptr},
      {"panel-greys", "#000000,#4A4A4A,#9C9C9C,#F0F0F0", nullptr},
      {"panel-greys", "000000,4A4A4A,9C9C9C", "four colours"},
      {"panel-greys", "000000,9C9C9C,4A4A4A,F0F0F0", "four colours"},
      {"panel-greys", "000000,4A4A4A,9C9C9C,F0F0F0,FFFFFF", "four colours"},
      {"anchor", "bottom-right", nullptr},
      {"anchor", "attention", nullptr},
      {"anchor", "middle", "an anchor"},
      {"integer-scale", "", nullptr},
      {"thresholds", "0,128,255", nullptr},
      {"thresholds", "64,128", "three greys"},
      {"thresholds", "64,128,192,224", "three greys"},
      {"thresholds", "128,64,192", "three greys"},
      {"thresholds", "64,64,192", "three greys"},
      {"thresholds", "-1,64,192", "three greys"},
      {"thresholds", "64,128,256", "three greys"},
      {"thresholds", "64,128,x", "three greys"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.value);
    pz::TReduceOptions options;
    const pz::TReduceOptions before = options;
    const pz::TStatus status = pz::SetReduceOption(options, c.name, c.value);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(status.Ok()) << status.text;
      continue;
    }
    EXPECT_EQ(status.code, pz::TCode::kInvalidArgument);
    // Only the beginning of the message is compared; what follows may explain further without
    // breaking this test.
    const std::string start =
        "--" + std::string(c.name) + ": '" + c.value + "' is not " + c.refusal;
    EXPECT_EQ(status.text.rfind(start, 0), 0u) << status.text;
    // A refused text changes nothing.
    EXPECT_EQ(options.width, before.width);
    EXPECT_EQ(options.dither.greys, before.dither.greys);
    EXPECT_EQ(options.sharpenAmount, before.sharpenAmount);
  }
  pz::TReduceOptions options;
  EXPECT_EQ(pz::SetReduceOption(options, "colours", "4").text, "--colours: no such reduce option");
}

TEST(ReduceOptions, EveryListedNameIsTakenAndEveryOptionOfTheStructHasAName) {
  std::set<std::string> names;
  for (const pz::TReduceOptionInfo& info : pz::ReduceOptionInfos()) {
    names.insert(info.name);
    EXPECT_STRNE(info.help, "");
    pz::TReduceOptions options;
    // The empty text sorts the options into two kinds: those without a value name are flags and
    // take it as switching them on, the others must refuse it.
    const pz::TStatus status = pz::SetReduceOption(options, info.name, "");
    // A flag takes the empty text; an option with a value refuses it, by its own name.
    if (*info.valueName == '\0') {
      EXPECT_TRUE(status.Ok()) << info.name;
    } else {
      EXPECT_EQ(status.text.rfind("--" + std::string(info.name) + ": '' is not", 0), 0u)
          << status.text;
    }
  }
  // This list is kept by hand. A name missing from the library's list fails here, but a name added
  // there passes unnoticed, so a new option has to be written in here too.
  for (const char* name :
       {"resize", "fit",           "filter",     "background",    "rotate",      "flip",
        "invert", "gamma",         "brightness", "contrast",      "auto-levels", "sharpen",
        "dither", "strength",      "serpentine", "no-serpentine", "keep-solid",  "panel-greys",
        "anchor", "integer-scale", "thresholds"})
    EXPECT_TRUE(names.contains(name)) << name;
}

// --- Failures ---------------------------------------------------------------------------

bool StopAtOnce(void*, std::int64_t) {
  // Returning false from the progress callback asks the reduction to stop, which it reports as
  // kCancelled.
  return false;
}

TEST(ReduceFailures, SizesBeyondTheCapWrongOptionsAndCancellation) {
  const QImage in = Picture(300, 300, [](int x, int y) { return qRgb(x % 256, y % 256, 7); });
  pz::TImage out;
  pz::TReduceOptions big;
  big.width = 1 << 14;
  big.height = 1 << 13;  // 2^27 pixels
  EXPECT_EQ(pz::Reduce(View(in), big, out).code, pz::TCode::kOutOfResources);
  pz::TReduceOptions turned;
  // Written straight into the struct, past the check in SetReduceOption, so Reduce itself has to
  // refuse it.
  turned.rotate = 45;
  EXPECT_EQ(pz::Reduce(View(in), turned, out).code, pz::TCode::kInvalidArgument);
  pz::TReduceOptions half;
  // A width without a height is half a size and is refused; the missing side is not worked out
  // from the picture.
  half.width = 10;
  EXPECT_EQ(pz::Reduce(View(in), half, out).code, pz::TCode::kInvalidArgument);
  // Once at the picture's own size and once with scaling, so that cancelling is tried in both.
  for (const auto& options : {pz::TReduceOptions(), Options({{"resize", "200x100"}})}) {
    out.view.width = 5;
    EXPECT_EQ(pz::Reduce(View(in), options, out, {&StopAtOnce, nullptr}).code,
              pz::TCode::kCancelled);
  }
}

// --- The C API ----------------------------------------------------------------------------

TEST(ReduceCApi, OptionsByNameThenAPictureGiveWhatTheLibraryGives) {
  // The caller owns the options and frees them at the end with pz_reduce_options_free, which also
  // accepts null.
  pz_reduce_options* options = pz_reduce_options_new();
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(pz_reduce_options_set(options, "resize", "12x7"), PZ_OK);
  EXPECT_EQ(pz_reduce_options_set(options, "rotate", "90"), PZ_OK);
  // Null stands for no value, which a flag takes as the empty text; the expected picture below is
  // made with invert set to "".
  EXPECT_EQ(pz_reduce_options_set(options, "invert", nullptr), PZ_OK);
  EXPECT_EQ(pz_reduce_options_set(options, "fit", "squeeze"), PZ_INVALID_ARGUMENT);
  // Read before the next call, which fails as well and may replace the text. The refused fit
  // leaves the earlier options in place: the expected picture is made from the size, the turn and
  // the inversion alone.
  EXPECT_STREQ(pz_last_error(), "--fit: 'squeeze' is not a fit: contain, cover or stretch");
  EXPECT_EQ(pz_reduce_options_set(nullptr, "fit", "cover"), PZ_INVALID_ARGUMENT);

  const QImage picture =
      Picture(20, 30, [](int x, int y) { return qRgba(x * 12, y * 8, 90, 200); });
  // The C API reads bytes in the order red, green, blue, alpha, while View describes blue first.
  // Converting the picture here makes both calls see the same colours, including the alpha of 200.
  const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
  uint8_t* indexes = nullptr;
  int32_t width = 0, height = 0;
  ASSERT_EQ(pz_reduce_image(rgba.constBits(), 20, 30, static_cast<size_t>(rgba.bytesPerLine()),
                            options, &indexes, &width, &height),
            PZ_OK)
      << pz_last_error();
  EXPECT_EQ(width, 12);
  EXPECT_EQ(height, 7);
  const pz::TImage expected =
      Reduced(picture, Options({{"resize", "12x7"}, {"rotate", "90"}, {"invert", ""}}));
  EXPECT_EQ(Bytes(indexes, indexes + 12 * 7), BytesOf(expected));
  // The indexes belong to the caller. They are freed before the pointer is used again for the next
  // result, which would otherwise leave this one without an owner.
  pz_free(indexes);

  // No options: the defaults, the picture's own size.
  ASSERT_EQ(pz_reduce_image(rgba.constBits(), 20, 30, static_cast<size_t>(rgba.bytesPerLine()),
                            nullptr, &indexes, &width, &height),
            PZ_OK);
  EXPECT_EQ(width, 20);
  EXPECT_EQ(height, 30);
  EXPECT_EQ(Bytes(indexes, indexes + 20 * 30), BytesOf(Reduced(picture, pz::TReduceOptions())));
  pz_free(indexes);
  // The size and the stride, 20 x 4 bytes, are right, so the null pixels are the only reason to
  // refuse.
  EXPECT_EQ(pz_reduce_image(nullptr, 20, 30, 80, options, &indexes, &width, &height),
            PZ_INVALID_ARGUMENT);
  pz_reduce_options_free(options);
  pz_reduce_options_free(nullptr);
}

// Every option of the C API's list, walked from the list alone: a reduce option takes its
// default and every choice, and refuses what lies just outside its range with the text
// the list gives; the struct's values meet the same ranges.
TEST(ReduceCApi, TheOptionListDrivesTheSetterAndTheChecks) {
  ASSERT_GT(pz_option_count(), 0);
  pz_option option{};
  EXPECT_EQ(pz_option_info(-1, &option), PZ_INVALID_ARGUMENT);
  EXPECT_EQ(pz_option_info(pz_option_count(), &option), PZ_INVALID_ARGUMENT);
  EXPECT_EQ(pz_option_info(0, nullptr), PZ_INVALID_ARGUMENT);
  std::set<std::string> reduce;
  for (int i = 0; i < pz_option_count(); ++i) {
    ASSERT_EQ(pz_option_info(i, &option), PZ_OK);
    SCOPED_TRACE(std::string(option.command) + " --" + option.name);
    EXPECT_STRNE(option.help, "");
    // A program that builds its own controls from the list can rely on these two rules: no value
    // name means a flag and a flag has none, and choices are given for a choice and for nothing
    // else.
    EXPECT_EQ(*option.value_name == '\0', option.kind == PZ_OPTION_FLAG);
    EXPECT_EQ(*option.choices != '\0', option.kind == PZ_OPTION_CHOICE);
    if (std::string(option.command) != "reduce") continue;
    reduce.insert(option.name);
    EXPECT_STRNE(option.refusal, "");
    // Starts from fresh options each time, so a value is judged by its own range and not together
    // with those set before it.
    const auto set = [&](const std::string& value) {
      pz::TReduceOptions options;
      return pz::SetReduceOption(options, option.name, value);
    };
    if (*option.default_value != '\0') {
      EXPECT_TRUE(set(option.default_value).Ok());
    }
    for (const std::string& choice : pz::ChoiceNames(option.choices))
      EXPECT_TRUE(set(choice).Ok()) << choice;
    std::vector<std::string> outside{"nonsense"};
    if (option.kind == PZ_OPTION_NUMBER) {
      // A step of 0 marks a number that may take any value in its range; a quarter is then far
      // enough to fall outside it.
      const double step = option.step > 0 ? option.step : 0.25;
      const auto text = [&](double v) {
        return option.step > 0 ? std::to_string(static_cast<int>(v)) : std::to_string(v);
      };
      outside = {text(option.min - step), text(option.max + step)};
      // A value between two steps is refused although it lies within the range: from 0 in steps of
      // 90 it would be 45.
      if (option.step > 0) outside.push_back(text(option.min + option.step / 2));
      if (option.second_max > option.second_min)
        outside.push_back("1," + std::to_string(option.second_max + 1));
    } else if (option.kind == PZ_OPTION_SIZE) {
      const auto high = static_cast<std::int64_t>(option.max);
      // Three ways to be wrong: a side of zero, a side one past the largest, and the largest width
      // with 2000 rows, where each number alone is not the trouble but the two together are.
      outside = {"0x10", "10x" + std::to_string(high + 1), std::to_string(high) + "x2000"};
    }
    for (const std::string& value : outside)
      EXPECT_EQ(set(value).text,
                "--" + std::string(option.name) + ": '" + value + "' is not " + option.refusal);
  }
  EXPECT_EQ(reduce.size(), pz::ReduceOptionInfos().size());

  // The table's defaults are the struct's: set them all, and nothing changes.
  const QImage photo = Picture(30, 20, [](int x, int y) { return qRgba(x * 8, y * 12, 90, 200); });
  pz::TReduceOptions defaults;
  for (const pz::TReduceOptionInfo& info : pz::ReduceOptionInfos()) {
    if (*info.defaultValue == '\0') continue;
    ASSERT_TRUE(pz::SetReduceOption(defaults, info.name, info.defaultValue).Ok()) << info.name;
  }
  // The structs are compared by what they do to a picture. It is partly transparent, so a
  // different default background would show as well. The panel's greys are compared directly on
  // top of that.
  EXPECT_EQ(BytesOf(Reduced(photo, defaults)), BytesOf(Reduced(photo, pz::TReduceOptions())));
  EXPECT_EQ(defaults.dither.greys, pz::TReduceOptions().dither.greys);

  // Set in the struct rather than by name, a value out of its option's range is refused too.
  const QImage in = Picture(4, 4, [](int x, int y) { return qRgb(x * 60, y * 60, 7); });
  pz::TImage out;
  pz::TReduceOptions options;
  options.gamma = 20;
  EXPECT_EQ(pz::Reduce(View(in), options, out).text,
            "--gamma: '20' is not " + std::string(pz::FindOption("reduce", "gamma")->refusal));
  // Reset each time, so that one value alone is out of range and the refusal cannot come from the
  // one before.
  options = {};
  options.contrast = -2;
  EXPECT_EQ(pz::Reduce(View(in), options, out).code, pz::TCode::kInvalidArgument);
  options = {};
  options.sharpenRadius = 500;
  EXPECT_EQ(pz::Reduce(View(in), options, out).code, pz::TCode::kInvalidArgument);
}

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
        // A single pixel cannot show two colours, so the 1 x 1 picture is only tried with one.
        if (static_cast<std::size_t>(width * height) < count) continue;
        std::vector<TColor> pixels;
        for (int p = 0; p < width * height; ++p)
          pixels.push_back(colours[p < int(count) ? std::size_t(p) : random() % count]);
        const TBitmap picture = testing_support::MakeBitmap(width, pixels);
        pz::TCensus census = platform::CollectColors(picture, host);
        // Must come before SaveRaw, which is given the colours with the indexes they are to be
        // stored under.
        platform::BuildPalette(census.colors);
        TempDir dir;
        platform::SaveRaw(dir.File("a.raw"), picture, census.colors, layout);
        const auto decoded = platform::LoadRaw(dir.File("a.raw"), host);
        ASSERT_TRUE(decoded);
        // The decoded picture holds the four greys in place of the original colours. Each grey
        // goes back to the index it was decoded from, which is why the second file can equal the
        // first to the byte.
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
  // Two pixels a byte, the first in the low half: levels 1 and 2 make 0x21. The third pixel is
  // alone in its byte, and the spare half holds the same level, giving 0x11.
  EXPECT_EQ(ReadFile(dir.File("p.raw")), Raw({Le32(3), Le32(1), {0x21, 0x11}}));
  // The row's table entry, 4, is the distance from the entry to its runs, which follow at once. A
  // run is its length times 4 plus the level: one pixel of level 1 is 0x05, one of level 2 is
  // 0x06.
  EXPECT_EQ(ReadFile(dir.File("r.raw")), Raw({Le32(3), Le32(1), Le32(4), {0x05, 0x06, 0x05}}));
}

TEST(SaveLevels, AnotherColourIsRefusedByPositionAndNothingIsWritten) {
  const TBitmap picture =
      testing_support::MakeBitmap(3, {0x000000, 0x535353, 0xF9F9F9, 0xA6A6A6, 0x000000, 0x0A0B0C});
  TempDir dir;
  // A file is already there, so the check at the end shows that a refused save leaves the old
  // contents as they were and does not empty the file first.
  testing_support::WriteFile(dir.File("out.raw"), {1, 2, 3});
  try {
    platform::SaveLevels(dir.File("out.raw"), (picture).View(), pz::rlRLE);
    FAIL() << "saved";
  } catch (const platform::Error& e) {
    // A TColor keeps red in its lowest byte, so 0x0A0B0C reads 0C0B0A in the usual order of red,
    // green, blue. It is the sixth pixel of rows of three, hence column 2 of row 1, both counted
    // from 0.
    EXPECT_STREQ(e.what(),
                 "pixel (2, 1) is 0C0B0A, not one of the four greys 000000 535353 A6A6A6 F9F9F9 "
                 "(--reduce maps any colour to them)");
  }
  EXPECT_EQ(ReadFile(dir.File("out.raw")), (Bytes{1, 2, 3}));
}

// --- Previews -------------------------------------------------------------------------

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;

TEST(Preview, SideBySidePutsTheInputLeftAndTheScreenRightOnWhite) {
  const QImage left = Picture(2, 3, [](int, int) { return kRed; });
  const QImage right = Picture(3, 1, [](int, int) { return kBlue; });
  // The result is as wide as both halves together and as high as the taller one. The right half
  // has a single row, so the two rows below it must be filled with white.
  const QImage both = preview::SideBySide(left, right);
  ASSERT_EQ(both.size(), QSize(5, 3));
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      const QRgb want = x < 2 ? kRed : y == 0 ? kBlue : 0xFFFFFFFF;
      EXPECT_EQ(both.pixel(x, y), want) << x << "," << y;
    }
  }
}

TEST(Preview, TwoGreyHalvesStayGreyWithWhiteBelowTheShorterOne) {
  QImage left(2, 3, QImage::Format_Grayscale8);
  left.fill(0x10);
  QImage right(1, 1, QImage::Format_Grayscale8);
  right.fill(0x53);
  // The first pair differs in height and needs filling; the second is the same picture twice and
  // needs none.
  for (const auto& [a, b] : {std::pair{left, right}, std::pair{left, left}}) {
    const QImage both = preview::SideBySide(a, b);
    ASSERT_EQ(both.format(), QImage::Format_Grayscale8);
    ASSERT_EQ(both.size(), QSize(a.width() + b.width(), 3));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < both.width(); ++x) {
        const QImage& half = x < a.width() ? a : b;
        // A column of the right half is counted from where the left half ends.
        const int hx = x < a.width() ? x : x - a.width();
        const QRgb want = y < half.height() ? half.pixel(hx, y) : 0xFFFFFFFF;
        EXPECT_EQ(both.pixel(x, y), want) << x << "," << y;
      }
    // Written a row at a time, the file holds the same picture.
    TempDir dir;
    ASSERT_TRUE(preview::WriteSideBySidePng(a, b, dir.File("both.png")));
    EXPECT_EQ(QImage(QString::fromStdString(dir.File("both.png"))), both);
  }
}

TEST(Preview, OnlyGreyHalvesGoIntoAPngARowAtATime) {
  TempDir dir;
  QImage grey(2, 2, QImage::Format_Grayscale8);
  grey.fill(0x10);
  const QImage colour = Picture(2, 2, [](int, int) { return kRed; });
  // Refused with false rather than an error, so a caller can turn to another way of writing. A
  // colour half on either side is enough, and so is a name that does not end in png; the empty
  // directory shows that no file was begun.
  EXPECT_FALSE(preview::WriteSideBySidePng(grey, colour, dir.File("a.png")));
  EXPECT_FALSE(preview::WriteSideBySidePng(colour, grey, dir.File("a.png")));
  EXPECT_FALSE(preview::WriteSideBySidePng(grey, grey, dir.File("a.bmp")));
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{});
}

TEST(Preview, TheScreenIsTheWrittenFileDecoded) {
  TempDir dir;
  const TBitmap picture = testing_support::MakeBitmap(2, {0x000000, 0xA6A6A6, 0xF9F9F9, 0x535353});
  platform::SaveLevels(dir.File("a.raw"), (picture).View(), pz::rlRLE);
  testing_support::RecordingHost host;
  // The file is read back and decoded rather than taken from the picture in memory, so the preview
  // shows what was really written. Four different levels in the corners would give away rows or
  // columns that were swapped.
  const QImage screen = pictures::AsQImage(pictures::DecodedScreen(dir.File("a.raw"), host));
  ASSERT_EQ(screen.size(), QSize(2, 2));
  EXPECT_EQ(screen.pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(screen.pixel(1, 0), 0xFFA6A6A6u);
  EXPECT_EQ(screen.pixel(0, 1), 0xFFF9F9F9u);
  EXPECT_EQ(screen.pixel(1, 1), 0xFF535353u);
}

}  // namespace
