// The containers of `export --to` read back by the programs that take them: LVGL's C
// descriptors built by cc against a stand-in of LVGL's declarations and read pixel by
// pixel through the descriptor, the XBM text read by Pillow and by ImageMagick, the
// indexed PNG read by Pillow, the PROGMEM header built on this host; and what a command
// line a container cannot take gets.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/containers.h"
#include "core/encode.h"
#include "core/layout.h"
#include "tests/cli_support.h"

namespace {

using testing_support::Bytes;
using testing_support::ReadFile;
using testing_support::RunCli;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::WriteFile;

// One byte a pixel, row by row with no padding: pixel (x, y) lies at y * width + x. The tests use
// each byte as a subscript into arrays of four codes or four greys, so its value must be 0 to 3. A
// test keeps this array as the reference that its expected output is worked out from.
Bytes Indexes(std::int32_t width, std::int32_t height, std::uint32_t seed) {
  return testing_support::RandomIndexes(width, height, seed);
}

// Packs the same indexes as the input file of `export`, so that what a reader prints afterwards
// can be compared with pixels the test already knows.
Bytes RawFile(const Bytes& indexes, std::int32_t width, std::int32_t height) {
  return testing_support::LevelsRawFile(indexes, width, height);
}

// The char-array sources pass through std::string on their way here, so the copy ends before the
// terminating zero and that zero never reaches the written file.
Bytes Text(const std::string& text) {
  return {text.begin(), text.end()};
}

using testing_support::Args;

// Rows of one bit or eight bits a pixel, as the layouts of those packs give them.
Bytes Rows(const Bytes& indexes, std::int32_t width, std::int32_t height,
           const std::uint8_t codes[4], int bits, bool msbFirst, std::int64_t stride) {
  // Zero-filled because the one-bit branch only ORs bits in. It also leaves the unused bits at a
  // row's end, and any bytes the stride adds beyond the pixels, at zero.
  Bytes rows(static_cast<std::size_t>(stride * height), 0);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x) {
      // The picture holds grey indexes, the rows hold codes. With codes {1, 1, 0, 0}, indexes 0
      // and 1 are both stored as 1.
      const int code = codes[indexes[static_cast<std::size_t>(y * width + x)]];
      if (bits == 8) {
        rows[static_cast<std::size_t>(y * stride + x)] = static_cast<std::uint8_t>(code);
      } else {
        // Pixel x = 10 falls in byte 10 / 8 = 1 of its row; 10 % 8 = 2 gives a shift of 5
        // msb-first and of 2 lsb-first. The code must be 0 or 1 here, since a larger one would
        // spill into the neighbouring pixel's bit.
        const int shift = msbFirst ? 7 - x % 8 : x % 8;
        rows[static_cast<std::size_t>(y * stride + x / 8)] |=
            static_cast<std::uint8_t>(code << shift);
      }
    }
  return rows;
}

// Describes rows made by Rows() for the writers: the lines are the picture's own rows, not turned,
// and there is a single plane. The stride must be the one Rows() was given, or the shape no longer
// matches the buffer.
pz::TLayoutShape Shape(std::int32_t width, std::int32_t height, int bits, std::int64_t stride) {
  pz::TLayoutShape shape;
  shape.lines = height;
  shape.lineLength = width;
  shape.bitsPerPixel = bits;
  shape.lineBytes = stride;
  // With one plane the plane is the whole image: 13 x 16 at a stride of 2 gives 32 bytes for both.
  shape.planeBytes = shape.size = stride * height;
  return shape;
}

// --- LVGL ----------------------------------------------------------------------------

// LVGL's declarations as its headers make them on a little-endian machine: the v8 header's
// bitfields and lv_img_dsc_t, or v9's lv_image_dsc_t, and the formats' numbers.
constexpr char kLvglStandIn[] = R"(#include <stddef.h>
#include <stdint.h>
#ifdef V8
enum { LV_IMG_CF_INDEXED_1BIT = 7, LV_IMG_CF_INDEXED_2BIT = 8, LV_IMG_CF_ALPHA_1BIT = 11,
       LV_IMG_CF_ALPHA_2BIT = 12 };
typedef struct {
  uint32_t cf : 5;
  uint32_t always_zero : 3;
  uint32_t reserved : 2;
  uint32_t w : 11;
  uint32_t h : 11;
} lv_img_header_t;
typedef struct {
  lv_img_header_t header;
  uint32_t data_size;
  const uint8_t* data;
} lv_img_dsc_t;
#else
#define LV_IMAGE_HEADER_MAGIC 0x19
enum { LV_COLOR_FORMAT_L8 = 0x06, LV_COLOR_FORMAT_I1 = 0x07, LV_COLOR_FORMAT_I2 = 0x08,
       LV_COLOR_FORMAT_A1 = 0x0B, LV_COLOR_FORMAT_A2 = 0x0C };
typedef struct {
  uint32_t magic : 8;
  uint32_t cf : 8;
  uint32_t flags : 16;
  uint32_t w : 16;
  uint32_t h : 16;
  uint32_t stride : 16;
  uint32_t reserved_2 : 16;
} lv_image_header_t;
typedef struct {
  lv_image_header_t header;
  uint32_t data_size;
  const uint8_t* data;
  const void* reserved;
  const void* reserved_2;
} lv_image_dsc_t;
#endif
)";

// Prints the descriptor's header as it lies in memory, data_size, then each pixel as LVGL
// draws it: an I format's palette entry (RRGGBBAA), or the value (A2's opacity, L8's grey).
constexpr char kLvglReader[] = R"(#include <stdio.h>
#include <string.h>
#include "lvgl/lvgl.h"
#ifdef V8
extern const lv_img_dsc_t pic;
#else
extern const lv_image_dsc_t pic;
#endif
int main(void) {
  unsigned char head[sizeof pic.header];
  memcpy(head, &pic.header, sizeof head);
  for (size_t i = 0; i < sizeof head; ++i) printf("%02x", head[i]);
  const int cf = pic.header.cf, w = pic.header.w, h = pic.header.h;
#ifdef V8
  const int bits = cf == 7 ? 1 : 2, entries = cf == 7 ? 2 : cf == 8 ? 4 : 0;
  const int stride = (w * bits + 7) / 8;
#else
  const int bits = cf == 7 ? 1 : cf == 6 ? 8 : 2, entries = cf == 7 ? 2 : cf == 8 ? 4 : 0;
  const int stride = pic.header.stride;
#endif
  printf(" %d %d %u\n", w, h, (unsigned)pic.data_size);
  if (pic.data_size != (unsigned)(4 * entries + h * stride)) return 3;
  const uint8_t* rows = pic.data + 4 * entries;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int bit = x * bits;
      const int v = (rows[y * stride + bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
      const uint8_t* e = pic.data + 4 * v;
      if (entries > 0)
        printf(" %02x%02x%02x%02x", e[2], e[1], e[0], e[3]);
      else
        printf(" %d", v);
    }
    printf("\n");
  }
  return 0;
}
)";

// Builds pic.c (in dir) with the reader as C11, every warning an error, and runs it.
testing_support::ProgramResult BuildAndRead(const TempDir& dir, bool v8) {
  // Tests call this once per case with the same directory; create_directories accepts one that is
  // already there, and the files below are simply written again.
  std::filesystem::create_directories(dir.Path() / "lvgl");
  WriteFile(dir.File("lvgl/lvgl.h"), Text(kLvglStandIn));
  WriteFile(dir.File("reader.c"), Text(kLvglReader));
  // env looks cc up in the PATH. The include directory is the temporary one, so that "lvgl/lvgl.h"
  // resolves to the header just written, for pic.c as well as for the reader.
  std::vector<std::string> command{"/usr/bin/env", "cc",      "-std=c11",
                                   "-Wall",        "-Wextra", "-Wpedantic",
                                   "-Werror",      "-I",      dir.Path().string()};
  // V8 selects the branch in both the header and the reader. It has to agree with the version
  // pic.c was written for, since the descriptor's type and header layout differ between the two.
  if (v8) command.push_back("-DV8");
  for (const std::string& part :
       {dir.File("reader.c"), dir.File("pic.c"), std::string("-o"), dir.File("reader")})
    command.push_back(part);
  // A failed build returns before anything is run: a reader built for an earlier case may still be
  // in the directory, and its output would belong to another picture.
  const auto build = RunProgram(command);
  EXPECT_EQ(build.exitCode, 0) << build.err;
  if (build.exitCode != 0) return build;
  return RunProgram({dir.File("reader")});
}

using testing_support::Hex;

// A palette entry as the reader prints it, red first and opaque. TColor keeps red in its low byte,
// so 0x5A4A3A becomes "3a4a5aff": eight digits and a terminator, well within the 16 characters.
std::string Entry(pz::TColor colour) {
  char text[16];
  const auto rgb = static_cast<std::uint32_t>(colour);
  std::snprintf(text, sizeof text, "%02x%02x%02xff", rgb & 0xFF, (rgb >> 8) & 0xFF,
                (rgb >> 16) & 0xFF);
  return text;
}

// What the reader prints: the .bin's header (the same bytes as the descriptor's), the size,
// and each pixel's grey, or its value for a format without a palette.
std::string Drawn(const Bytes& bin, bool v8, std::int32_t width, std::int32_t height,
                  std::size_t dataSize, const Bytes& indexes, const std::uint8_t codes[4],
                  const pz::TPaletteGreys* greys) {
  // Must match the reader's printf formats character for character: header in hex, width, height
  // and size on the first line, then one line a row with a space before each pixel.
  std::ostringstream out;
  // The header takes 4 bytes in v8 (bitfields of 5 + 3 + 2 + 11 + 11 = 32 bits) and 12 in v9 (96
  // bits). Comparing them with the descriptor's memory ties the C source and the .bin to one
  // another.
  out << Hex(Bytes(bin.begin(), bin.begin() + (v8 ? 4 : 12))) << " " << width << " " << height
      << " " << dataSize << "\n";
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      const int index = indexes[static_cast<std::size_t>(y * width + x)];
      // With a palette, the grey is looked up by index, not by code. With codes 0,2,1,3 a pixel of
      // index 1 is stored as 2, so the match holds only if the file's palette has the second grey
      // at entry 2.
      if (greys)
        out << " " << Entry((*greys)[static_cast<std::size_t>(index)]);
      else
        out << " " << int{codes[index]};
    }
    out << "\n";
  }
  return out.str();
}

// Through the command line: a Visual RAW file of odd sizes to C and to .bin, read back as
// LVGL reads the descriptor; each pixel shows its grey (I2, palette in code order whatever
// the codes) or its code (A2's opacity: black ink is 3 with --invert).
TEST(CliLvgl, DescriptorsDrawEveryPixel) {
  TempDir dir;
  // The cases below keep pointers to these two palettes, which therefore have to live as long as
  // the loop over them.
  const pz::TPaletteGreys standard = pz::DefaultPaletteGreys();
  // TColor is 0xBBGGRR: 5A4A3A is the command line's 3A4A5A.
  const pz::TPaletteGreys panel{0x000000, 0x5A4A3A, 0x9C9C9C, 0xFFF0E0};
  struct TCase {
    int version;
    std::int32_t width, height;
    std::vector<std::string> options;
    std::uint8_t codes[4];
    const pz::TPaletteGreys* greys;  // null: no palette
  };
  // The codes column states what the options beside it must produce, such as 3, 2, 1, 0 for
  // --invert. The widths leave rows that end inside a byte: 13 pixels of two bits are 26 bits in 4
  // bytes, and 297 are 594 bits in 75 bytes.
  const TCase cases[] = {
      {8, 1, 1, {}, {0, 1, 2, 3}, &standard},
      {8,
       13,
       16,
       {"--codes", "0,2,1,3", "--panel-greys", "000000,3A4A5A,9C9C9C,E0F0FF"},
       {0, 2, 1, 3},
       &panel},
      {8, 297, 61, {"--color-format", "a2", "--invert"}, {3, 2, 1, 0}, nullptr},
      {9, 3, 5, {"--invert"}, {3, 2, 1, 0}, &standard},
      {9,
       297,
       61,
       {"--color-format", "i2", "--panel-greys", "000000,3A4A5A,9C9C9C,E0F0FF"},
       {0, 1, 2, 3},
       &panel},
      {9, 13, 16, {"--color-format", "a2", "--codes", "3,1,2,0"}, {3, 1, 2, 0}, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("v" + std::to_string(c.version) + " " + std::to_string(c.width) + "x" +
                 std::to_string(c.height));
    // The cases share one seed and one input name; in.raw is overwritten for each before both
    // exports read it.
    const Bytes indexes = Indexes(c.width, c.height, 3);
    WriteFile(dir.File("in.raw"), RawFile(indexes, c.width, c.height));
    const std::string v = "lvgl" + std::to_string(c.version);
    // The name has to be pic, because the reader refers to the descriptor by an extern declaration
    // of that name.
    const auto source = RunCli(Args(
        {"export", dir.File("in.raw"), "--to", v + "-c", "--name", "pic", "-o", dir.File("pic.c")},
        c.options));
    ASSERT_EQ(source.exitCode, 0) << source.err;
    // The same picture and options again as a .bin, whose header and size then serve as the
    // expected values for the descriptor.
    const auto bin = RunCli(Args(
        {"export", dir.File("in.raw"), "--to", v + "-bin", "-o", dir.File("pic.bin")}, c.options));
    ASSERT_EQ(bin.exitCode, 0) << bin.err;
    const Bytes file = ReadFile(dir.File("pic.bin"));
    const std::size_t header = c.version == 8 ? 4 : 12;
    const auto read = BuildAndRead(dir, c.version == 8);
    EXPECT_EQ(read.exitCode, 0);
    // What follows the header is palette plus rows, which must equal data_size. For the v8 case of
    // 13 x 16 that is 16 + 16 * 4 = 80 bytes; the reader itself exits with 3 if data_size
    // disagrees with its own sum.
    EXPECT_EQ(read.out, Drawn(file, c.version == 8, c.width, c.height, file.size() - header,
                              indexes, c.codes, c.greys));
  }
}

// The formats of the packs of one and eight bits, on rows laid out here (v9 aligned wider),
// through the library's writer.
TEST(CliLvgl, OneAndEightBitDescriptorsDrawEveryPixel) {
  TempDir dir;
  // Two indexes share each one-bit code, so 0 and 1 must both draw as 000000 and 2 and 3 as
  // F9F9F9, whichever of the two codes the case gives them.
  const pz::TPaletteGreys blackWhite{0x000000, 0x000000, 0xF9F9F9, 0xF9F9F9};
  struct TCase {
    pz::TLvglVersion version;
    pz::TLvglFormat format;
    std::int32_t width, height;
    std::int64_t stride;
    std::uint8_t codes[4];
  };
  // The v9 strides are wider than the pixels need: 297 bits fill 38 bytes but get 40, and 3 bytes
  // of L8 get 8. Every pixel below the first row is then found only if the header carries the true
  // stride. The v8 header has no stride field, so that case uses the minimal 2 bytes for 13
  // pixels.
  const TCase cases[] = {
      {pz::TLvglVersion::k8, pz::TLvglFormat::kI1, 13, 16, 2, {0, 0, 1, 1}},
      {pz::TLvglVersion::k9, pz::TLvglFormat::kI1, 297, 61, 40, {1, 1, 0, 0}},
      {pz::TLvglVersion::k9, pz::TLvglFormat::kL8, 3, 5, 8, {0, 85, 170, 255}},
  };
  for (const TCase& c : cases) {
    const bool v8 = c.version == pz::TLvglVersion::k8;
    SCOPED_TRACE(std::string(pz::NameOf(c.format)) + " " + std::to_string(c.width));
    const Bytes indexes = Indexes(c.width, c.height, 11);
    const int bits = c.format == pz::TLvglFormat::kL8 ? 8 : 1;
    // Msb-first, as the reader takes its bits from the top of each byte; the writers are handed
    // finished rows.
    const Bytes rows = Rows(indexes, c.width, c.height, c.codes, bits, true, c.stride);
    pz::TLvglImage image;
    image.version = c.version;
    image.format = c.format;
    pz::TLayout layout;
    // Of the layout, only the codes are set here; its other fields keep the values it is
    // constructed with.
    std::copy(c.codes, c.codes + 4, layout.codes);
    const pz::TLayoutShape shape = Shape(c.width, c.height, bits, c.stride);
    std::string text;
    Bytes file;
    // Both writers get identical arguments apart from the names, so the .bin can stand as the
    // reference for the C source.
    ASSERT_TRUE(pz::MakeLvglC(image, rows, layout, shape, "pic", "in.raw", text).Ok());
    ASSERT_TRUE(pz::MakeLvglBin(image, rows, layout, shape, file).Ok());
    WriteFile(dir.File("pic.c"), Text(text));
    const auto read = BuildAndRead(dir, v8);
    EXPECT_EQ(read.exitCode, 0);
    const bool indexed = c.format == pz::TLvglFormat::kI1;
    // An I1 pixel is compared by the grey its palette entry shows. L8 has no palette, so the
    // reader prints the stored byte itself: 0, 85, 170 or 255.
    EXPECT_EQ(read.out, Drawn(file, v8, c.width, c.height, file.size() - (v8 ? 4 : 12), indexes,
                              c.codes, indexed ? &blackWhite : nullptr));
  }
}

// --- XBM -----------------------------------------------------------------------------

// Pillow and ImageMagick read the text as one bit a pixel: Pillow gives a set bit as 1,
// ImageMagick draws it black (the ink). Odd widths show the padding of each row.
TEST(CliXbm, PillowAndImageMagickReadEveryPixel) {
  TempDir dir;
  constexpr char kPillow[] =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "print(im.format, im.mode, im.width, im.height)\n"
      "sys.stdout.write(''.join('#' if v else '.' for v in im.getdata()))\n";
  // Used twice: Rows() draws with these codes, and the layout passes them on to MakeXbm. The
  // expected ink further down, index < 2, follows from them.
  const std::uint8_t codes[4] = {1, 1, 0, 0};  // the dark half drawn
  for (const auto& [width, height] :
       std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 1}, {3, 5}, {13, 16}, {297, 61}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    const Bytes indexes = Indexes(width, height, 17);
    // Whole bytes a row: (13 + 7) / 8 = 2. The four widths leave 7, 5, 3 and 7 padding bits, so a
    // reader that took padding for pixels would shift each later row.
    const std::int64_t stride = (width + 7) / 8;
    pz::TLayout layout;
    // Has to agree with the msbFirst = false given to Rows() below: the layout only describes the
    // bit order, the buffer must already have it.
    layout.pixelOrder = pz::TPixelOrder::kLsbFirst;
    std::copy(codes, codes + 4, layout.codes);
    std::string text;
    ASSERT_TRUE(pz::MakeXbm(Rows(indexes, width, height, codes, 1, false, stride), layout,
                            Shape(width, height, 1, stride), "pic", text)
                    .Ok());
    WriteFile(dir.File("pic.xbm"), Text(text));
    std::string drawn;
    // One character a pixel with no breaks between rows, the form both readers' output is brought
    // into.
    for (const std::uint8_t index : indexes) drawn += index < 2 ? '#' : '.';

    // The script writes the pixels without a final newline, so the expected text ends with the
    // last pixel.
    const auto pillow = RunProgram({"/usr/bin/python3", "-c", kPillow, dir.File("pic.xbm")});
    EXPECT_EQ(pillow.out,
              "XBM 1 " + std::to_string(width) + " " + std::to_string(height) + "\n" + drawn)
        << pillow.err;
    // The gray: output is bare samples, one byte a pixel at depth 8 with neither header nor row
    // padding, so its bytes line up with the expected characters one to one.
    const auto magick = RunProgram(
        {"/usr/bin/convert", dir.File("pic.xbm"), "-depth", "8", "gray:" + dir.File("pic.gray")});
    ASSERT_EQ(magick.exitCode, 0) << magick.err;
    std::string greys;
    // Black, 0, is the ink here, the reverse of Pillow's test where a nonzero value is the ink.
    for (const std::uint8_t grey : ReadFile(dir.File("pic.gray"))) greys += grey == 0 ? '#' : '.';
    EXPECT_EQ(greys, drawn);
  }
}

// --- The indexed PNG -------------------------------------------------------------------

// Pillow reads mode P with the four colours in code order: each pixel's sample is its
// code, and the palette shows it as its grey.
TEST(CliPngPalette, PillowReadsCodesAndGreysInCodeOrder) {
  TempDir dir;
  constexpr char kPillow[] =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "print(im.mode, im.width, im.height, bytes(im.getpalette()[:12]).hex())\n"
      "print(' '.join(str(v) for v in im.getdata()))\n";
  struct TCase {
    std::int32_t width, height;
    std::vector<std::string> options;
    std::uint8_t codes[4];
    pz::TPaletteGreys greys;
    // Set by hand beside the options that cause it; the expected size and pixel order below depend
    // on this flag, not on parsing the options.
    bool turned;  // --scan columns: as wide as the picture is high
  };
  const pz::TPaletteGreys standard = pz::DefaultPaletteGreys();
  // Greys in the options are RRGGBB, those in the structure 0xBBGGRR, hence 3A4A5A against
  // 0x5A4A3A. The 3 x 5 picture is not square, so a turn that failed to swap the sides would show
  // in the size alone.
  const TCase cases[] = {
      {1, 1, {}, {0, 1, 2, 3}, standard, false},
      {13, 16, {"--codes", "0,2,1,3"}, {0, 2, 1, 3}, standard, false},
      {297,
       61,
       {"--invert", "--panel-greys", "101010,3A4A5A,9C9C9C,E0F0FF"},
       {3, 2, 1, 0},
       {0x101010, 0x5A4A3A, 0x9C9C9C, 0xFFF0E0},
       false},
      {3, 5, {"--scan", "columns"}, {0, 1, 2, 3}, standard, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const Bytes indexes = Indexes(c.width, c.height, 23);
    WriteFile(dir.File("in.raw"), RawFile(indexes, c.width, c.height));
    const auto run = RunCli(Args(
        {"export", dir.File("in.raw"), "--to", "png-palette", "-o", dir.File("p.png")}, c.options));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Bytes png = ReadFile(dir.File("p.png"));
    // Stops the test on a short file before the two subscripts below. A PNG has an 8-byte
    // signature, 8 bytes of chunk length and type, then width and height of 4 each, which puts the
    // bit depth at offset 24 and the colour type at 25.
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[24], 2);  // bit depth
    EXPECT_EQ(png[25], 3);  // indexed
    std::string palette;
    // Inverts the codes: for each code in turn, the grey that carries it. With codes 0,2,1,3 entry
    // 1 is the third grey; with --invert the list starts at the brightest. The four codes must
    // differ for this to give four entries. Entry()'s last two digits, the opacity, are cut off
    // because Pillow returns plain RGB here.
    for (int code = 0; code < 4; ++code)
      for (int grey = 0; grey < 4; ++grey)
        if (c.codes[grey] == code)
          palette += Entry(c.greys[static_cast<std::size_t>(grey)]).substr(0, 6);
    const int w = c.turned ? c.height : c.width, h = c.turned ? c.width : c.height;
    std::ostringstream wanted;
    wanted << "P " << w << " " << h << " " << palette << "\n";
    // u and v run over the PNG's columns and rows, in the order getdata() returns them.
    for (int v = 0; v < h; ++v)
      for (int u = 0; u < w; ++u) {
        // When turned, a PNG row is a column of the picture. For 3 x 5 the PNG is 5 wide and 3
        // high; its last pixel, u = 4 and v = 2, is x = 2, y = 4 and so index 4 * 3 + 2 = 14.
        const int x = c.turned ? v : u, y = c.turned ? u : v;
        wanted << (u == 0 && v == 0 ? "" : " ")
               << int{c.codes[indexes[static_cast<std::size_t>(y * c.width + x)]]};
      }
    const auto read = RunProgram({"/usr/bin/python3", "-c", kPillow, dir.File("p.png")});
    EXPECT_EQ(read.out, wanted.str() + "\n") << read.err;
  }
}

// --- Presets ---------------------------------------------------------------------------

// The presets of these containers, each alone: LVGL draws every pixel of their descriptors
// and .bin files (the I formats' palette in code order, A2's black ink 3, L8's grey), Pillow
// reads the XBM's ink and the indexed PNG's codes with the palette in code order.
TEST(CliContainerPresets, EachDrawsEveryPixel) {
  TempDir dir;
  const pz::TPaletteGreys standard = pz::DefaultPaletteGreys();
  // The one-bit presets are expected to use the two ends of the standard greys: the darkest for
  // indexes 0 and 1, the brightest for 2 and 3.
  const pz::TPaletteGreys blackWhite{standard[0], standard[0], standard[3], standard[3]};
  struct TLvglCase {
    std::string preset;
    std::uint8_t codes[4];
    const pz::TPaletteGreys* greys;  // null: no palette
  };
  // No case passes --codes or --invert, so these codes, including the reversed ones of a2, have to
  // come from the preset itself.
  const TLvglCase lvgl[] = {
      {"lvgl8-i2", {0, 1, 2, 3}, &standard},    {"lvgl8-i1", {0, 0, 1, 1}, &blackWhite},
      {"lvgl8-a2", {3, 2, 1, 0}, nullptr},      {"lvgl9-i2", {0, 1, 2, 3}, &standard},
      {"lvgl9-i1", {0, 0, 1, 1}, &blackWhite},  {"lvgl9-a2", {3, 2, 1, 0}, nullptr},
      {"lvgl9-l8", {0, 85, 170, 255}, nullptr},
  };
  // One script for both formats: a palette image prints its samples and first four entries, any
  // other prints 1 for a nonzero pixel and 0 otherwise.
  constexpr char kPillow[] =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "pal = bytes(im.getpalette()[:12]).hex() if im.mode == 'P' else ''\n"
      "print(im.format, im.mode, im.width, im.height, pal)\n"
      "print(''.join(str(v if im.mode == 'P' else int(v > 0)) for v in im.getdata()))\n";
  for (const auto& [width, height] :
       std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 1}, {3, 5}, {13, 16}, {297, 61}}) {
    // One picture for all presets of this size; in.raw is not written again inside the inner loop.
    const Bytes indexes = Indexes(width, height, 31);
    WriteFile(dir.File("in.raw"), RawFile(indexes, width, height));
    for (const TLvglCase& c : lvgl) {
      SCOPED_TRACE(c.preset + " " + std::to_string(width) + "x" + std::to_string(height));
      const bool v8 = c.preset.starts_with("lvgl8");
      // Without --to the preset's own container is used, which must be the C source for pic.c to
      // compile.
      const auto source = RunCli({"export", dir.File("in.raw"), "--preset", c.preset, "--name",
                                  "pic", "-o", dir.File("pic.c")});
      ASSERT_EQ(source.exitCode, 0) << source.err;
      // Here --to stands beside the preset and replaces its container, while the colour format and
      // codes must stay the preset's for the headers to agree.
      const auto bin = RunCli({"export", dir.File("in.raw"), "--preset", c.preset, "--to",
                               v8 ? "lvgl8-bin" : "lvgl9-bin", "-o", dir.File("pic.bin")});
      ASSERT_EQ(bin.exitCode, 0) << bin.err;
      const Bytes file = ReadFile(dir.File("pic.bin"));
      const auto read = BuildAndRead(dir, v8);
      EXPECT_EQ(read.exitCode, 0);
      EXPECT_EQ(read.out, Drawn(file, v8, width, height, file.size() - (v8 ? 4 : 12), indexes,
                                c.codes, c.greys));
    }
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    const std::string size = std::to_string(width) + " " + std::to_string(height);
    const auto xbm = RunCli({"export", dir.File("in.raw"), "--preset", "xbm", "--name", "pic", "-o",
                             dir.File("pic.xbm")});
    ASSERT_EQ(xbm.exitCode, 0) << xbm.err;
    std::string ink, codes;
    for (const std::uint8_t index : indexes) {
      // Each digit string stands for the whole picture: the ink is 1 for the two dark indexes, and
      // the PNG's codes equal the indexes, since this preset is expected to keep the order 0, 1,
      // 2, 3.
      ink += index < 2 ? '1' : '0';
      codes += std::to_string(index);
    }
    const auto readXbm = RunProgram({"/usr/bin/python3", "-c", kPillow, dir.File("pic.xbm")});
    // The space before the newline is print()'s separator ahead of the empty palette string of an
    // image that is not indexed.
    EXPECT_EQ(readXbm.out, "XBM 1 " + size + " \n" + ink + "\n") << readXbm.err;
    const auto png =
        RunCli({"export", dir.File("in.raw"), "--preset", "png2-palette", "-o", dir.File("p.png")});
    ASSERT_EQ(png.exitCode, 0) << png.err;
    std::string palette;
    // The codes run in the order of the greys, so the palette is the standard one as it stands,
    // without the inversion the test above needs.
    for (const pz::TColor grey : standard) palette += Entry(grey).substr(0, 6);
    const auto readPng = RunProgram({"/usr/bin/python3", "-c", kPillow, dir.File("p.png")});
    EXPECT_EQ(readPng.out, "PNG P " + size + " " + palette + "\n" + codes + "\n") << readPng.err;
  }
}

// --- PROGMEM on a host -----------------------------------------------------------------

// A header whose attribute names PROGMEM builds where no one defines it (this host, as C
// and C++) and holds the bytes of the one without; other attributes get no fallback.
TEST(CliExportProgmem, HeaderBuildsOnAHost) {
  TempDir dir;
  const Bytes indexes = Indexes(13, 5, 29);
  WriteFile(dir.File("in.raw"), RawFile(indexes, 13, 5));
  constexpr char kReader[] =
      "#include <stdio.h>\n"
      "#include \"pic.h\"\n"
      "int main(void) {\n"
      "  for (int i = 0; i < PIC_SIZE; ++i) printf(\"%02x\", pic[i]);\n"
      "  return 0;\n"
      "}\n";
  WriteFile(dir.File("main.c"), Text(kReader));
  // Without -o the bytes arrive on standard output; they are the reference for what the compiled
  // array must hold.
  const auto plain = RunCli({"export", dir.File("in.raw"), "--to", "bin"});
  ASSERT_EQ(plain.exitCode, 0);
  for (const std::string attribute :
       {"PROGMEM", "PROGMEM __attribute__((aligned(4)))", "__attribute__((used)) PROGMEM"}) {
    // The word is tried alone, ahead of another attribute and behind one, so that finding it
    // cannot depend on its place in the text.
    SCOPED_TRACE(attribute);
    const auto run = RunCli({"export", dir.File("in.raw"), "--to", "c", "--name", "pic",
                             "--attribute", attribute, "-o", dir.File("pic.h")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const std::vector<std::string>& compiler :
         {std::vector<std::string>{"cc", "-std=c11"}, {"c++", "-x", "c++", "-std=c++17"}}) {
      // For C++, "-x c++" has to come before main.c on the command line: the file's .c suffix
      // would otherwise have it compiled as C.
      std::vector<std::string> command{"/usr/bin/env"};
      command.insert(command.end(), compiler.begin(), compiler.end());
      for (const std::string& part :
           {std::string("-Wall"), std::string("-Wextra"), std::string("-Werror"),
            dir.File("main.c"), std::string("-o"), dir.File("reader")})
        command.push_back(part);
      const auto build = RunProgram(command);
      // An assertion, so that a failed build ends the test before the reader left by the previous
      // compiler could be run in its place.
      ASSERT_EQ(build.exitCode, 0) << compiler[0] << "\n" << build.err;
      EXPECT_EQ(RunProgram({dir.File("reader")}).out,
                Hex(Bytes(plain.out.begin(), plain.out.end())));
    }
  }
  // Without the word, the header is as it always was: no fallback.
  for (const std::string attribute : {"", "__attribute__((section(\".PROGMEM\")))", "MY_PROGMEM"}) {
    // The three texts have no PROGMEM token of their own: one is empty, one has the word only
    // inside a string literal, one as the tail of a longer identifier. The header goes to standard
    // output and is searched there.
    const auto run = RunCli({"export", dir.File("in.raw"), "--to", "c", "--attribute", attribute});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.find("#define PROGMEM"), std::string::npos) << attribute;
  }
}

// --- Usage errors ------------------------------------------------------------------------

TEST(CliContainers, UsageErrorsWriteNothing) {
  TempDir dir;
  WriteFile(dir.File("in.raw"), RawFile(Indexes(9, 5, 1), 9, 5));
  // The v8 header keeps width and height in 11 bits each, at most 2^11 - 1 = 2047. This picture is
  // one pixel past that, and edge.raw is exactly at it.
  WriteFile(dir.File("wide.raw"), RawFile(Indexes(2048, 1, 1), 2048, 1));
  WriteFile(dir.File("edge.raw"), RawFile(Indexes(2047, 2, 1), 2047, 2));
  // Shared by every case: a successful run has to remove the file again, or the check that a
  // refused run wrote nothing would find the earlier one.
  const std::string out = dir.File("out");
  struct TCase {
    std::string input;
    std::vector<std::string> options;
    // An empty line marks a command that must succeed.
    std::string line;  // the message's line, without "pallarizer-cli: "
  };
  const std::string greys = "000000,3A4A5A,9C9C9C,E0F0FF";
  // The limit applies to the image as written: with --scan columns the 2048 x 1 picture is
  // reported as 1 x 2048 and still refused, while the 9 x 5 one passes with the same option. A
  // preset's message names the container it chose, --to lvgl8-c, though the command line had no
  // --to.
  const TCase cases[] = {
      {"wide.raw",
       {"--to", "lvgl8-c"},
       "--to lvgl8-c: LVGL v8 images are at most 2047 pixels wide and high; this one is 2048 x 1"},
      {"wide.raw",
       {"--to", "lvgl8-bin", "--scan", "columns"},
       "--to lvgl8-bin: LVGL v8 images are at most 2047 pixels wide and high; this one is 1 x "
       "2048"},
      {"wide.raw",
       {"--preset", "lvgl8-i2"},
       "--to lvgl8-c: LVGL v8 images are at most 2047 pixels wide and high; this one is 2048 x 1"},
      {"in.raw", {"--to", "lvgl8-bin", "--scan", "columns"}, ""},
      {"in.raw",
       {"--to", "lvgl8-c", "--pack", "planes"},
       "--to lvgl8-c: LVGL's colour formats take one plane of 1, 2 or 8 bits a pixel"},
      {"in.raw",
       {"--to", "lvgl9-bin", "--color-format", "i1"},
       "--to lvgl9-bin: LVGL v9 LV_COLOR_FORMAT_I1 takes 1 bit a pixel in one plane"},
      {"in.raw",
       {"--to", "lvgl9-c", "--pixel-order", "lsb-first"},
       "--to lvgl9-c: LVGL v9 LV_COLOR_FORMAT_I2 takes rows msb-first, each starting on a new "
       "byte"},
      {"in.raw",
       {"--to", "lvgl8-bin", "--row-padding", "none"},
       "--to lvgl8-bin: LVGL v8 LV_IMG_CF_INDEXED_2BIT takes rows msb-first, each starting on a "
       "new byte"},
      {"in.raw",
       {"--to", "lvgl8-c", "--color-format", "l8"},
       "--to lvgl8-c: LVGL v8 has no l8 format"},
      {"in.raw",
       {"--to", "lvgl9-c", "--color-format", "i4"},
       "--color-format: unknown value 'i4' (one of i1, i2, a2, l8)"},
      {"in.raw",
       {"--to", "c", "--color-format", "i2"},
       "--color-format is for --to lvgl8-c, lvgl8-bin, lvgl9-c and lvgl9-bin"},
      {"in.raw",
       {"--to", "png", "--panel-greys", greys},
       "--panel-greys is for --to png-palette and the LVGL images"},
      {"in.raw",
       {"--to", "lvgl9-c", "--color-format", "a2", "--panel-greys", greys},
       "--panel-greys: LVGL's a2 has no palette"},
      {"in.raw",
       {"--to", "png-palette", "--panel-greys", "000000,FFFFFF"},
       "--panel-greys: '000000,FFFFFF' is not four colours RRGGBB, dark to bright, such as "
       "000000,4A4A4A,9C9C9C,F0F0F0"},
      {"in.raw",
       {"--to", "png-palette", "--panel-greys", "FFFFFF,9C9C9C,3A4A5A,000000"},
       "--panel-greys: 'FFFFFF,9C9C9C,3A4A5A,000000' is not four colours RRGGBB, dark to bright, "
       "such as 000000,4A4A4A,9C9C9C,F0F0F0"},
      {"in.raw",
       {"--to", "png-palette", "--pack", "planes"},
       "--to png-palette: a PNG's rows are 2bpp, msb-first and padded to a byte; only --scan, "
       "--origin and the codes apply"},
      {"in.raw", {"--to", "png-palette", "--name", "pic"}, "--name and --attribute are for --to c"},
      {"in.raw", {"--to", "lvgl9-c", "--attribute", "PROGMEM"}, "--attribute is for --to c"},
      {"in.raw",
       {"--to", "xbm"},
       "--to xbm: an XBM holds one bit a pixel in one plane, lsb-first, each row starting on a "
       "new byte"},
      {"in.raw",
       {"--to", "xbm", "--pack", "planes", "--pixel-order", "lsb-first"},
       "--to xbm: an XBM holds one bit a pixel in one plane, lsb-first, each row starting on a "
       "new byte"},
  };
  for (const TCase& c : cases) {
    // Takes the second option for the label, so each case needs at least two.
    SCOPED_TRACE(c.input + " " + c.options[1] + " " + c.line);
    const auto run = RunCli(Args({"export", dir.File(c.input), "-o", out}, c.options));
    if (c.line.empty()) {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      std::filesystem::remove(out);
      continue;
    }
    EXPECT_EQ(run.exitCode, 2);
    // Only the first line of the error output is compared, so that further lines may follow it.
    // Without a newline find() gives npos and substr() takes the whole text.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "pallarizer-cli: " + c.line);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // The largest v8 takes.
  for (const std::string to : {"lvgl8-c", "lvgl8-bin"}) {
    // A 2047 x 2 picture must still be accepted, which together with wide.raw pins the limit from
    // both sides.
    const auto run = RunCli({"export", dir.File("edge.raw"), "--to", to, "-o", out});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::filesystem::remove(out);
  }
}

}  // namespace
