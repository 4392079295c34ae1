// The containers' bytes against what LVGL's headers and XBM say, field by field, on rows
// this test lays out itself (1, 2 and 8 bits a pixel, padded or aligned wider), and what
// they refuse. The programs that read them back are in cli_containers_test.
#include "core/containers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/layout.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Repeatable grey numbers. The unsigned product wraps modulo 2^32, and the result comes from bits
// 16 and 17 because the lowest bits of such a generator repeat after a few steps. Seed 5 becomes
// 1222621274, which gives 3 as the first index.
Bytes Indexes(std::int64_t count, std::uint32_t seed) {
  Bytes indexes;
  for (std::int64_t i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    indexes.push_back(static_cast<std::uint8_t>((seed >> 16) & 3));
  }
  return indexes;
}

// Rows of stride bytes, each pixel's code in bits, the first pixel of a byte in its high
// bits (or its low ones), bit by bit.
Bytes Rows(const Bytes& indexes, std::int32_t width, std::int32_t height,
           const std::uint8_t codes[4], int bits, bool msbFirst, std::int64_t stride) {
  // Starts as zeros, so the bits after a row's last pixel and the bytes up to stride stay 0, and
  // the comparisons demand the same of the program. stride must cover width * bits, or rows would
  // run into each other.
  Bytes rows(static_cast<std::size_t>(stride * height), 0);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x) {
      const int code = codes[indexes[static_cast<std::size_t>(y * width + x)]];
      const std::int64_t first = std::int64_t{x} * bits;  // the pixel's first bit in the row
      const int start = static_cast<int>(first % 8);
      for (int b = 0; b < bits; ++b) {  // b = 0: the code's high bit
        const int value = (code >> (bits - 1 - b)) & 1;
        // For the second pixel of two bits start is 2: msb-first puts its high and low bit at
        // shifts 5 and 4, lsb-first at 3 and 2. The code's own bits keep their order; only the
        // pixels' places change. bits must divide 8, so that no pixel straddles two bytes.
        const int shift = msbFirst ? 7 - start - b : start + bits - 1 - b;
        rows[static_cast<std::size_t>(y * stride + first / 8)] |=
            static_cast<std::uint8_t>(value << shift);
      }
    }
  return rows;
}

// The sizes follow from stride, so a stride of 0 gives a size of 0, and a caller that wants rows
// running on must set them itself.
pz::TLayoutShape Shape(std::int32_t width, std::int32_t height, int bits, std::int64_t stride) {
  pz::TLayoutShape shape;
  shape.lines = height;
  shape.lineLength = width;
  shape.bitsPerPixel = bits;
  shape.planes = 1;
  shape.lineBytes = stride;
  shape.planeBytes = stride * height;
  shape.size = shape.planeBytes;
  return shape;
}

int Le16(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8;
}

// The model by hand: each bit's place, msb-first and lsb-first.
TEST(ContainersModel, LsbFirstMirrorsEachByteOfOneBitRows) {
  // Grey 3 becomes 1, so pixels 1, 2, 8 and 9 are set. Msb-first these are bits 6 and 5, then 7
  // and 6: 60 C0. Lsb-first they are bits 1 and 2, then 0 and 1: 06 03.
  const Bytes indexes{0, 3, 3, 0, 0, 0, 0, 0, 3, 3};
  const std::uint8_t codes[4] = {0, 0, 1, 1};
  EXPECT_EQ(Rows(indexes, 10, 1, codes, 1, true, 2), (Bytes{0x60, 0xC0}));
  EXPECT_EQ(Rows(indexes, 10, 1, codes, 1, false, 2), (Bytes{0x06, 0x03}));
  // Two-bit bytes are not mirrored: 1 2 3 0 is 01 10 11 00 = 6C msb-first, and 1 + 2 * 4 + 3 * 16
  // = 0x39 lsb-first, where the mirror of 6C would be 36.
  const std::uint8_t two[4] = {0, 1, 2, 3};
  EXPECT_EQ(Rows({1, 2, 3, 0}, 4, 1, two, 2, true, 1), (Bytes{0x6C}));
  EXPECT_EQ(Rows({1, 2, 3, 0}, 4, 1, two, 2, false, 1), (Bytes{0x39}));
}

struct TBinCase {
  pz::TLvglVersion version;
  pz::TLvglFormat format;
  std::int32_t width, height;
  std::int64_t stride;  // 0: the rows' own bytes
  // codes[g] is the value stored for grey g, 0 being the darkest.
  std::uint8_t codes[4];
  bool panelGreys;
};

TEST(LvglBin, HeaderPaletteAndRowsFieldByField) {
  using pz::TLvglFormat;
  using pz::TLvglVersion;
  // Two of these have unequal red, green and blue, so a palette in the wrong channel order fails.
  const pz::TPaletteGreys panel{0x000000, 0x3A4A5A, 0x9C9C9C, 0xE0F0FF};
  // Widths fall beside byte edges: 13 pixels of two bits are 26 bits and take 4 bytes, and 297 of
  // one bit take 38, with one pixel in the last. Two v9 cases have wider rows than they need, 8
  // bytes for 4 and 300 for 297.
  const TBinCase cases[] = {
      {TLvglVersion::k8, TLvglFormat::kI2, 1, 1, 0, {0, 1, 2, 3}, false},
      {TLvglVersion::k8, TLvglFormat::kI2, 13, 16, 0, {0, 2, 1, 3}, true},
      {TLvglVersion::k8, TLvglFormat::kI1, 297, 61, 0, {0, 0, 1, 1}, false},
      {TLvglVersion::k8, TLvglFormat::kA2, 3, 5, 0, {3, 2, 1, 0}, false},
      {TLvglVersion::k8, TLvglFormat::kI2, 2047, 2, 0, {3, 2, 1, 0}, false},
      {TLvglVersion::k9, TLvglFormat::kI2, 3, 5, 0, {0, 1, 2, 3}, true},
      {TLvglVersion::k9, TLvglFormat::kI2, 13, 16, 8, {1, 0, 3, 2}, false},
      {TLvglVersion::k9, TLvglFormat::kI1, 297, 61, 0, {1, 1, 0, 0}, true},
      {TLvglVersion::k9, TLvglFormat::kA2, 13, 16, 0, {3, 2, 1, 0}, false},
      {TLvglVersion::k9, TLvglFormat::kL8, 297, 61, 300, {0, 85, 170, 255}, false},
      {TLvglVersion::k9, TLvglFormat::kL8, 1, 1, 0, {0, 85, 170, 255}, false},
  };
  for (const TBinCase& c : cases) {
    const bool v8 = c.version == TLvglVersion::k8;
    SCOPED_TRACE(std::string(v8 ? "v8 " : "v9 ") + pz::NameOf(c.format) + " " +
                 std::to_string(c.width) + "x" + std::to_string(c.height));
    const int bits = c.format == TLvglFormat::kI1 ? 1 : c.format == TLvglFormat::kL8 ? 8 : 2;
    const std::int64_t stride = c.stride > 0 ? c.stride : (c.width * bits + 7) / 8;
    const Bytes indexes = Indexes(std::int64_t{c.width} * c.height, 5);
    const Bytes rows = Rows(indexes, c.width, c.height, c.codes, bits, true, stride);
    pz::TLvglImage image;
    image.version = c.version;
    image.format = c.format;
    if (c.panelGreys) image.greys = panel;
    pz::TLayout layout;
    std::copy(c.codes, c.codes + 4, layout.codes);
    Bytes file;
    ASSERT_TRUE(
        pz::MakeLvglBin(image, rows, layout, Shape(c.width, c.height, bits, stride), file).Ok());

    std::size_t at = 0;
    if (v8) {
      ASSERT_GE(file.size(), 4u);
      std::uint32_t header = 0;
      // The header is one little-endian word, so it is built from its last byte down. Width and
      // height have 11 bits each, from bits 10 and 21, hence v8's limit of 2047.
      for (int i = 3; i >= 0; --i) header = header << 8 | file[static_cast<std::size_t>(i)];
      const int cf = c.format == TLvglFormat::kI1 ? 7 : c.format == TLvglFormat::kI2 ? 8 : 12;
      EXPECT_EQ(header & 0x1F, static_cast<std::uint32_t>(cf));
      EXPECT_EQ((header >> 5) & 7, 0u);  // always_zero
      EXPECT_EQ((header >> 8) & 3, 0u);  // reserved
      EXPECT_EQ((header >> 10) & 0x7FF, static_cast<std::uint32_t>(c.width));
      EXPECT_EQ(header >> 21, static_cast<std::uint32_t>(c.height));
      at = 4;
    } else {
      ASSERT_GE(file.size(), 12u);
      // Indexed by the enum's value, so it relies on TLvglFormat counting kI1, kI2, kA2, kL8 from
      // 0; a new order there needs a new order here.
      constexpr int kCf[] = {0x07, 0x08, 0x0C, 0x06};
      EXPECT_EQ(file[0], 0x19);
      EXPECT_EQ(file[1], kCf[static_cast<int>(c.format)]);
      EXPECT_EQ(Le16(file, 2), 0);  // flags
      EXPECT_EQ(Le16(file, 4), c.width);
      EXPECT_EQ(Le16(file, 6), c.height);
      EXPECT_EQ(Le16(file, 8), stride);
      EXPECT_EQ(Le16(file, 10), 0);
      at = 12;
    }
    // The palette: entry v is the grey whose code is v; black and white before a middle
    // grey when one bit a pixel has two greys a value.
    const int entries = c.format == TLvglFormat::kI1 ? 2 : c.format == TLvglFormat::kI2 ? 4 : 0;
    for (int v = 0; v < entries; ++v) {
      // With codes 0 0 1 1, value 1 belongs to greys 2 and 3, and white wins because 3 is tried
      // first. A case with a palette must use every value, or grey would stay -1 and index outside
      // the array.
      int grey = -1;
      for (const int g : {0, 3, 1, 2})
        if (grey < 0 && c.codes[g] == v) grey = g;
      const auto colour = static_cast<std::uint32_t>(image.greys[static_cast<std::size_t>(grey)]);
      const std::size_t e = at + 4 * static_cast<std::size_t>(v);
      // A colour is 0xBBGGRR, red in the low byte, while the file has blue first: 3A4A5A gives 3A
      // 4A 5A FF.
      EXPECT_EQ(file[e], (colour >> 16) & 0xFF) << "blue of " << v;
      EXPECT_EQ(file[e + 1], (colour >> 8) & 0xFF) << "green of " << v;
      EXPECT_EQ(file[e + 2], colour & 0xFF) << "red of " << v;
      EXPECT_EQ(file[e + 3], 0xFF) << "alpha of " << v;
    }
    at += 4 * static_cast<std::size_t>(entries);
    // Takes everything to the end of the file, so extra bytes after the rows fail too.
    EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(at), file.end()), rows);
  }
}

TEST(LvglBin, RefusesWhatItsHeaderCannotHold) {
  using pz::TLvglFormat;
  using pz::TLvglVersion;
  struct TRefusal {
    TLvglVersion version;
    TLvglFormat format;
    pz::TLayoutShape shape;
    pz::TPixelOrder order;
    std::string words;  // "" for an image it takes
  };
  // The size is raised along with the planes, so the buffer made below fits the shape and the
  // refusal is about the planes.
  pz::TLayoutShape planes = Shape(8, 1, 1, 1);
  planes.planes = 2;
  planes.size = 2;
  // Here the rows run on with no byte boundary between them: 9 pixels of two bits are 18 bits, 3
  // bytes in all.
  pz::TLayoutShape runOn = Shape(3, 3, 2, 0);
  runOn.planeBytes = runOn.size = 3;
  const auto msb = pz::TPixelOrder::kMsbFirst, lsb = pz::TPixelOrder::kLsbFirst;
  // Limits are tried on both sides: 2047 and 2048 for v8, 65535 and 65536 for v9. A v8 header has
  // no stride, so 5 pixels of two bits must take exactly 2 bytes, while v9 accepts 16. Lsb-first
  // is refused for i2 but accepted for l8, where a pixel fills its byte and has no order within
  // it.
  const TRefusal cases[] = {
      {TLvglVersion::k8, TLvglFormat::kI2, Shape(2047, 1, 2, 512), msb, ""},
      {TLvglVersion::k8, TLvglFormat::kI2, Shape(2048, 1, 2, 512), msb,
       "LVGL v8 images are at most 2047 pixels wide and high; this one is 2048 x 1"},
      {TLvglVersion::k8, TLvglFormat::kI1, Shape(1, 2048, 1, 1), msb, "at most 2047"},
      {TLvglVersion::k8, TLvglFormat::kI2, Shape(5, 1, 2, 4), msb,
       "LVGL v8 rows are 2 bytes, not 4"},
      {TLvglVersion::k8, TLvglFormat::kL8, Shape(5, 1, 8, 5), msb, "LVGL v8 has no l8 format"},
      {TLvglVersion::k9, TLvglFormat::kL8, Shape(65535, 1, 8, 65535), msb, ""},
      {TLvglVersion::k9, TLvglFormat::kL8, Shape(65536, 1, 8, 65536), msb, "at most 65535"},
      {TLvglVersion::k9, TLvglFormat::kI2, Shape(4, 1, 2, 65536), msb,
       "LVGL v9's stride is at most 65535 bytes, not 65536"},
      {TLvglVersion::k9, TLvglFormat::kI2, Shape(5, 1, 2, 16), msb, ""},
      {TLvglVersion::k9, TLvglFormat::kI1, Shape(5, 1, 2, 2), msb,
       "LVGL v9 LV_COLOR_FORMAT_I1 takes 1 bit a pixel in one plane"},
      {TLvglVersion::k9, TLvglFormat::kI1, planes, msb, "takes 1 bit a pixel in one plane"},
      {TLvglVersion::k8, TLvglFormat::kA2, Shape(5, 1, 1, 1), msb,
       "LVGL v8 LV_IMG_CF_ALPHA_2BIT takes 2 bits a pixel in one plane"},
      {TLvglVersion::k9, TLvglFormat::kI2, Shape(5, 1, 2, 2), lsb,
       "takes rows msb-first, each starting on a new byte"},
      {TLvglVersion::k9, TLvglFormat::kL8, Shape(5, 1, 8, 5), lsb, ""},
      {TLvglVersion::k8, TLvglFormat::kI2, runOn, msb, "each starting on a new byte"},
  };
  for (const TRefusal& c : cases) {
    SCOPED_TRACE(std::to_string(c.shape.lineLength) + "x" + std::to_string(c.shape.lines) + " " +
                 pz::NameOf(c.format) + " " + c.words);
    pz::TLvglImage image;
    image.version = c.version;
    image.format = c.format;
    pz::TLayout layout;
    layout.pixelOrder = c.order;
    const Bytes rows(static_cast<std::size_t>(c.shape.size), 0);
    // Filled beforehand, so that the comparison at the end of the loop shows a refusal leaving the
    // caller's bytes as they were.
    Bytes file{1, 2, 3};
    std::string text;
    const pz::TStatus bin = pz::MakeLvglBin(image, rows, layout, c.shape, file);
    const pz::TStatus source = pz::MakeLvglC(image, rows, layout, c.shape, "pic", "in.raw", text);
    if (c.words.empty()) {
      EXPECT_TRUE(bin.Ok()) << bin.text;
      EXPECT_TRUE(source.Ok()) << source.text;
      continue;
    }
    for (const pz::TStatus& status : {bin, source}) {
      EXPECT_EQ(status.code, pz::TCode::kInvalidArgument);
      EXPECT_NE(status.text.find(c.words), std::string::npos) << status.text;
    }
    EXPECT_EQ(file, (Bytes{1, 2, 3}));
  }
  // Bytes that are not the shape's.
  pz::TLvglImage image;
  Bytes file;
  // Five pixels of two bits need 2 bytes, so 3 are one too many: the rows must be exactly the
  // shape's size.
  EXPECT_EQ(pz::MakeLvglBin(image, Bytes(3, 0), pz::TLayout(), Shape(5, 1, 2, 2), file).code,
            pz::TCode::kInvalidArgument);
}

TEST(Containers, PaletteInCodeOrder) {
  const pz::TPaletteGreys greys{0x000000, 0x535353, 0xA6A6A6, 0xF9F9F9};
  struct TCase {
    std::uint8_t codes[4];
    int entries;
    std::vector<pz::TColor> palette;
  };
  // With four entries, codes 0 2 1 3 make entry 1 grey 2, A6A6A6. With two entries greys share a
  // value: 0 1 1 1 gives white for 1, ahead of the middle greys, while in 0 1 0 0 only grey 1 has
  // that value and 535353 stands.
  const TCase cases[] = {
      {{0, 1, 2, 3}, 4, {0x000000, 0x535353, 0xA6A6A6, 0xF9F9F9}},
      {{0, 2, 1, 3}, 4, {0x000000, 0xA6A6A6, 0x535353, 0xF9F9F9}},
      {{3, 2, 1, 0}, 4, {0xF9F9F9, 0xA6A6A6, 0x535353, 0x000000}},
      {{0, 0, 1, 1}, 2, {0x000000, 0xF9F9F9}},
      {{1, 1, 0, 0}, 2, {0xF9F9F9, 0x000000}},
      {{0, 1, 1, 1}, 2, {0x000000, 0xF9F9F9}},
      {{0, 0, 0, 1}, 2, {0x000000, 0xF9F9F9}},
      {{0, 1, 0, 0}, 2, {0x000000, 0x535353}},
      {{0, 0, 0, 0}, 2, {0x000000, 0xF9F9F9}},  // no grey is 1: white at the top
  };
  for (const TCase& c : cases)
    EXPECT_EQ(pz::PaletteInCodeOrder(c.codes, c.entries, greys), c.palette)
        << int{c.codes[0]} << int{c.codes[1]} << int{c.codes[2]} << int{c.codes[3]};
}

TEST(Xbm, TextAndRefusals) {
  // The two dark greys become 1, as a set bit in an XBM is drawn in the foreground colour.
  const std::uint8_t codes[4] = {1, 1, 0, 0};
  const Bytes indexes = Indexes(10 * 2, 9);
  const Bytes rows = Rows(indexes, 10, 2, codes, 1, false, 2);
  pz::TLayout lsb;
  lsb.pixelOrder = pz::TPixelOrder::kLsbFirst;
  std::string text;
  ASSERT_TRUE(pz::MakeXbm(rows, lsb, Shape(10, 2, 1, 2), "logo", text).Ok());
  char expected[256];
  std::snprintf(expected, sizeof expected,
                "#define logo_width 10\n#define logo_height 2\nstatic unsigned char logo_bits[] "
                "= {\n    0x%02x, 0x%02x, 0x%02x, 0x%02x\n};\n",
                rows[0], rows[1], rows[2], rows[3]);
  EXPECT_EQ(text, expected);

  pz::TLayoutShape planes = Shape(10, 2, 1, 2);
  planes.planes = 2;
  planes.size = 8;
  // Each pair breaks one condition: pixel order, bits a pixel, rows that run on, rows padded to 4
  // bytes where 10 pixels take 2, and two planes. All of them must give the same text.
  for (const auto& [layout, shape] :
       std::vector<std::pair<pz::TLayout, pz::TLayoutShape>>{{pz::TLayout(), Shape(10, 2, 1, 2)},
                                                             {lsb, Shape(10, 2, 2, 3)},
                                                             {lsb, Shape(10, 2, 1, 0)},
                                                             {lsb, Shape(10, 2, 1, 4)},
                                                             {lsb, planes}}) {
    const pz::TStatus status =
        pz::MakeXbm(Bytes(static_cast<std::size_t>(shape.size), 0), layout, shape, "logo", text);
    EXPECT_EQ(status.code, pz::TCode::kInvalidArgument);
    EXPECT_EQ(status.text,
              "an XBM holds one bit a pixel in one plane, lsb-first, each row starting on a new "
              "byte");
  }
}

// An underscore counts as part of a word, so MY_PROGMEM and PROGMEM_FAR do not match, and case
// matters. Text inside quotes is passed over; in the last row the escaped quote does not end the
// string, so the PROGMEM after it is still inside.
TEST(Containers, NamesProgmemAsAWordOutsideQuotes) {
  for (const auto& [attribute, names] : std::vector<std::pair<std::string, bool>>{
           {"PROGMEM", true},
           {"  PROGMEM", true},
           {"PROGMEM __attribute__((aligned(4)))", true},
           {"__attribute__((aligned(4))) PROGMEM", true},
           {"const PROGMEM", true},
           {"", false},
           {"MY_PROGMEM", false},
           {"PROGMEM_FAR", false},
           {"progmem", false},
           {"__attribute__((section(\"PROGMEM\")))", false},
           {"__attribute__((section(\"a\\\"PROGMEM\")))", false},
       })
    EXPECT_EQ(pz::NamesProgmem(attribute), names) << attribute;
}

}  // namespace
