#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/encode.h"
#include "platform/errors.h"
#include "platform/file_stream.h"
#include "platform/kernels.h"
#include "platform/raw_files.h"
#include "tests/file_size_limit.h"
#include "tests/support.h"

namespace {

namespace fs = std::filesystem;
using platform::clInvalid;
using platform::TBitmap;
using platform::TColor;
using pz::rlPacked;
using pz::rlRLE;
using pz::TColorList;
using testing_support::Bytes;
using testing_support::Le32;
using testing_support::MakeBitmap;
using testing_support::Names;
using testing_support::Raw;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Every save below uses the kernels PALLARIZER_VECTOR_UNITS names, as in the programs:
// the build runs these tests once for each (saver_test_plain, _avx2, _avx512).
class VectorUnitsFromEnvironment : public testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(platform::ApplyVectorUnitsFromEnvironment("saver_test")); }
};
testing::Environment* const kVectorUnits =
    testing::AddGlobalTestEnvironment(new VectorUnitsFromEnvironment);

constexpr TColor K = 0x000000;
constexpr TColor D = 0x555555;
constexpr TColor L = 0xAAAAAA;
constexpr TColor W = 0xFFFFFF;
constexpr TColor X = clInvalid;
const TColorList kFour{K, D, L, W};  // K index 0, D 1, L 2, W 3
const TColorList kTwo{K, X, X, W};   // K index 0, W 3
const TColorList kOne{K, X, X, X};

void Save(const std::string& file, const TBitmap& bitmap, const TColorList& palette,
          pz::TRawLayout layout) {
  platform::SaveRaw(file, bitmap, palette, layout);
}

// The first position of color in the palette, as the saver gives it.
int PaletteIndexOf(const TColorList& palette, TColor color) {
  const auto at = std::find(palette.begin(), palette.end(), color);
  if (at == palette.end()) throw platform::ListIndexError(4);
  return static_cast<int>(at - palette.begin());
}

std::vector<TColor> Repeat(TColor color, std::size_t count) {
  return std::vector<TColor>(count, color);
}

// --- The bytes of both layouts ---------------------------------------------------------

struct BytesCase {
  const char* name;
  std::int32_t width;
  std::vector<TColor> pixels;
  TColorList palette;
  Bytes rle;
  Bytes packed;
};

void PrintTo(const BytesCase& c, std::ostream* os) {
  *os << c.name;
}

class SaverBytesTest : public testing::TestWithParam<BytesCase> {};

// Each save goes over an older, longer file, twice: the result must be exactly the
// expected bytes both times.
TEST_P(SaverBytesTest, WritesExactBytesInBothLayouts) {
  const BytesCase& c = GetParam();
  const TBitmap bitmap = MakeBitmap(c.width, c.pixels);
  for (const auto& [layout, expected] : {std::pair{rlRLE, c.rle}, std::pair{rlPacked, c.packed}}) {
    SCOPED_TRACE(layout == rlRLE ? "rle" : "packed");
    TempDir dir;
    const std::string file = dir.File("out.raw");
    WriteFile(file, Bytes(300, 0xEE));
    Save(file, bitmap, c.palette, layout);
    EXPECT_EQ(ReadFile(file), expected);
    Save(file, bitmap, c.palette, layout);
    EXPECT_EQ(ReadFile(file), expected);
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"out.raw"});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, SaverBytesTest,
    testing::Values(
        BytesCase{"IndexesThreeAndOne",
                  2,
                  {W, D},
                  kFour,
                  Raw({Le32(2), Le32(1), Le32(4), {0x07, 0x05}}),
                  Raw({Le32(2), Le32(1), {0x13}})},
        BytesCase{"ThreeByTwoOfIndexOne", 3, Repeat(D, 6), kFour,
                  Raw({Le32(3), Le32(2), Le32(8), Le32(5), {0x0D, 0x0D}}),
                  Raw({Le32(3), Le32(2), {0x11, 0x11, 0x11}})},
        // Row 1 starts with a colour other than palette entry 0; packed pairs the last
        // pixel of row 0 with the first of row 1.
        BytesCase{"RowStartingOffEntryZero",
                  3,
                  {K, K, W, W, W, W},
                  kTwo,
                  Raw({Le32(3), Le32(2), Le32(8), Le32(6), {0x08, 0x07, 0x0F}}),
                  Raw({Le32(3), Le32(2), {0x00, 0x33, 0x33}})},
        BytesCase{"SinglePixelFillerOne",
                  1,
                  {K},
                  kOne,  //
                  Raw({Le32(1), Le32(1), Le32(4), {0x04}}),
                  Raw({Le32(1), Le32(1), {0x10}})},
        BytesCase{"FourColoursOddCountFillerZero",
                  3,
                  {W, L, D},
                  kFour,
                  Raw({Le32(3), Le32(1), Le32(4), {0x07, 0x06, 0x05}}),
                  Raw({Le32(3), Le32(1), {0x23, 0x01}})},
        BytesCase{"ColourChangesEveryPixel",
                  4,
                  {K, D, L, W},
                  kFour,
                  Raw({Le32(4), Le32(1), Le32(4), {0x04, 0x05, 0x06, 0x07}}),
                  Raw({Le32(4), Le32(1), {0x10, 0x32}})},
        BytesCase{"RunOf63", 63, Repeat(K, 63), kOne, Raw({Le32(63), Le32(1), Le32(4), {0xFC}}),
                  Raw({Le32(63), Le32(1), Bytes(31, 0x00), {0x10}})},
        BytesCase{"RunOf64", 64, Repeat(K, 64), kOne,
                  Raw({Le32(64), Le32(1), Le32(4), {0xFC, 0x04}}),
                  Raw({Le32(64), Le32(1), Bytes(32, 0x00)})},
        BytesCase{"RunOf130", 130, Repeat(K, 130), kOne,
                  Raw({Le32(130), Le32(1), Le32(4), {0xFC, 0xFC, 0x10}}),
                  Raw({Le32(130), Le32(1), Bytes(65, 0x00)})},
        BytesCase{"LongRunOfTheBrightest", 64, Repeat(W, 64), kTwo,
                  Raw({Le32(64), Le32(1), Le32(4), {0xFF, 0x07}}),
                  Raw({Le32(64), Le32(1), Bytes(32, 0x33)})},
        // Runs stop at every row end even when the next row goes on in the same colour.
        BytesCase{"RunsDoNotCrossRows", 2, Repeat(W, 6), kTwo,
                  Raw({Le32(2), Le32(3), Le32(12), Le32(9), Le32(6), {0x0B, 0x0B, 0x0B}}),
                  Raw({Le32(2), Le32(3), {0x33, 0x33, 0x33}})}),
    [](const auto& p) { return std::string(p.param.name); });

// The filler index a census palette gives, and a caller's own filler for another palette:
// the packed bytes differ only in the filler half of the last byte; RLE has no filler.
TEST(SaverFiller, CensusPalettesGiveTheirSpareIndexAndACallerMayChooseIt) {
  EXPECT_EQ(pz::PackedFillerIndex(kOne), 1);
  EXPECT_EQ(pz::PackedFillerIndex(kTwo), 1);
  EXPECT_EQ(pz::PackedFillerIndex(kFour), 0);
  EXPECT_EQ(pz::PackedFillerIndex(TColorList{K, L, X, W}), 2);

  const TBitmap bitmap = MakeBitmap(3, {K, W, K});
  for (const auto& [filler, last] : {std::pair{0, 0x00}, std::pair{1, 0x10}, std::pair{3, 0x30}}) {
    SCOPED_TRACE(filler);
    Bytes packed;
    ASSERT_TRUE(pz::EncodeRaw(bitmap.View(), kFour, rlPacked, packed, filler).Ok());
    EXPECT_EQ(packed, Raw({Le32(3), Le32(1), {0x30, static_cast<std::uint8_t>(last)}}));
    Bytes rle;
    ASSERT_TRUE(pz::EncodeRaw(bitmap.View(), kFour, rlRLE, rle, filler).Ok());
    EXPECT_EQ(rle, Raw({Le32(3), Le32(1), Le32(4), {0x04, 0x07, 0x04}}));
  }
}

// --- Failed saves ----------------------------------------------------------------------

// A four-colour picture with an odd pixel count, saved over an existing file.
class FailedSaveTest : public testing::Test {
 protected:
  FailedSaveTest() {
    std::vector<TColor> pixels;
    for (int i = 0; i < 41 * 3; ++i) pixels.push_back(kFour[std::size_t(i / 5 % 4)]);
    bitmap = MakeBitmap(41, pixels);
    WriteFile(target, old);
  }

  // The file the save had to replace is byte for byte as before, and alone.
  void ExpectTargetUntouched() {
    EXPECT_EQ(ReadFile(target), old);
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"old.raw"});
  }

  std::int64_t SavedSize(pz::TRawLayout layout) {
    TempDir scratch;
    Save(scratch.File("full.raw"), bitmap, kFour, layout);
    return static_cast<std::int64_t>(ReadFile(scratch.File("full.raw")).size());
  }

  TempDir dir;
  const std::string target = dir.File("old.raw");
  const Bytes old = Bytes(500, 0x42);
  TBitmap bitmap;
};

TEST_F(FailedSaveTest, WriteErrorAnywhereKeepsTheOldFile) {
  for (const auto layout : {rlRLE, rlPacked}) {
    const std::int64_t size = SavedSize(layout);
    // In the header, in the middle, and at the very last byte.
    for (const std::int64_t limit : {std::int64_t{3}, size / 2, size - 1}) {
      SCOPED_TRACE((layout == rlRLE ? "rle, limit " : "packed, limit ") + std::to_string(limit));
      try {
        testing_support::FileSizeLimit full(static_cast<rlim_t>(limit));
        Save(target, bitmap, kFour, layout);
        ADD_FAILURE() << "no error";
      } catch (const platform::Error& e) {
        EXPECT_EQ(e.Code(), pz::TCode::kWriteError);
        EXPECT_STREQ(e.what(), "Stream write error");
      }
      ExpectTargetUntouched();
    }
  }
}

TEST_F(FailedSaveTest, ColourMissingFromThePaletteKeepsTheOldFile) {
  bitmap.SetPixel(20, 1, 0x123456);
  for (const auto layout : {rlRLE, rlPacked}) {
    SCOPED_TRACE(layout == rlRLE ? "rle" : "packed");
    try {
      Save(target, bitmap, kFour, layout);
      ADD_FAILURE() << "no error";
    } catch (const platform::Error& e) {
      EXPECT_EQ(e.Code(), pz::TCode::kListIndex);
      EXPECT_STREQ(e.what(), "List index out of bounds (4)");
    }
    ExpectTargetUntouched();
  }
}

TEST_F(FailedSaveTest, TargetHeldByAnotherCannotBeCreated) {
  platform::TFileReadStream holder(target);
  for (const auto layout : {rlRLE, rlPacked}) {
    SCOPED_TRACE(layout == rlRLE ? "rle" : "packed");
    try {
      Save(target, bitmap, kFour, layout);
      ADD_FAILURE() << "no error";
    } catch (const platform::Error& e) {
      EXPECT_EQ(e.Code(), pz::TCode::kCreateError);
      EXPECT_EQ(e.what(), "Cannot create file " + target);
    }
    ExpectTargetUntouched();
  }
}

// --- Large pictures --------------------------------------------------------------------

// The bytes a save must give, pixel by pixel, straight from the format's rules.
Bytes ExpectedFile(const TBitmap& b, const TColorList& palette, pz::TRawLayout layout) {
  const auto index = [&](std::int32_t x, std::int32_t y) {
    return PaletteIndexOf(palette, b.Pixel(x, y));
  };
  Bytes file = Raw({Le32(b.Width()), Le32(b.Height())});
  if (layout == rlPacked) {
    const std::int64_t count = std::int64_t{b.Width()} * b.Height();
    // A spare entry's index when the palette has one, else 0.
    const bool spare = std::find(palette.begin(), palette.end(), clInvalid) != palette.end();
    const int filler = spare ? PaletteIndexOf(palette, clInvalid) : 0;
    for (std::int64_t p = 0; p < count; p += 2) {
      const int later = p + 1 < count ? index(std::int32_t((p + 1) % b.Width()),
                                              std::int32_t((p + 1) / b.Width()))
                                      : filler;
      file.push_back(std::uint8_t(index(std::int32_t(p % b.Width()), std::int32_t(p / b.Width())) +
                                  16 * later));
    }
    return file;
  }
  Bytes runs;
  for (std::int32_t y = 0; y < b.Height(); ++y) {
    file = Raw({file, Le32(std::int32_t(runs.size()) + 4 * b.Height() - 4 * y)});
    for (std::int32_t x = 0; x < b.Width();) {
      std::int32_t n = 1;
      while (x + n < b.Width() && n < 63 && index(x + n, y) == index(x, y)) ++n;
      runs.push_back(std::uint8_t(n * 4 + index(x, y)));
      x += n;
    }
  }
  return Raw({file, runs});
}

// Pictures larger than the saver's blocks, with an odd pixel count, long stretches and
// noise, in both layouts.
TEST(SaverLargePictures, WriteWhatTheRulesGive) {
  std::mt19937 random(1512);
  TempDir dir;
  const std::string file = dir.File("large.raw");
  const std::int32_t width = 333;
  const std::int32_t height = 201;
  for (const TColorList& palette : {kFour, kTwo}) {
    const std::vector<TColor> colours = {palette[0], palette[3], palette[palette[1] == X ? 0 : 1],
                                         palette[palette[2] == X ? 3 : 2]};
    std::vector<TColor> pixels(std::size_t(width * height));
    TColor current = colours[0];
    for (std::size_t p = 0; p < pixels.size(); ++p) {
      // Noise in the first rows, stretches of up to a few hundred pixels after.
      if (p < 5000 || random() % 150 == 0) current = colours[random() % 4];
      pixels[p] = current;
    }
    const TBitmap bitmap = MakeBitmap(width, pixels);
    for (const auto layout : {rlRLE, rlPacked}) {
      SCOPED_TRACE(layout == rlRLE ? "rle" : "packed");
      Save(file, bitmap, palette, layout);
      EXPECT_EQ(ReadFile(file), ExpectedFile(bitmap, palette, layout));
    }
  }
}

// The whole-bitmap paths work on blocks of pixels: runs that cross block edges, reach 63
// pixels right at one or go on over several, rows whose width is no multiple of a block,
// odd pixel counts, and a palette holding a colour twice (its first position counts).
TEST(SaverBlocks, WriteWhatTheRulesGive) {
  struct Shape {
    std::int32_t width;
    std::int32_t height;
    std::vector<int> runs;  // lengths of stretches of one colour, repeated over the picture
  };
  const std::vector<Shape> shapes = {
      {1, 1, {1}},         {1, 7, {1, 2}},        {3, 5, {1}},
      {63, 3, {63}},       {64, 3, {1}},          {64, 4, {64}},
      {65, 3, {62, 1, 2}}, {127, 3, {1, 63, 63}}, {128, 5, {63, 1}},
      {129, 3, {64, 65}},  {191, 2, {126, 127}},  {200, 3, {3, 61, 130, 2, 1}},
      {256, 4, {1000}},    {333, 3, {1}},         {1001, 1, {7, 63, 64, 190, 1, 1, 2}},
      {128, 2, {1, 127}},  {256, 3, {65, 100}},   {300, 3, {3, 1, 125, 63}},
  };
  const TColorList twice{K, D, D, W};  // D is index 1
  TempDir dir;
  const std::string file = dir.File("blocks.raw");
  std::mt19937 random(1216);
  for (const Shape& shape : shapes) {
    for (const TColorList& palette : {kFour, twice}) {
      std::vector<TColor> pixels;
      const std::size_t count = std::size_t(shape.width) * std::size_t(shape.height);
      for (std::size_t run = 0; pixels.size() < count; ++run) {
        // The next colour differs from the last, so that each stretch is a run of its own.
        TColor colour = pixels.empty() ? palette[random() % 4] : pixels.back();
        while (!pixels.empty() && colour == pixels.back()) colour = palette[random() % 4];
        const int length = shape.runs[run % shape.runs.size()];
        for (int i = 0; i < length && pixels.size() < count; ++i) pixels.push_back(colour);
      }
      const TBitmap bitmap = MakeBitmap(shape.width, pixels);
      for (const auto layout : {rlRLE, rlPacked}) {
        SCOPED_TRACE(std::to_string(shape.width) + " x " + std::to_string(shape.height) +
                     (palette == kFour ? ", four" : ", twice") +
                     (layout == rlRLE ? ", rle" : ", packed"));
        Save(file, bitmap, palette, layout);
        EXPECT_EQ(ReadFile(file), ExpectedFile(bitmap, palette, layout));
      }
    }
  }
}

// A colour missing from the palette is found wherever it is, even in the last pixel of a
// picture larger than a block, before the old file is replaced.
TEST(SaverBlocks, ColourMissingAtTheLastPixelKeepsTheOldFile) {
  TempDir dir;
  const std::string target = dir.File("old.raw");
  const Bytes old(100, 0x42);
  for (const std::int32_t width : {1, 64, 333, 1024}) {
    for (const std::int32_t height : {1, 3, 301}) {
      std::vector<TColor> pixels(std::size_t(width) * std::size_t(height));
      for (std::size_t p = 0; p < pixels.size(); ++p) pixels[p] = kFour[p / 3 % 4];
      pixels.back() = 0x123456;
      const TBitmap bitmap = MakeBitmap(width, pixels);
      for (const auto layout : {rlRLE, rlPacked}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) +
                     (layout == rlRLE ? ", rle" : ", packed"));
        WriteFile(target, old);
        try {
          Save(target, bitmap, kFour, layout);
          ADD_FAILURE() << "no error";
        } catch (const platform::Error& e) {
          EXPECT_EQ(e.Code(), pz::TCode::kListIndex);
          EXPECT_STREQ(e.what(), "List index out of bounds (4)");
        }
        EXPECT_EQ(ReadFile(target), old);
        EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"old.raw"});
      }
    }
  }
}

// --- Round trip ------------------------------------------------------------------------

// Every file the saver writes loads back to the grey of each pixel's colour index.
TEST(SaverRoundTrip, EveryPixelLoadsBackAsTheGreyOfItsIndex) {
  std::mt19937 random(20261215);
  const auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  TempDir dir;
  const std::string file = dir.File("trip.raw");
  int misreadAsRle = 0;
  for (int picture = 0; picture < 150; ++picture) {
    // One to four distinct colours, some of them equally bright; long stretches of one
    // colour so that runs get cut at 63.
    TColorList census;
    while (census.size() < std::size_t(uniform(1, 4))) {
      const TColor c =
          uniform(0, 3) == 0 ? TColor(0x0000FF) << (8 * uniform(0, 2)) : uniform(0, 0xFFFFFF);
      if (std::find(census.begin(), census.end(), c) == census.end()) census.push_back(c);
    }
    const std::int32_t width = uniform(1, 150);
    const std::int32_t height = uniform(1, 5);
    std::vector<TColor> pixels;
    TColor current = census[0];
    for (int i = 0; i < width * height; ++i) {
      if (uniform(0, 9) == 0) current = census[std::size_t(uniform(0, int(census.size()) - 1))];
      pixels.push_back(current);
    }
    const TBitmap bitmap = MakeBitmap(width, pixels);
    TColorList palette = census;
    platform::BuildPalette(palette);

    for (const auto layout : {rlRLE, rlPacked}) {
      SCOPED_TRACE("picture " + std::to_string(picture) + (layout == rlRLE ? " rle" : " packed"));
      Save(file, bitmap, palette, layout);
      const Bytes bytes = ReadFile(file);
      // A packed file whose first pixel bytes happen to read as 4 x height is taken for
      // an RLE file: the format cannot tell them apart.
      if (layout == rlPacked && bytes.size() >= 12 &&
          std::int64_t{4} * height == pz::LittleEndian32(&bytes[8])) {
        ++misreadAsRle;
        continue;
      }
      testing_support::RecordingHost host;
      const auto loaded = platform::LoadRaw(file, host);
      ASSERT_TRUE(loaded);
      ASSERT_EQ(loaded->Width(), width);
      ASSERT_EQ(loaded->Height(), height);
      for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
          ASSERT_EQ(loaded->Pixel(x, y), pz::GreyLevel(PaletteIndexOf(palette, bitmap.Pixel(x, y))))
              << "at " << x << ", " << y;
    }
  }
  EXPECT_LT(misreadAsRle, 5);  // the generator must not dodge the packed layout
}

}  // namespace

namespace {

// --- The kernels ---------------------------------------------------------------------------

#if defined(__x86_64__) && defined(__GNUC__)
// The kernels in use are the widest the units allow and the processor has; where it lacks
// the units asked for, the test says which ran instead.
TEST(SaverKernels, AreTheOnesTheVectorUnitsName) {
  const char* asked = std::getenv("PALLARIZER_VECTOR_UNITS");
  const std::string units = asked != nullptr && *asked != '\0' ? asked : "widest";
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2");
  const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
                      __builtin_cpu_supports("bmi2");
  const bool vbmi2 =
      avx512 && __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2");
  std::string pixels = "plain", runs = "plain";
  const bool wide = units == "avx512" || units == "widest";
  if (wide && avx512) {
    pixels = "avx512";
    if (vbmi2) runs = "avx512-vbmi2";
  } else if (units != "plain" && avx2) {
    pixels = "avx2";
  }
  const std::string expected = "pixels=" + pixels + " runs=" + runs;
  if ((units == "avx2" && !avx2) || (wide && !avx512) || (wide && avx512 && !vbmi2))
    std::cout << "note: this processor lacks some of the units " << units
              << " allows; the kernels that ran are " << expected << "\n";
  EXPECT_EQ(pz::KernelsInUse(), expected) << "PALLARIZER_VECTOR_UNITS=" << units;
}
#endif

}  // namespace
