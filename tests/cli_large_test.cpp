// Pictures past the pixel cap reduced to a panel by the real pallarizer-cli: a 2^27-pixel
// PNG and JPEG, written to disk a row at a time here, go to 400 x 200 in a child whose
// address space is far too small for the picture whole; and a file past 2^30 pixels is
// refused in one line naming its size. The memory limit does not mix with the address
// sanitizer's reservations: this file is left out of the sanitized build.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// After <cstddef> and <cstdio>: jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "core/light.h"
#include "pictures/png_codec.h"
#include "tests/cli_support.h"
#include "tests/jpeg_writing.h"

namespace {

using testing_support::Bytes;
using testing_support::ProgramResult;
using testing_support::ReadFile;
using testing_support::RunCli;
using testing_support::RunCliWith;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr int kWidth = 16384, kHeight = 8192;  // 2^27 pixels

// The top half black on the left and white on the right; the bottom half 1-pixel columns
// of black and white, half the light. Grey samples, components times repeated.
void PatternRow(int y, int components, std::vector<std::uint8_t>& row) {
  row.resize(static_cast<std::size_t>(kWidth * components));
  for (int x = 0; x < kWidth; ++x) {
    const bool white = y < kHeight / 2 ? x >= kWidth / 2 : x % 2 == 1;
    for (int c = 0; c < components; ++c)
      row[static_cast<std::size_t>(x * components + c)] = white ? 0xFF : 0x00;
  }
}

void WritePatternPng(const std::string& file) {
  std::ofstream out(file, std::ios::binary);
  std::vector<std::uint8_t> row;
  pictures::TPngFormat format;
  format.width = kWidth;
  format.height = kHeight;
  format.colour = pictures::TPngColour::kRgb;
  format.level = 1;
  ASSERT_TRUE(pictures::WritePngRows(
      format,
      [&](std::int32_t y) {
        PatternRow(y, 3, row);
        return row.data();
      },
      [&](const std::uint8_t* data, std::size_t size) {
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
      }));
  ASSERT_TRUE(out.good());
}

void WritePatternJpeg(const std::string& file) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, out);
  info.image_width = kWidth;
  info.image_height = kHeight;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<std::uint8_t> row;
  while (info.next_scanline < info.image_height) {
    PatternRow(static_cast<int>(info.next_scanline), 3, row);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  ASSERT_EQ(std::fclose(out), 0);
}

// The greys of a binary PGM, by rows.
struct TGreys {
  int width = 0, height = 0;
  std::vector<std::uint8_t> v;
  double Light(int x, int y) const {
    return pz::SrgbToLinear(v[static_cast<std::size_t>(y * width + x)] / 255.0);
  }
};

TGreys ReadPgm(const std::string& file) {
  const Bytes bytes = ReadFile(file);
  const std::string text(bytes.begin(), bytes.end());
  TGreys greys;
  int maximum = 0;
  int used = 0;
  EXPECT_EQ(
      std::sscanf(text.c_str(), "P5 %d %d %d%n", &greys.width, &greys.height, &maximum, &used), 3);
  greys.v.assign(bytes.begin() + used + 1, bytes.end());
  EXPECT_EQ(greys.v.size(), static_cast<std::size_t>(greys.width * greys.height));
  return greys;
}

std::function<void()> AddressSpace(rlim_t bytes) {
  return [bytes] {
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_AS, &limit);
  };
}

// A picture whole at 4 bytes a pixel needs 512 MiB; the child has 192 MiB in all, its
// program and libraries included.
TEST(CliLargePictures, A2To27PixelPngAndJpegGoToAPanelInBoundedMemory) {
  TempDir dir;
  struct Case {
    const char* name;
    void (*write)(const std::string&);
  };
  for (const Case& c : {Case{"big.png", WritePatternPng}, Case{"big.jpg", WritePatternJpeg}}) {
    SCOPED_TRACE(c.name);
    const std::string picture = dir.File(c.name), raw = dir.File("out.raw"),
                      pgm = dir.File("out.pgm");
    c.write(picture);
    const ProgramResult r = RunCliWith(
        AddressSpace(rlim_t{192} << 20),
        {"encode", picture, raw, "--reduce", "--resize", "400x200", "--dither", "bayer:4"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const ProgramResult d = RunCli({"decode", raw, pgm});
    ASSERT_EQ(d.exitCode, 0) << d.err;
    const TGreys greys = ReadPgm(pgm);
    ASSERT_EQ(greys.width, 400);
    ASSERT_EQ(greys.height, 200);
    // The flat halves are the darkest and lightest levels; away from their edges, where
    // the filter mixes them.
    for (int y = 4; y < 96; ++y)
      for (int x = 0; x < 400; ++x) {
        if (std::abs(x - 200) < 4) continue;
        ASSERT_EQ(greys.v[static_cast<std::size_t>(y * 400 + x)], x < 200 ? 0x00 : 0xF9)
            << x << "," << y;
      }
    // The lines keep half the light, in linear light.
    double sum = 0;
    int count = 0;
    for (int y = 104; y < 196; ++y)
      for (int x = 4; x < 396; ++x, ++count) sum += greys.Light(x, y);
    EXPECT_NEAR(sum / count, 0.5, 0.03);
    // Held whole at its own size, the picture is over the cap as before.
    const ProgramResult whole = RunCli({"encode", picture, raw, "--reduce"});
    EXPECT_EQ(whole.exitCode, 1);
    EXPECT_EQ(whole.err,
              "pallarizer-cli: Out of system resources (a picture holds at most 2^26 = "
              "67108864 pixels)\n");
  }
}

std::uint32_t BigEndian(std::uint32_t v, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(v >> 24);
  out[1] = static_cast<std::uint8_t>(v >> 16);
  out[2] = static_cast<std::uint8_t>(v >> 8);
  out[3] = static_cast<std::uint8_t>(v);
  return v;
}

// A PNG whose header says width x height, with an IDAT of no rows: enough to be judged by
// its size.
Bytes PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto chunk = [&](const char* type, const Bytes& data) {
    std::uint8_t length[4];
    BigEndian(static_cast<std::uint32_t>(data.size()), length);
    png.insert(png.end(), length, length + 4);
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    std::uint8_t crc[4];
    BigEndian(static_cast<std::uint32_t>(::crc32(0, body.data(), static_cast<uInt>(body.size()))),
              crc);
    png.insert(png.end(), crc, crc + 4);
  };
  Bytes header(13, 0);
  BigEndian(width, header.data());
  BigEndian(height, header.data() + 4);
  header[8] = 8;  // 8-bit grey
  chunk("IHDR", header);
  chunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  chunk("IEND", {});
  return png;
}

// A JPEG of 16 x 16 pixels whose frame header says width x height.
Bytes JpegSaying(std::uint16_t width, std::uint16_t height) {
  Bytes jpeg =
      jpeg_writing::Compress(Bytes(16 * 16, 0x80), 16, 16, 1, JCS_GRAYSCALE, JCS_GRAYSCALE, 90);
  for (std::size_t i = 0; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<std::uint8_t>(height);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<std::uint8_t>(width);
      break;
    }
  return jpeg;
}

TEST(CliLargePictures, PastTwoToThe30OneLineNamesTheSizeAndTheLimit) {
  TempDir dir;
  const struct {
    const char* name;
    Bytes bytes;
    const char* size;
  } cases[] = {
      {"wide.png", PngHeaderOnly(32769, 32768), "32769 x 32768"},
      {"wide.jpg", JpegSaying(40000, 30000), "40000 x 30000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.File(c.name), raw = dir.File("out.raw");
    WriteFile(file, c.bytes);
    const ProgramResult r = RunCli({"encode", file, raw, "--reduce", "--resize", "400x300"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              std::string("pallarizer-cli: Out of system resources (the picture is ") + c.size +
                  " pixels; one reduced as it is read has at most 2^30 = " + "1073741824)\n");
    EXPECT_FALSE(std::filesystem::exists(raw));
  }
}

}  // namespace
