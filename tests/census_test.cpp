#include "core/census.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/raw_files.h"
#include "tests/support.h"

namespace {

using platform::clInvalid;
using platform::TBitmap;
using platform::TColor;
using platform::TNotice;
using pz::TColorList;
using testing_support::MakeBitmap;
using testing_support::RecordingHost;

constexpr TColor kBlack = 0x000000;
constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kRed = 0x0000FF;     // brightness 255
constexpr TColor kGreen = 0x00FF00;   // brightness 255
constexpr TColor kBlue = 0xFF0000;    // brightness 255
constexpr TColor kGrey55 = 0x555555;  // brightness 255

// --- CollectColors ---------------------------------------------------------------------

TEST(CollectColors, KeepsFirstSeenOrderRowByRow) {
  RecordingHost host;
  const auto census = platform::CollectColors(MakeBitmap(2, {kWhite, kBlack, kRed, kBlack}), host);
  EXPECT_EQ(census.colors, (TColorList{kWhite, kBlack, kRed}));  // B, A / C, A
  EXPECT_EQ(census.width, 2);
  EXPECT_EQ(census.height, 2);
  EXPECT_EQ(host.processMessagesCalls, 4);
}

TEST(CollectColors, CountsEveryColourWithoutStoppingAfterTheFifth) {
  std::vector<TColor> pixels;
  for (TColor c = 0; c < 12; ++c) pixels.insert(pixels.end(), {c * 0x10101, c * 0x10101});
  RecordingHost host;
  const auto census = platform::CollectColors(MakeBitmap(6, pixels), host);
  ASSERT_EQ(census.colors.size(), 12u);
  for (TColor c = 0; c < 12; ++c) EXPECT_EQ(census.colors[std::size_t(c)], c * 0x10101);
  EXPECT_EQ(host.processMessagesCalls, 24);
}

TEST(CollectColors, EquallyBrightColoursStayDistinct) {
  RecordingHost host;
  const auto census = platform::CollectColors(MakeBitmap(3, {kRed, kGreen, kRed}), host);
  EXPECT_EQ(census.colors, (TColorList{kRed, kGreen}));
}

// No pixel colour has a top byte, but a bitmap can hold such values; they still count.
TEST(CollectColors, CountsValuesBeyondTwentyFourBits) {
  RecordingHost host;
  const auto census = platform::CollectColors(
      MakeBitmap(5, {0x01000000, kBlack, 0x01000000, clInvalid, kBlack}), host);
  EXPECT_EQ(census.colors, (TColorList{0x01000000, kBlack, clInvalid}));
}

// Wide rows of a few colours with newcomers in odd places: the census still lists every
// colour in the order met and lets the host process messages once per pixel.
TEST(CollectColors, LargePicturesKeepFirstSeenOrder) {
  std::mt19937 rng(1215);
  const std::int32_t width = 9001;
  const std::int32_t height = 3;
  std::vector<TColor> pixels(std::size_t(width * height));
  for (TColor& p : pixels) p = TColor(rng() % 4) * 0x404040;
  pixels[4096] = kRed;          // first pixel of a later block
  pixels[9000] = kGreen;        // last pixel of row 0
  pixels[9001 + 5000] = kBlue;  // mid-row
  pixels[9001 + 5001] = kRed;   // met before
  pixels.back() = 0x01000000;   // beyond 24 bits, last of all
  TColorList expected;
  for (TColor p : pixels)
    if (std::find(expected.begin(), expected.end(), p) == expected.end()) expected.push_back(p);
  ASSERT_EQ(expected.size(), 8u);

  RecordingHost host;
  const auto census = platform::CollectColors(MakeBitmap(width, pixels), host);
  EXPECT_EQ(census.colors, expected);
  EXPECT_EQ(host.processMessagesCalls, width * height);

  // One colour throughout, then a second in the very last pixel.
  std::vector<TColor> plain(std::size_t(width * height), kGrey55);
  plain.back() = kBlack;
  EXPECT_EQ(platform::CollectColors(MakeBitmap(width, plain), host).colors,
            (TColorList{kGrey55, kBlack}));
}

// Censuses one after another in the same thread, of few colours and of many (so that what
// one of them marked seen is forgotten by the next, both after some colours and after very
// many), all of them drawn from the same low colours.
TEST(CollectColors, EachCensusStartsAfresh) {
  std::mt19937 rng(1216);
  const auto picture = [&rng](std::size_t count, std::uint32_t colours, std::int32_t width) {
    std::vector<TColor> pixels(count);
    for (TColor& p : pixels) p = TColor(rng() % colours);
    pixels[count / 2] = 0x7F000000;  // beyond 24 bits, amid the others
    return MakeBitmap(width, pixels);
  };
  const auto firstSeen = [](const TBitmap& b) {
    TColorList list;
    std::vector<bool> seen(std::size_t{1} << 24);
    for (const TColor p : b.Pixels()) {
      const std::size_t c = p == 0x7F000000 ? 0xFFFFFF : std::size_t(p);  // 0xFFFFFF unused
      if (!seen[c]) list.push_back(p);
      seen[c] = true;
    }
    return list;
  };
  const TBitmap few = picture(300, 40, 30);
  const TBitmap some = picture(3000, 5000, 100);       // colours cleared one by one
  const TBitmap many = picture(100000, 200000, 1000);  // more than that: cleared at once
  RecordingHost host;
  for (const TBitmap* b : {&few, &some, &few, &many, &some, &many, &few})
    EXPECT_EQ(platform::CollectColors(*b, host).colors, firstSeen(*b));
}

// Past the fifth colour, long stretches of known colours are passed over a block at a
// time: a new colour or a value beyond 24 bits anywhere among them still counts, in order.
TEST(CollectColors, NewColoursAmidLongKnownStretches) {
  std::vector<TColor> pixels(40000);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = TColor(i % 600) * 0x010101 % 0x1000000;
  pixels[25037] = 0x123456;    // mid-block, after thousands of known pixels
  pixels[30000] = 0x05000000;  // beyond 24 bits
  pixels[30064] = 0x05000000;  // the same again, a block later
  pixels[35000] = 0x123456;    // met before
  pixels.back() = 0x654321;    // the very last pixel
  TColorList expected;
  for (TColor p : pixels)
    if (std::find(expected.begin(), expected.end(), p) == expected.end()) expected.push_back(p);
  ASSERT_EQ(expected.size(), 603u);
  RecordingHost host;
  for (const std::int32_t width : {1000, 25, 40000})  // each divides the pixel count
    EXPECT_EQ(platform::CollectColors(MakeBitmap(width, pixels), host).colors, expected) << width;
}

TEST(CollectColors, PictureWithoutPixelsGivesEmptyCensus) {
  RecordingHost host;
  const auto census = platform::CollectColors(TBitmap(), host);
  EXPECT_TRUE(census.colors.empty());
  EXPECT_EQ(census.width, 0);
  EXPECT_EQ(census.height, 0);
  EXPECT_EQ(host.processMessagesCalls, 0);
}

// --- CheckColorCount -------------------------------------------------------------------

std::string ErrorText(const std::string& n) {
  return "The current bitmap has " + n +
         " unique colors. The Tevarin unit does only support 4 colors. Please reduce number of "
         "colors in your favourite image editing software, and try again.";
}

std::string WarningText(const std::string& n) {
  return "The current bitmap only has " + n +
         " unique colors. The Tevarin unit support 4 colors. Feel free to use more colors to "
         "improve display of your graphics.";
}

struct CountCase {
  std::size_t count;
  bool goesOn;
  bool boxShown;
  TNotice notice;
  std::string text;
};

void PrintTo(const CountCase& c, std::ostream* os) {
  *os << c.count << " colours";
}

class CheckColorCountTest : public testing::TestWithParam<CountCase> {};

TEST_P(CheckColorCountTest, ShowsItsBoxAndJudges) {
  const CountCase& c = GetParam();
  RecordingHost host;
  EXPECT_EQ(platform::CheckColorCount(c.count, host), c.goesOn);
  if (!c.boxShown) {
    EXPECT_TRUE(host.boxes.empty());
    return;
  }
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, c.text);
  EXPECT_EQ(host.boxes[0].notice, c.notice);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, CheckColorCountTest,
    testing::Values(CountCase{0, true, true, TNotice::kWarning, WarningText("0")},
                    CountCase{1, true, true, TNotice::kWarning, WarningText("1")},
                    CountCase{3, true, true, TNotice::kWarning, WarningText("3")},
                    CountCase{4, true, false, TNotice::kWarning, ""},
                    CountCase{5, false, true, TNotice::kError, ErrorText("5")},
                    CountCase{1234567, false, true, TNotice::kError, ErrorText("1234567")}));

// --- CompareBrightness -----------------------------------------------------------------

struct BrightnessCase {
  TColor a, b;
  int expected;
};

void PrintTo(const BrightnessCase& c, std::ostream* os) {
  *os << std::hex << c.a << " vs " << c.b;
}

class CompareBrightnessTest : public testing::TestWithParam<BrightnessCase> {};

TEST_P(CompareBrightnessTest, ComparesRedPlusGreenPlusBlue) {
  EXPECT_EQ(pz::CompareBrightness(GetParam().a, GetParam().b), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, CompareBrightnessTest,
    testing::Values(BrightnessCase{kBlack, kBlack, 0}, BrightnessCase{kBlack, kWhite, -1},
                    BrightnessCase{kWhite, kBlack, 1}, BrightnessCase{kRed, kGreen, 0},
                    BrightnessCase{0x000080, 0x00007F, 1},  // bytes count unsigned
                    BrightnessCase{0x7F7F7F, 0x80807D, 0},
                    BrightnessCase{0x01000000, kBlack, 0},  // the top byte takes no part
                    BrightnessCase{clInvalid, kWhite, 0}));

// --- BuildPalette ----------------------------------------------------------------------

struct PaletteCase {
  const char* name;
  TColorList census;  // in first-seen order
  TColorList palette;
};

void PrintTo(const PaletteCase& c, std::ostream* os) {
  *os << c.name;
}

class BuildPaletteTest : public testing::TestWithParam<PaletteCase> {};

TEST_P(BuildPaletteTest, SortsAndPadsToFourEntries) {
  TColorList list = GetParam().census;
  platform::BuildPalette(list);
  EXPECT_EQ(list, GetParam().palette);
}

// Equally bright colours come out in the order this quicksort leaves them; with a, b, c,
// d met in that order.
constexpr TColor a = kRed, b = kGreen, c = kBlue, d = kGrey55;
constexpr TColor dim1 = 0x000010, dim2 = 0x001000, bright1 = 0x0000F0, bright2 = 0xF00000;
constexpr TColor X = clInvalid;

INSTANTIATE_TEST_SUITE_P(
    Censuses, BuildPaletteTest,
    testing::Values(
        PaletteCase{"OneColour", {kGreen}, {kGreen, X, X, X}},
        PaletteCase{"BlackThenWhite", {kBlack, kWhite}, {kBlack, X, X, kWhite}},
        PaletteCase{"WhiteThenBlack", {kWhite, kBlack}, {kBlack, X, X, kWhite}},
        PaletteCase{"ThreeColours", {kWhite, kBlack, 0x808080}, {kBlack, X, 0x808080, kWhite}},
        PaletteCase{"FourColours",
                    {kWhite, 0xAAAAAA, kBlack, 0x555555},
                    {kBlack, 0x555555, 0xAAAAAA, kWhite}},
        PaletteCase{"RedBeforeGreen", {kRed, kGreen}, {kGreen, X, X, kRed}},
        PaletteCase{"TieTwoEqual", {a, b}, {b, X, X, a}},
        PaletteCase{"TieThreeEqual", {a, b, c}, {c, X, b, a}},
        PaletteCase{"TieTwoEqualBelowThird", {a, b, kWhite}, {b, X, a, kWhite}},
        PaletteCase{"TieFirstBelowTwoEqual", {kBlack, a, b}, {kBlack, X, b, a}},
        PaletteCase{"TieFourEqual", {a, b, c, d}, {c, d, a, b}},
        PaletteCase{"TieTwoPairs", {dim1, dim2, bright1, bright2}, {dim2, dim1, bright2, bright1}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(BuildPalette, EmptyCensusHasNoPositionOne) {
  TColorList list;
  try {
    platform::BuildPalette(list);
    FAIL() << "no error";
  } catch (const platform::Error& e) {
    EXPECT_EQ(e.Code(), pz::TCode::kListIndex);
    EXPECT_STREQ(e.what(), "List index out of bounds (1)");
  }
}

}  // namespace
