// The core library on its own, bytes in memory in and out: decoding, failures as values
// with their texts, encoding into byte sinks, the judgement of info, and the agreement of
// the judgement with what decoding draws on random and hostile files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/census.h"
#include "core/decode.h"
#include "core/encode.h"
#include "core/format.h"
#include "core/image.h"
#include "core/inspect.h"
#include "core/reduce.h"
#include "core/status.h"
#include "pallarizer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using pz::TCode;

Bytes Le32(std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

// Concatenates pieces: Raw({Le32(2), Le32(1), {0x13}}).
Bytes Raw(std::initializer_list<Bytes> pieces) {
  Bytes out;
  for (const Bytes& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

pz::TRawBytes View(const Bytes& file) {
  return {file.data(), file.size()};
}

// Colour indexes as text, rows one after the other: '0'..'3', '.' where nothing is drawn.
std::string IndexText(const pz::TImage& raster) {
  std::string out;
  for (std::int32_t y = 0; y < raster.view.height && !raster.Null(); ++y)
    for (std::int32_t x = 0; x < raster.view.width; ++x) {
      const std::uint8_t v = raster.view.Row(y)[x];
      out += v == 255 ? '.' : char('0' + v);
    }
  return out;
}

// A picture of colour indexes, one byte a pixel, as the encoder takes it.
pz::TPixelView IndexView(const Bytes& indexes, std::int32_t width) {
  const auto height = width == 0 ? 0 : std::int32_t(indexes.size() / std::size_t(width));
  return {indexes.data(), width, height, width, pz::TPixelFormat::kIndex8};
}

// Grey i at index i.
const pz::TColorList kLevels{pz::GreyLevel(0), pz::GreyLevel(1), pz::GreyLevel(2),
                             pz::GreyLevel(3)};

// --- Decoding from memory -----------------------------------------------------------------

struct DecodeCase {
  const char* name;
  Bytes file;
  TCode code;
  std::int32_t width;
  std::int32_t height;
  std::string pixels;  // IndexText of the result, for success
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.name;
}

// 3 x 2 RLE with a table of two entries: row 0 starts at 16, row 1 at 16 + row0.size().
Bytes Rle3x2(const Bytes& row0, const Bytes& row1) {
  return Raw({Le32(3), Le32(2), Le32(8), Le32(4 + std::int32_t(row0.size())), row0, row1});
}

const DecodeCase kDecodeCases[] = {
    {"Packed", Raw({Le32(2), Le32(1), {0x13}}), TCode::kOk, 2, 1, "31"},
    {"PackedOddCountIgnoresTheFiller", Raw({Le32(3), Le32(1), {0x21, 0x33}}), TCode::kOk, 3, 1,
     "123"},
    {"PackedOddWidthStartsRowsInsideBytes", Raw({Le32(3), Le32(2), {0x10, 0x32, 0x01}}), TCode::kOk,
     3, 2, "012310"},
    {"PackedShortLeavesWhite", Raw({Le32(2), Le32(2), {0x21}}), TCode::kOk, 2, 2, "12.."},
    {"PackedSurplusIsDropped", Raw({Le32(2), Le32(1), {0x13, 0xFF, 0xFF}}), TCode::kOk, 2, 1, "31"},
    {"Rle", Raw({Le32(2), Le32(1), Le32(4), {0x07, 0x05}}), TCode::kOk, 2, 1, "31"},
    {"RleRowsByTheirOffsets", Rle3x2({0x0D}, {0x0D}), TCode::kOk, 3, 2, "111111"},
    {"RleShortRowLeavesWhite", Rle3x2({0x05}, {0x0E}), TCode::kOk, 3, 2, "1..222"},
    {"RleLongRowDropsItsSurplus", Rle3x2({0x12}, {0x0D}), TCode::kOk, 3, 2, "222111"},
    // A row that has drawn nothing at the next row's start never leaves: row 1's runs land
    // in it.
    {"RleCountZeroRowTakesTheNextRow", Rle3x2({0x00}, {0x0D}), TCode::kOk, 3, 2, "111..."},
    {"RleCountZeroBytesDrawNothing", Rle3x2({0x01, 0x09, 0x02, 0x07}, {0x0D}), TCode::kOk, 3, 2,
     "113111"},
    // Row 1 starts where row 0 does (an empty row 0): the switch never comes.
    {"RleEqualStartsKeepOneRow", Raw({Le32(3), Le32(2), Le32(8), Le32(4), {0x0D, 0x0E}}),
     TCode::kOk, 3, 2, "111..."},
    // Row 2's offset points before row 1's start: row 1 takes the rest.
    {"RleOffsetPointingBack",
     Raw({Le32(2), Le32(3), Le32(12), Le32(9), Le32(4), {0x09, 0x0A, 0x07, 0x0B}}), TCode::kOk, 2,
     3, "1122.."},
    {"RleOffsetPastTheEnd", Raw({Le32(2), Le32(2), Le32(8), Le32(100), {0x09, 0x06}}), TCode::kOk,
     2, 2, "11.."},
    {"RleLastRowTakesTheRest", Raw({Le32(2), Le32(1), Le32(4), {0x05, 0x0A, 0x0F}}), TCode::kOk, 2,
     1, "12"},
    {"RleEndsInsideItsTable", Raw({Le32(2), Le32(3), Le32(12), {0x05, 0x00}}), TCode::kRefused, 0,
     0, ""},
    // Packed pixels whose first word is 4 * height are an RLE file to every reader.
    {"PackedTakenForRle", Raw({Le32(2), Le32(4), {0x10, 0x00, 0x00, 0x00}}), TCode::kRefused, 0, 0,
     ""},
    {"RleRowStartOverflows", Raw({Le32(1), Le32(2), Le32(8), Le32(0x7FFFFFFF), {0x05, 0x05}}),
     TCode::kIntOverflow, 0, 0, ""},
    {"TooShort", Bytes{1, 0, 0, 0, 1, 0, 0}, TCode::kTooShort, 0, 0, ""},
    {"Empty", Bytes{}, TCode::kTooShort, 0, 0, ""},
    {"NoWidth", Raw({Le32(0), Le32(2), Le32(8), Le32(4)}), TCode::kOk, 0, 2, ""},
    {"NoHeight", Raw({Le32(3), Le32(0)}), TCode::kOk, 3, 0, ""},
    {"RleOfHeightZero", Raw({Le32(3), Le32(0), Le32(0)}), TCode::kRangeError, 0, 0, ""},
    {"NoWidthNegativeHeight", Raw({Le32(0), Le32(-1)}), TCode::kRangeError, 0, 0, ""},
    {"NegativeWidth", Raw({Le32(-1), Le32(2), {0x33}}), TCode::kOutOfResources, 0, 0, ""},
    {"PastTheCap", Raw({Le32(1 << 14), Le32(1 << 13), {0x33}}), TCode::kOutOfResources, 0, 0, ""},
};

class CoreDecodeTest : public testing::TestWithParam<DecodeCase> {};

// Each file decodes to its pixels or fails with its code and that code's text, into greys
// and into indexes alike, rows padded or not.
TEST_P(CoreDecodeTest, DrawsThePixelsOrFailsWithTheText) {
  const DecodeCase& c = GetParam();
  const std::string texts[] = {
      "",
      "This is not a valid RLE compressed RAW file! Then why are you seeing this???",
      "The file is too short to be a Visual RAW file.",
      "Out of system resources",
      "Out of memory",
      "",
      "Integer overflow",
      "Range check error",
  };
  pz::TImage indexes;
  const pz::TStatus status = pz::DecodeGreys(View(c.file), indexes, true);
  EXPECT_EQ(status.code, c.code);
  EXPECT_EQ(status.text, texts[static_cast<int>(c.code)]);
  if (c.code != TCode::kOk) return;
  EXPECT_EQ(indexes.view.width, c.width);
  EXPECT_EQ(indexes.view.height, c.height);
  EXPECT_EQ(IndexText(indexes), c.pixels);
  EXPECT_EQ(indexes.Null(), c.pixels.empty());
  EXPECT_EQ(indexes.view.format, pz::TPixelFormat::kIndex8);

  pz::TImage greys;
  ASSERT_TRUE(pz::DecodeGreys(View(c.file), greys, false, 16).Ok());
  EXPECT_EQ(greys.view.format, pz::TPixelFormat::kGrey8);
  EXPECT_EQ(greys.view.stride % 16, 0);
  for (std::int32_t y = 0; y < greys.view.height && !greys.Null(); ++y) {
    for (std::int32_t x = 0; x < greys.view.width; ++x) {
      const int index = indexes.view.Row(y)[x];
      EXPECT_EQ(greys.view.Row(y)[x], index == 255 ? 0xFF : index * 0x53) << x << "," << y;
    }
    // The bytes that pad a row are 0.
    for (auto x = std::ptrdiff_t{greys.view.width}; x < greys.view.stride; ++x)
      EXPECT_EQ(greys.view.Row(y)[x], 0) << x << "," << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, CoreDecodeTest, testing::ValuesIn(kDecodeCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A sink's failure ends decoding with it; the rest of the file is not looked at.
TEST(CoreDecode, SinkFailureEndsTheDecoding) {
  struct Refusing : pz::TPixelSink {
    pz::TStatus Begin(std::int32_t, std::int32_t, pz::TRasterTarget&) override {
      return pz::Fail(TCode::kOutOfResources);
    }
  } sink;
  const Bytes file = Raw({Le32(2), Le32(1), {0x13}});
  EXPECT_EQ(pz::DecodeRaw(View(file), sink).code, TCode::kOutOfResources);
}

// --- Encoding into byte sinks -------------------------------------------------------------

struct EncodeCase {
  const char* name;
  std::int32_t width;
  Bytes indexes;
  Bytes packed;  // the pixel bytes after the header
  Bytes rle;     // the table and run bytes after the header
};

void PrintTo(const EncodeCase& c, std::ostream* os) {
  *os << c.name;
}

const EncodeCase kEncodeCases[] = {
    {"TwoPixels", 2, {3, 1}, {0x13}, Raw({Le32(4), {0x07, 0x05}})},
    {"OddCountGetsFillerZero", 3, {1, 2, 3}, {0x21, 0x03}, Raw({Le32(4), {0x05, 0x06, 0x07}})},
    {"RowsByOffsets",
     3,
     {1, 1, 1, 1, 1, 1},
     {0x11, 0x11, 0x11},
     Raw({Le32(8), Le32(5), {0x0D, 0x0D}})},
    {"RunOf63IsOneByte", 63, Bytes(63, 0), Bytes(32, 0), Raw({Le32(4), {0xFC}})},
    {"RunsAreCutAt63", 130, Bytes(130, 2), Bytes(65, 0x22), Raw({Le32(4), {0xFE, 0xFE, 0x12}})},
};

class CoreEncodeTest : public testing::TestWithParam<EncodeCase> {};

// A file-like sink: it can go back over what it holds, and the RLE table comes last.
struct RewritingSink : pz::TMemorySink {
  bool CanRewrite() const override { return true; }
  pz::TStatus Rewrite(std::size_t offset, const std::uint8_t* data, std::size_t size) override {
    if (offset + size > bytes.size()) return pz::Fail(TCode::kWriteError);
    std::copy(data, data + size, bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    ++rewrites;
    return pz::Ok();
  }
  int rewrites = 0;
};

TEST_P(CoreEncodeTest, WritesTheBytesOfBothLayoutsIntoAnySink) {
  const EncodeCase& c = GetParam();
  const pz::TPixelView view = IndexView(c.indexes, c.width);
  const Bytes header = Raw({Le32(view.width), Le32(view.height)});
  for (const pz::TRawLayout layout : {pz::rlPacked, pz::rlRLE}) {
    const Bytes expected = Raw({header, layout == pz::rlRLE ? c.rle : c.packed});
    pz::TMemorySink sink;
    ASSERT_TRUE(pz::SaveRaw(view, kLevels, layout, sink).Ok());
    EXPECT_EQ(sink.bytes, expected) << pz::LayoutName(layout);
    RewritingSink rewriting;
    ASSERT_TRUE(pz::SaveRaw(view, kLevels, layout, rewriting).Ok());
    EXPECT_EQ(rewriting.bytes, expected) << pz::LayoutName(layout);
    EXPECT_EQ(rewriting.rewrites, layout == pz::rlRLE ? 1 : 0);
    Bytes file;
    ASSERT_TRUE(pz::EncodeRaw(view, kLevels, layout, file).Ok());
    EXPECT_EQ(file, expected) << pz::LayoutName(layout);
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, CoreEncodeTest, testing::ValuesIn(kEncodeCases),
                         [](const auto& param) { return std::string(param.param.name); });

// Failures as values: a colour the palette lacks, a sink that fails, a census of more
// than four colours, a pixel that is none of the four greys.
TEST(CoreEncode, FailuresComeBackWithTheirTexts) {
  const Bytes indexes{0, 1, 2, 3};
  const pz::TPixelView view = IndexView(indexes, 2);
  Bytes file;
  pz::TStatus s = pz::EncodeRaw(view, {pz::GreyLevel(0), pz::GreyLevel(1), pz::GreyLevel(2), 7},
                                pz::rlRLE, file);
  EXPECT_EQ(s.code, TCode::kListIndex);
  EXPECT_EQ(s.text, "List index out of bounds (4)");

  // A sink that can go back hears of the colour the palette lacks too.
  RewritingSink rewriting;
  s = pz::SaveRaw(view, {pz::GreyLevel(0), pz::GreyLevel(1), pz::GreyLevel(2), 7}, pz::rlRLE,
                  rewriting);
  EXPECT_EQ(s.code, TCode::kListIndex);

  struct Failing : pz::TByteSink {
    pz::TStatus Write(const std::uint8_t*, std::size_t) override {
      return pz::Fail(TCode::kWriteError);
    }
  } failing;
  struct FailingBack : RewritingSink {
    pz::TStatus Rewrite(std::size_t, const std::uint8_t*, std::size_t) override {
      return pz::Fail(TCode::kWriteError);
    }
  } failingBack;
  for (const pz::TRawLayout layout : {pz::rlPacked, pz::rlRLE}) {
    s = pz::SaveRaw(view, kLevels, layout, failing);
    EXPECT_EQ(s.code, TCode::kWriteError);
    EXPECT_EQ(s.text, "Stream write error");
  }
  s = pz::SaveRaw(view, kLevels, pz::rlRLE, failingBack);
  EXPECT_EQ(s.code, TCode::kWriteError);

  const std::uint32_t five[] = {0x000000, 0x111111, 0x222222, 0x333333, 0x444444};
  const pz::TPixelView colours{reinterpret_cast<const std::uint8_t*>(five), 5, 1, 20,
                               pz::TPixelFormat::kColor32};
  pz::TMemorySink sink;
  std::size_t count = 0;
  s = pz::EncodeWithCensus(colours, pz::rlRLE, sink, &count);
  EXPECT_EQ(s.code, TCode::kTooManyColors);
  EXPECT_EQ(s.text,
            "The current bitmap has 5 unique colors. The Tevarin unit does only support 4 colors. "
            "Please reduce number of colors in your favourite image editing software, and try "
            "again.");
  EXPECT_EQ(count, 5u);
  EXPECT_TRUE(sink.bytes.empty());

  s = pz::EncodeWithLevels(colours, pz::rlPacked, sink);
  EXPECT_EQ(s.code, TCode::kNotALevel);
  EXPECT_EQ(s.text,
            "pixel (1, 0) is 111111, not one of the four greys 000000 535353 A6A6A6 F9F9F9 "
            "(--reduce maps any colour to them)");
}

// Rows are converted to colours a run at a time (the census, the saver): the same colours
// as pixel by pixel, for every format, from any pixel of the row on.
TEST(CorePixels, RowsConvertAsEachPixelDoes) {
  Bytes row;
  for (int i = 0; i < 4 * 300; ++i) row.push_back(std::uint8_t(i * 7 + i / 4));
  for (const auto format :
       {pz::TPixelFormat::kColor32, pz::TPixelFormat::kRgba32, pz::TPixelFormat::kBgra32,
        pz::TPixelFormat::kGrey8, pz::TPixelFormat::kIndex8, pz::TPixelFormat::kIndex2}) {
    // Every index 0..3 and beyond, whatever the pattern above.
    if (format == pz::TPixelFormat::kIndex8)
      for (std::size_t i = 0; i < row.size(); ++i) row[i] = std::uint8_t(i % 6);
    const pz::TPixelView view{row.data(), 300, 1, std::ptrdiff_t(row.size()), format};
    // From a pixel inside a byte of four, ending inside one too.
    for (const std::int32_t x : {0, 3, 77, 298})
      for (const std::int32_t count : {300 - x, (300 - x) / 2 + 1}) {
        std::vector<pz::TColor> colours(static_cast<std::size_t>(count));
        pz::PixelsAt(view, row.data(), x, count, colours.data());
        for (std::int32_t i = 0; i < count; ++i)
          ASSERT_EQ(colours[std::size_t(i)], pz::PixelAt(view, row.data(), x + i))
              << "format " << int(format) << ", from " << x << ", pixel " << i;
      }
  }
}

// 16 to 8 bits rounds to the nearest (v / 257), halves up; CMYK to RGB takes the
// complements' product, rounded down. The edges where truncating or rounding the other
// way would give another byte.
TEST(CorePixels, WideSamplesAndCmykBecomeBytesByOneRule) {
  const struct {
    std::uint16_t wide;
    int narrow;
  } samples[] = {{0x0000, 0},   {0x0080, 0},   {0x0081, 1},   {0x00FF, 1},
                 {0x0100, 1},   {0x7FFF, 127}, {0x8000, 128}, {0x8080, 128},
                 {0xFF7E, 254}, {0xFF7F, 255}, {0xFEFF, 254}, {0xFFFF, 255}};
  for (const auto& s : samples) EXPECT_EQ(pz::Narrow16(s.wide), s.narrow) << s.wide;
  for (std::uint32_t v = 0; v <= 0xFFFF; ++v) {
    ASSERT_EQ(pz::Narrow16(std::uint16_t(v)), int(v / 257.0 + 0.5)) << v;
    ASSERT_EQ(pz::ScaleSample(v, 65535), pz::Narrow16(std::uint16_t(v))) << v;
  }
  // Another maximum (a PGM's): the nearest, halves up.
  EXPECT_EQ(pz::ScaleSample(333, 1000), 85);
  EXPECT_EQ(pz::ScaleSample(499, 1000), 127);
  EXPECT_EQ(pz::ScaleSample(500, 1000), 128);
  EXPECT_EQ(pz::ScaleSample(256, 256), 255);
  EXPECT_EQ(pz::ScaleSample(128, 256), 128);
  const struct {
    std::uint8_t ink, black;
    int channel;
  } cmyk[] = {{0, 0, 255}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},  {1, 0, 254},
              {0, 1, 254}, {1, 1, 253},   {128, 0, 127}, {128, 128, 63}, {127, 127, 64},
              {254, 0, 1}, {254, 254, 0}, {100, 50, 124}};
  for (const auto& c : cmyk)
    EXPECT_EQ(pz::CmykChannel(c.ink, c.black), c.channel) << int(c.ink) << ", " << int(c.black);
}

// Four indexes a byte, the first pixel lowest; what is past the last pixel is 0.
TEST(CorePixels, IndexesPackFourAByte) {
  const Bytes indexes = {1, 2, 3, 0, 3, 3, 1, 2, 2};
  for (std::size_t count = 0; count <= indexes.size(); ++count) {
    Bytes packed((count + 3) / 4, 0xAA);
    pz::PackIndex2(indexes.data(), count, packed.data());
    const pz::TPixelView view{packed.data(), std::int32_t(count), 1, 3, pz::TPixelFormat::kIndex2};
    for (std::size_t x = 0; x < count; ++x) {
      EXPECT_EQ(pz::PixelAt(view, packed.data(), std::int32_t(x)), pz::GreyLevel(indexes[x]))
          << count << " pixels, pixel " << x;
    }
    if (count % 4 != 0) {
      EXPECT_EQ(packed.back() >> 2 * (count % 4), 0) << count << " pixels";
    }
  }
  EXPECT_EQ(pz::RowBytes(pz::TPixelFormat::kIndex2, 9), 3u);
}

// Index 1 but for a 0 early on and a 3 near the end, past the first block of a census.
Bytes LongRow(std::size_t width) {
  Bytes indexes(width, 1);
  indexes[13] = 0;
  indexes[width - 2] = 3;
  return indexes;
}

// An indexed view stands for the colours it points to (the four greys without them): its
// pixels, census, saved bytes and reduced levels are those of the same picture in TColor
// pixels, for either kind of index, the odd pixel of a packed file, a colour twice in the
// table and a kIndex8 value above 3 (no colour, as a spare palette entry has it).
// Rows rounded up to the alignment asked for, with bytes of 0 after each; no image for a
// size of no pixels or over the cap.
TEST(CoreImage, RowsOfTheAlignmentAskedForOrNoneBeyondTheCap) {
  struct Case {
    std::int32_t width, height;
    pz::TPixelFormat format;
    std::size_t alignment;
    std::ptrdiff_t stride;  // 0: no image
  };
  const Case cases[] = {
      {5, 3, pz::TPixelFormat::kIndex8, 1, 5},
      {5, 3, pz::TPixelFormat::kGrey8, 4, 8},
      {5, 2, pz::TPixelFormat::kIndex2, 4, 4},
      {9, 2, pz::TPixelFormat::kIndex2, 1, 3},
      {3, 2, pz::TPixelFormat::kBgra32, 16, 16},
      {7, 1, pz::TPixelFormat::kGrey8, 0, 7},
      {0, 3, pz::TPixelFormat::kGrey8, 4, 0},
      {3, -1, pz::TPixelFormat::kGrey8, 4, 0},
      {1 << 16, 1 << 16, pz::TPixelFormat::kGrey8, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", alignment " +
                 std::to_string(c.alignment));
    const pz::TImage image = pz::NewImage(c.width, c.height, c.format, c.alignment);
    if (c.stride == 0) {
      EXPECT_TRUE(image.Null());
      EXPECT_TRUE(image.Bytes().empty());
      continue;
    }
    ASSERT_FALSE(image.Null());
    EXPECT_EQ(image.view.width, c.width);
    EXPECT_EQ(image.view.height, c.height);
    EXPECT_EQ(image.view.format, c.format);
    EXPECT_EQ(image.view.stride, c.stride);
    EXPECT_EQ(image.Bytes().size(), std::size_t(c.stride) * std::size_t(c.height));
    const auto used = std::ptrdiff_t(pz::RowBytes(c.format, std::size_t(c.width)));
    for (std::int32_t y = 0; y < c.height; ++y)
      for (std::ptrdiff_t x = used; x < c.stride; ++x) EXPECT_EQ(image.view.Row(y)[x], 0);
  }
}

// A copy shares the pixels, which live as long as any copy does.
TEST(CoreImage, CopiesShareThePixelsAndKeepThemAlive) {
  pz::TImage image = pz::NewImage(4, 2, pz::TPixelFormat::kIndex8);
  ASSERT_FALSE(image.Null());
  for (std::size_t i = 0; i < 8; ++i) image.Pixels()[i] = std::uint8_t(i % 4);
  const pz::TImage copy = image;
  EXPECT_EQ(copy.view.pixels, image.view.pixels);
  image = {};
  EXPECT_EQ(Bytes(copy.Bytes().begin(), copy.Bytes().end()), (Bytes{0, 1, 2, 3, 0, 1, 2, 3}));
}

TEST(CoreIndexedViews, AreCountedSavedAndReducedAsTheColoursTheyPointTo) {
  const pz::TColor photo[4] = {0x102030, 0xF0E0D0, 0x00FF00, 0x808080};
  const pz::TColor twice[4] = {0x0000FF, 0xFFFFFF, 0x0000FF, pz::clInvalid};
  const struct {
    const char* name;
    pz::TPixelFormat format;
    const pz::TColor* colours;
    std::int32_t width, height;
    Bytes indexes;  // a byte a pixel
  } cases[] = {
      {"greys, kIndex2",
       pz::TPixelFormat::kIndex2,
       nullptr,
       5,
       3,
       {3, 1, 0, 2, 2, 1, 1, 1, 3, 0, 0, 3, 2, 2, 1}},
      {"colours, kIndex2",
       pz::TPixelFormat::kIndex2,
       photo,
       5,
       3,
       {3, 1, 0, 2, 2, 1, 1, 1, 3, 0, 0, 3, 2, 2, 1}},
      {"colours, kIndex2, odd count",
       pz::TPixelFormat::kIndex2,
       photo,
       7,
       1,
       {2, 2, 0, 0, 0, 2, 0}},
      {"colours, kIndex8", pz::TPixelFormat::kIndex8, photo, 3, 3, {1, 3, 3, 0, 1, 2, 2, 2, 1}},
      {"greys, kIndex8, each at its place",
       pz::TPixelFormat::kIndex8,
       nullptr,
       4,
       2,
       {0, 1, 2, 3, 3, 2, 1, 0}},
      {"a colour twice", pz::TPixelFormat::kIndex2, twice, 6, 1, {2, 1, 0, 0, 2, 1}},
      {"a value above 3", pz::TPixelFormat::kIndex8, photo, 5, 1, {1, 9, 1, 0, 9}},
      // Rows are counted a block at a time: a colour first met in the second block.
      {"a long row, kIndex2", pz::TPixelFormat::kIndex2, photo, 4099, 1, LongRow(4099)},
      {"a long row, kIndex8", pz::TPixelFormat::kIndex8, photo, 4099, 1, LongRow(4099)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t stride = c.format == pz::TPixelFormat::kIndex2 ? (c.width + 3) / 4 : c.width;
    Bytes pixels(std::size_t(stride * c.height));
    std::vector<pz::TColor> expected;
    for (std::int32_t y = 0; y < c.height; ++y) {
      const std::uint8_t* row = c.indexes.data() + std::size_t(y * c.width);
      if (c.format == pz::TPixelFormat::kIndex2)
        pz::PackIndex2(row, std::size_t(c.width), pixels.data() + std::size_t(y * stride));
      else
        std::copy(row, row + c.width, pixels.begin() + y * stride);
      for (std::int32_t x = 0; x < c.width; ++x)
        expected.push_back(row[x] > 3  ? pz::clInvalid
                           : c.colours ? c.colours[row[x]]
                                       : pz::GreyLevel(row[x]));
    }
    pz::TPixelView indexed{pixels.data(), c.width, c.height, stride, c.format};
    indexed.colours = c.colours;
    const pz::TPixelView colours = pz::ColorView(expected.data(), c.width, c.height);

    for (std::int32_t y = 0; y < c.height; ++y) {
      std::vector<pz::TColor> row(std::size_t(c.width) - 1);
      pz::PixelsAt(indexed, indexed.Row(y), 1, c.width - 1, row.data());
      for (std::int32_t x = 0; x < c.width; ++x) {
        const pz::TColor want = expected[std::size_t(y * c.width + x)];
        ASSERT_EQ(pz::PixelAt(indexed, indexed.Row(y), x), want) << x << ", " << y;
        if (x > 0) {
          ASSERT_EQ(row[std::size_t(x - 1)], want) << x << ", " << y;
        }
      }
    }

    pz::TCensus census, expectedCensus;
    ASSERT_TRUE(pz::CollectColors(indexed, census).Ok());
    ASSERT_TRUE(pz::CollectColors(colours, expectedCensus).Ok());
    EXPECT_EQ(census.colors, expectedCensus.colors);
    pz::TColorList palette = expectedCensus.colors;
    ASSERT_TRUE(pz::BuildPalette(palette).Ok());
    for (const pz::TRawLayout layout : {pz::rlRLE, pz::rlPacked}) {
      Bytes got, want;
      ASSERT_TRUE(pz::EncodeRaw(colours, palette, layout, want).Ok());
      ASSERT_TRUE(pz::EncodeRaw(indexed, palette, layout, got).Ok());
      EXPECT_EQ(got, want) << (layout == pz::rlRLE ? "RLE" : "packed");
      // A palette that lacks one of the colours, as for a colour the saver cannot place.
      pz::TColorList lacking = palette;
      std::replace(lacking.begin(), lacking.end(), expected[0], pz::TColor{0x123456});
      EXPECT_EQ(pz::EncodeRaw(indexed, lacking, layout, got).code, TCode::kListIndex);
    }

    pz::TImage levels, expectedLevels;
    ASSERT_TRUE(pz::Reduce(indexed, {}, levels).Ok());
    ASSERT_TRUE(pz::Reduce(colours, {}, expectedLevels).Ok());
    EXPECT_TRUE(std::ranges::equal(levels.Bytes(), expectedLevels.Bytes()));
  }
  // Indexes at their places in the palette but a value above 3 (no colour).
  const Bytes above{0, 1, 2, 3, 3, 2, 1, 9};
  for (const pz::TRawLayout layout : {pz::rlRLE, pz::rlPacked}) {
    Bytes file;
    EXPECT_EQ(pz::EncodeRaw(IndexView(above, 4), kLevels, layout, file).code, TCode::kListIndex);
  }
}

// The greys and white are told from every other byte, and from colours that share a byte
// with a grey.
TEST(CorePixels, GreysAndWhiteAreToldFromEveryOtherValue) {
  const Bytes greysAndWhite = {0x00, 0x53, 0xA6, 0xF9, 0xFF};
  for (std::uint32_t v = 0; v < 256; ++v) {
    const auto at = std::find(greysAndWhite.begin(), greysAndWhite.end(), v);
    const bool known = at != greysAndWhite.end();
    const auto byte = static_cast<std::uint8_t>(v);
    ASSERT_EQ(pz::IsGreyOrWhite(byte), known ? 1u : 0u) << v;
    ASSERT_EQ(pz::IsGreyOrWhite(static_cast<pz::TColor>(v * 0x010101)), known ? 1u : 0u) << v;
    ASSERT_EQ(pz::GreyOrWhitePosition(byte), known ? at - greysAndWhite.begin() : 0) << v;
  }
  for (const pz::TColor colour : {0x000053, 0x53A653, 0xFFFFF9, 0x01000000, pz::clInvalid})
    EXPECT_EQ(pz::IsGreyOrWhite(colour), 0u) << colour;
}

// A value's place among four is the first that holds it (places may repeat, as a census's
// unused ones do); a value none holds clears the flag for good.
TEST(CorePixels, AValuesPlaceAmongFourIsTheFirstThatHoldsIt) {
  const std::uint8_t four[4] = {7, 9, 7, 5};
  const struct {
    std::uint8_t value;
    int place;  // -1: none
  } cases[] = {{7, 0}, {9, 1}, {5, 3}, {6, -1}};
  std::uint8_t all = 1;
  for (const auto& c : cases) {
    std::uint8_t found = 1;
    const int place = pz::IndexAmongFour(c.value, four, found);
    EXPECT_EQ(found != 0, c.place >= 0) << int(c.value);
    if (c.place >= 0) {
      EXPECT_EQ(place, c.place) << int(c.value);
    }
    pz::IndexAmongFour(c.value, four, all);
  }
  EXPECT_EQ(pz::IndexAmongFour(std::uint8_t{7}, four, all), 0);
  EXPECT_EQ(all, 0);
}

// Level indexes are checked a whole row at a time: the levels used (which choose the packed
// filler) and any index above 3 must come out as from the greys they stand for, pixel by
// pixel.
TEST(CoreLevelsPalette, IndexesGiveWhatTheirGreysGive) {
  const std::vector<Bytes> pictures = {
      {0, 0, 0, 0, 0, 0}, {3, 3, 3, 3, 3, 3}, {0, 3, 0, 3, 3, 0},  {1, 2, 1, 2, 2, 1},
      {0, 1, 2, 3, 3, 3}, {0, 1, 2, 4, 3, 3}, {0, 1, 2, 3, 32, 3}, {255, 0, 0, 0, 0, 0},
  };
  for (const Bytes& indexes : pictures) {
    Bytes greys;
    for (const std::uint8_t i : indexes) greys.push_back(i <= 3 ? std::uint8_t(i * 0x53) : 0x01);
    const pz::TPixelView asGreys{greys.data(), 3, 2, 3, pz::TPixelFormat::kGrey8};
    pz::TColorList palette, expectedPalette;
    int filler = -1, expectedFiller = -1;
    const pz::TStatus s = pz::LevelsPalette(IndexView(indexes, 3), palette, filler);
    const pz::TStatus expected = pz::LevelsPalette(asGreys, expectedPalette, expectedFiller);
    SCOPED_TRACE(testing::PrintToString(indexes));
    ASSERT_EQ(s.code, expected.code) << s.text;
    if (!s.Ok()) {
      // The same pixel named (its colour is no grey either way).
      EXPECT_EQ(s.text.substr(0, s.text.find(" is ")),
                expected.text.substr(0, expected.text.find(" is ")));
      continue;
    }
    EXPECT_EQ(palette, expectedPalette);
    EXPECT_EQ(filler, expectedFiller);
  }
}

// --- The status list through the C API -------------------------------------------------

// Every status: its number under its name and its old name, the name pz_status_name gives,
// and the text, byte for byte as the programs have always shown it.
struct TStatusCase {
  int code;
  int oldName;  // the same code by its old name
  int number;
  const char* name;
  const char* text;
};

const TStatusCase kStatusCases[] = {
    {PZ_OK, PZ_OK, 0, "PZ_OK", ""},
    {PZ_INCOMPLETE_ROW_TABLE, PZ_REFUSED, 1, "PZ_INCOMPLETE_ROW_TABLE",
     "This is not a valid RLE compressed RAW file! Then why are you seeing this???"},
    {PZ_TOO_SHORT, PZ_TOO_SHORT, 2, "PZ_TOO_SHORT",
     "The file is too short to be a Visual RAW file."},
    {PZ_PICTURE_TOO_LARGE, PZ_OUT_OF_RESOURCES, 3, "PZ_PICTURE_TOO_LARGE",
     "Out of system resources"},
    {PZ_NO_WORKING_MEMORY, PZ_OUT_OF_MEMORY, 4, "PZ_NO_WORKING_MEMORY", "Out of memory"},
    {PZ_NO_MEMORY_FOR_FILE, PZ_MEMORY_STREAM, 5, "PZ_NO_MEMORY_FOR_FILE",
     "Out of memory while expanding memory stream"},
    {PZ_FORMAT_OVERFLOW, PZ_INT_OVERFLOW, 6, "PZ_FORMAT_OVERFLOW", "Integer overflow"},
    {PZ_OUT_OF_RANGE, PZ_RANGE_ERROR, 7, "PZ_OUT_OF_RANGE", "Range check error"},
    {PZ_NOT_IN_PALETTE, PZ_LIST_INDEX, 8, "PZ_NOT_IN_PALETTE", "List index out of bounds (4)"},
    {PZ_TOO_MANY_COLORS, PZ_TOO_MANY_COLORS, 9, "PZ_TOO_MANY_COLORS",
     "The Tevarin unit does only support 4 colors."},
    {PZ_NOT_A_LEVEL, PZ_NOT_A_LEVEL, 10, "PZ_NOT_A_LEVEL",
     "not one of the four greys 000000 535353 A6A6A6 F9F9F9 (--reduce maps any colour to them)"},
    {PZ_WRITE_FAILED, PZ_WRITE_ERROR, 11, "PZ_WRITE_FAILED", "Stream write error"},
    {PZ_CANCELLED, PZ_CANCELLED, 12, "PZ_CANCELLED", "Operation aborted"},
    {PZ_INVALID_ARGUMENT, PZ_INVALID_ARGUMENT, 13, "PZ_INVALID_ARGUMENT", "Invalid argument"},
};

TEST(CoreStatuses, EveryCodeHasItsNumberNameAndText) {
  ASSERT_EQ(std::size(pz::kStatuses), std::size(kStatusCases));
  for (const TStatusCase& c : kStatusCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.code, c.number);
    EXPECT_EQ(c.oldName, c.number);
    ASSERT_NE(pz_status_name(c.code), nullptr);
    EXPECT_STREQ(pz_status_name(c.code), c.name);
    EXPECT_STREQ(pz_status_text(c.code), c.text);
    // The library's failure of that code says the same.
    const pz::TStatus failure = pz::Fail(static_cast<TCode>(c.code));
    EXPECT_EQ(static_cast<int>(failure.code), c.number);
    EXPECT_EQ(failure.text, c.text);
  }
  EXPECT_EQ(pz::ListIndexText(4), pz_status_text(PZ_NOT_IN_PALETTE));
  for (const int unknown : {-1, 14, 1000}) {
    EXPECT_EQ(pz_status_name(unknown), nullptr);
    EXPECT_STREQ(pz_status_text(unknown), "Unknown status");
  }
}

// What pz_last_error() says of a failure is its status's text, or holds it.
TEST(CoreStatuses, FailuresOfTheCApiGiveTheirStatusText) {
  int32_t width = 0, height = 0;
  uint8_t* out = nullptr;
  const Bytes cut = Raw({Le32(1), Le32(2), Le32(8)});  // the row table ends after one entry
  EXPECT_EQ(pz_decode(cut.data(), cut.size(), &width, &height, &out), PZ_INCOMPLETE_ROW_TABLE);
  EXPECT_STREQ(pz_last_error(), pz_status_text(PZ_INCOMPLETE_ROW_TABLE));
  EXPECT_EQ(pz_decode(cut.data(), 7, &width, &height, &out), PZ_TOO_SHORT);
  EXPECT_STREQ(pz_last_error(), pz_status_text(PZ_TOO_SHORT));
  const Bytes huge = Raw({Le32(1 << 13), Le32((1 << 13) + 1), Le32(0)});
  EXPECT_EQ(pz_decode(huge.data(), huge.size(), &width, &height, &out), PZ_PICTURE_TOO_LARGE);
  EXPECT_STREQ(pz_last_error(), pz_status_text(PZ_PICTURE_TOO_LARGE));

  const uint8_t five[] = {0, 0, 0, 0, 1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0, 4, 4, 4, 0};
  uint8_t* file = nullptr;
  size_t size = 0;
  EXPECT_EQ(pz_encode(five, 5, 1, sizeof five, PZ_LAYOUT_RLE, &file, &size), PZ_TOO_MANY_COLORS);
  EXPECT_NE(std::string(pz_last_error()).find(pz_status_text(PZ_TOO_MANY_COLORS)),
            std::string::npos);
  EXPECT_EQ(pz_encode_levels(five, 5, 1, sizeof five, PZ_LAYOUT_RLE, &file, &size), PZ_NOT_A_LEVEL);
  EXPECT_EQ(std::string(pz_last_error()),
            std::string("pixel (1, 0) is 010101, ") + pz_status_text(PZ_NOT_A_LEVEL));
  EXPECT_EQ(pz_encode(five, 5, 1, sizeof five, 7, &file, &size), PZ_INVALID_ARGUMENT);
  EXPECT_STREQ(pz_last_error(), "invalid argument: layout");
}

// The limits pallarizer.h names are the ones the library keeps.
TEST(CoreStatuses, TheNamedLimitsAreTheLibrarys) {
  EXPECT_EQ(PZ_MAX_PIXELS, int64_t{67108864});
  pz_reduce_options* options = pz_reduce_options_new();
  ASSERT_NE(options, nullptr);
  const std::string side = std::to_string(PZ_MAX_PANEL_SIDE);
  EXPECT_EQ(pz_reduce_options_set(options, "resize", (side + "x1").c_str()), PZ_OK);
  EXPECT_EQ(pz_reduce_options_set(options, "resize", (side + "x1024").c_str()), PZ_OK);
  EXPECT_NE(pz_reduce_options_set(options, "resize", (side + "x1025").c_str()), PZ_OK);
  EXPECT_NE(pz_reduce_options_set(options, "resize",
                                  (std::to_string(PZ_MAX_PANEL_SIDE + 1) + "x1").c_str()),
            PZ_OK);
  pz_reduce_options_free(options);

  // A file of one pixel over the cap is refused before any memory is taken for it.
  const Bytes over = Raw({Le32(static_cast<std::int32_t>(PZ_MAX_PIXELS + 1)), Le32(1), Le32(0)});
  int32_t width = 0, height = 0;
  uint8_t* greys = nullptr;
  EXPECT_EQ(pz_decode(over.data(), over.size(), &width, &height, &greys), PZ_PICTURE_TOO_LARGE);
}

// --- The judgement of info, in memory -----------------------------------------------------

TEST(CoreJudge, SaysWhatTheFileHoldsAgainstItsPicture) {
  pz::TRawJudgement j;
  Bytes clean;
  const Bytes indexes{0, 1, 2, 3, 3, 3};
  ASSERT_TRUE(pz::EncodeRaw(IndexView(indexes, 3), kLevels, pz::rlRLE, clean).Ok());
  ASSERT_TRUE(pz::JudgeRaw(View(clean), j).Ok());
  EXPECT_TRUE(j.Clean());
  EXPECT_TRUE(j.notes.empty());

  ASSERT_TRUE(pz::JudgeRaw(View(Raw({Le32(2), Le32(2), {0x21}})), j).Ok());
  EXPECT_FALSE(j.Clean());
  EXPECT_EQ(j.missingPixels, 2);
  EXPECT_EQ(j.neededSize, 10);

  ASSERT_TRUE(pz::JudgeRaw(View(Raw({Le32(2), Le32(1), {0x13, 0, 0}})), j).Ok());
  EXPECT_EQ(j.surplusBytes, 2);
  EXPECT_FALSE(j.sameAsSaveRaw);

  ASSERT_TRUE(pz::JudgeRaw(View(Rle3x2({0x00}, {0x0D})), j).Ok());
  EXPECT_EQ(j.rowsNotReached, 1);
  EXPECT_EQ(j.shortRows, 0);

  ASSERT_TRUE(pz::JudgeRaw(View(Raw({Le32(2), Le32(3), Le32(12)})), j).Ok());
  EXPECT_FALSE(j.info.tableComplete);
  EXPECT_FALSE(j.Clean());

  ASSERT_TRUE(pz::JudgeRaw(View(Raw({Le32(-3), Le32(2)})), j).Ok());
  EXPECT_FALSE(j.looksLikeRaw);

  const pz::TStatus s = pz::JudgeRaw(View(Bytes{1, 2, 3}), j);
  EXPECT_EQ(s.code, TCode::kTooShort);
  EXPECT_EQ(s.text, "The file is too short to be a Visual RAW file.");
}

// --- The judgement against decoding, on random and hostile files --------------------------

class Files {
 public:
  explicit Files(std::uint32_t seed) : rng_(seed) {}

  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  std::uint8_t Byte() { return std::uint8_t(Below(256)); }

  // What Save RAW writes for a random picture of up to four greys and few pixels: long
  // runs, or noise.
  Bytes Encoded(pz::TRawLayout layout) {
    const std::int32_t width = 1 + Below(70);
    const std::int32_t height = 1 + Below(6);
    Bytes indexes(std::size_t(width) * std::size_t(height));
    const bool runs = Below(2) == 0;
    int index = Below(4);
    for (std::uint8_t& i : indexes) {
      if (!runs || Below(20) == 0) index = Below(4);
      i = std::uint8_t(index);
    }
    pz::TMemorySink file;
    EXPECT_TRUE(pz::EncodeWithCensus(IndexView(indexes, width), layout, file).Ok());
    return file.bytes;
  }

  // A file with one to three faults of the kinds readers meet.
  Bytes Hostile() {
    Bytes file = Encoded(Below(3) == 0 ? pz::rlPacked : pz::rlRLE);
    const auto height = pz::LittleEndian32(file.data() + 4);
    const std::size_t tableEnd = 8 + 4 * std::size_t(height);
    for (int faults = 1 + Below(3); faults > 0; --faults) {
      const int row = 1 + Below(std::max(height, 2) - 1);
      const std::size_t entry = 8 + 4 * std::size_t(row);
      const auto setEntry = [&](std::int64_t start) {
        if (entry + 4 > file.size() || row >= height) return;
        const Bytes value = Le32(std::int32_t(start - std::int64_t(entry)));
        std::copy(value.begin(), value.end(), file.begin() + std::ptrdiff_t(entry));
      };
      const auto previousStart = [&] {
        if (entry > file.size()) return std::size_t{0};  // no entry above to read
        return entry - 4 + std::size_t(pz::LittleEndian32(file.data() + entry - 4));
      };
      const auto runPosition = [&] {
        return tableEnd + std::size_t(Below(int(std::max(file.size(), tableEnd + 1) - tableEnd)));
      };
      switch (Below(10)) {
        case 0:  // back before the row above
          setEntry(std::int64_t(previousStart()) - 1 - Below(4));
          break;
        case 1:  // where the row above starts
          setEntry(std::int64_t(previousStart()));
          break;
        case 2:  // a 32-bit start that overflows
          setEntry(std::int64_t(entry) + 0x7FFFFFFF - Below(8));
          break;
        case 3:  // past the end
          setEntry(std::int64_t(file.size()) + Below(3));
          break;
        case 4:  // count-0 bytes in the runs
          file.insert(file.begin() + std::ptrdiff_t(std::min(runPosition(), file.size())),
                      std::size_t(1 + Below(3)), std::uint8_t(Below(4)));
          break;
        case 5:  // cut, often inside the table
          file.resize(std::min(file.size(), std::size_t(8 + Below(int(file.size())))));
          break;
        case 6:  // bytes after the end
          for (int n = 1 + Below(4); n > 0; --n) file.push_back(Byte());
          break;
        case 7:  // a width that is not the runs'
          file[0] = std::uint8_t(1 + Below(80));
          break;
        default:  // any byte but the high ones of the dimensions (small pictures are quick)
          if (const auto at = std::size_t(Below(int(file.size()))); at == 0 || at == 4 || at >= 8)
            file[at] = Byte();
      }
    }
    return file;
  }

  // A header of small dimensions (some zero or negative) and random bytes after it.
  Bytes Random() {
    Bytes file = Raw({Le32(Below(12) - 2), Le32(Below(8) - 1)});
    if (Below(2) == 0) {
      const Bytes first = Le32(4 * pz::LittleEndian32(file.data() + 4));  // an RLE file
      file.insert(file.end(), first.begin(), first.end());
    }
    for (int n = Below(40); n > 0; --n) file.push_back(Byte());
    if (Below(20) == 0) file.resize(std::size_t(Below(int(file.size()) + 1)));
    return file;
  }

 private:
  std::mt19937 rng_;
};

std::string Notes(const pz::TRawJudgement& j) {
  std::string out;
  for (const std::string& note : j.notes) out += note + "\n";
  return out;
}

// Rows of a decoded picture with a pixel the file does not draw.
std::int64_t RowsWithWhite(const pz::TImage& r) {
  std::int64_t rows = 0;
  for (std::int32_t y = 0; y < r.view.height && !r.Null(); ++y) {
    const std::uint8_t* row = r.view.Row(y);
    rows += std::find(row, row + r.view.width, 0xFF) != row + r.view.width;
  }
  return rows;
}

// For every file: the judgement's counts are what decoding draws, a clean file is what
// encoding its picture gives, and every file the encoder writes (that the layout test
// reads in its layout) is clean.
TEST(CoreProperty, JudgementAgreesWithDecodingOnRandomAndHostileFiles) {
  Files files(20240615);
  int judged = 0, clean = 0, refused = 0, failed = 0;
  for (int i = 0; i < 6000; ++i) {
    const int kind = i % 3;
    const pz::TRawLayout encodedIn = i % 6 == 0 ? pz::rlPacked : pz::rlRLE;
    const Bytes file = kind == 0   ? files.Encoded(encodedIn)
                       : kind == 1 ? files.Hostile()
                                   : files.Random();
    SCOPED_TRACE("file " + std::to_string(i) + " of " + std::to_string(file.size()) + " bytes");
    pz::TRawJudgement j;
    const pz::TStatus judgement = pz::JudgeRaw(View(file), j);
    pz::TImage picture;
    const pz::TStatus decoded = pz::DecodeGreys(View(file), picture, true);
    if (file.size() < 8) {
      EXPECT_EQ(judgement.code, TCode::kTooShort);
      EXPECT_EQ(decoded.code, TCode::kTooShort);
      continue;
    }
    ASSERT_TRUE(judgement.Ok()) << judgement.text;
    ++judged;
    const std::int64_t pixels = std::int64_t{j.info.width} * j.info.height;
    if (!j.looksLikeRaw || pixels == 0) {
      EXPECT_TRUE(!decoded.Ok() || picture.Null());
      EXPECT_FALSE(j.Clean());
      continue;
    }
    if (j.info.layout == pz::rlPacked) {
      ASSERT_TRUE(decoded.Ok()) << decoded.text;
      EXPECT_EQ(j.missingPixels, std::ranges::count(picture.Bytes(), std::uint8_t{255}));
    } else if (!j.info.tableComplete) {
      EXPECT_EQ(decoded.code, TCode::kRefused);
      ++refused;
    } else if (decoded.Ok()) {
      EXPECT_EQ(j.shortRows + j.rowsNotReached, RowsWithWhite(picture));
      EXPECT_LE(j.rowsNotReached, j.info.height - 1);
    } else {
      // The reader fails (an overflowing row start): the judgement says so, and no more.
      EXPECT_FALSE(j.Clean());
      EXPECT_NE(std::find(j.notes.begin(), j.notes.end(), "the loader fails: " + decoded.text),
                j.notes.end());
      ++failed;
    }
    EXPECT_EQ(j.Clean(), j.notes.empty());
    pz::TRawHeader header;
    ASSERT_TRUE(pz::ReadHeader(View(file), header).Ok());
    if (kind == 0 && header.layout == encodedIn) {
      EXPECT_TRUE(j.Clean()) << Notes(j);
    }
    if (!j.Clean()) continue;
    ++clean;
    // Save RAW of the decoded picture (greys, since the census sees colours) is the file.
    pz::TImage greys;
    ASSERT_TRUE(pz::DecodeGreys(View(file), greys).Ok());
    pz::TMemorySink again;
    ASSERT_TRUE(pz::EncodeWithCensus(greys.view, j.info.layout, again).Ok());
    EXPECT_EQ(again.bytes, file);
  }
  // The files reach every branch above, not just the easy ones.
  std::cout << judged << " files judged: " << clean << " clean, " << refused << " refused, "
            << failed << " failing in the reader\n";
  EXPECT_GT(clean, 1000);
  EXPECT_GT(refused, 50);
  EXPECT_GT(failed, 50);
}

}  // namespace
