// The bridge between bitmaps and Qt pictures, in the test process (the CLI table runs it
// through the real program, under memory and file size limits).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// After <cstdio>: jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "core/pixels.h"
#include "pictures/image_files.h"
#include "platform/errors.h"
#include "tests/jpeg_writing.h"
#include "tests/support.h"

namespace {

// Encodes through a buffer that writes straight into the local byte array. A failed save only
// records a test failure; the caller still gets whatever bytes were written.
QByteArray Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format));
  return bytes;
}

TEST(Pictures, ReadFromMemoryByTheirContent) {
  QImage image(3, 2, QImage::Format_RGB32);
  image.fill(qRgb(0x10, 0x20, 0x30));
  // The one odd pixel sits in the last column of the last row, so swapped axes or reversed rows
  // would move it and fail the check below.
  image.setPixel(2, 1, qRgb(0xFF, 0, 0));
  for (const char* format : {"PNG", "BMP", "PPM"}) {
    // The name passed along has no file suffix, so only the bytes can tell the decoder what they
    // hold.
    const QImage read = pictures::ReadImage(Encoded(image, format), format);
    ASSERT_EQ(read.size(), QSize(3, 2)) << format;
    EXPECT_EQ(read.pixel(0, 0), qRgb(0x10, 0x20, 0x30)) << format;
    EXPECT_EQ(read.pixel(2, 1), qRgb(0xFF, 0, 0)) << format;
  }
}

TEST(Pictures, UnreadableOrOversizedPicturesRaise) {
  try {
    pictures::ReadImage(QByteArray("not a picture"), "notes.png");
    ADD_FAILURE() << "read a picture out of text";
  } catch (const platform::Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot read picture notes.png: ", 0), 0u) << e.what();
  }
  // Only the header of a picture of 10^8 pixels: refused before any pixel is decoded.
  EXPECT_EQ(testing_support::ErrorCodeOf(
                [] { pictures::ReadImage(QByteArray("P6\n10000 10000\n255\n"), "huge.ppm"); }),
            pz::TCode::kOutOfResources);
  EXPECT_EQ(testing_support::ErrorCodeOf(
                [] { pictures::FromQImage(QImage(8192, 8193, QImage::Format_Mono)); }),
            pz::TCode::kOutOfResources);
}

TEST(Pictures, TellWhenChannelsHaveMoreThan8Bits) {
  const struct {
    QImage::Format format;
    bool deeper;
  } cases[] = {
      {QImage::Format_Mono, false},
      {QImage::Format_Indexed8, false},
      {QImage::Format_Grayscale8, false},
      {QImage::Format_RGB888, false},
      {QImage::Format_ARGB32, false},
      {QImage::Format_RGB16, false},
      {QImage::Format_Grayscale16, true},
      {QImage::Format_RGB30, true},
      {QImage::Format_A2BGR30_Premultiplied, true},
      {QImage::Format_RGBA64, true},
      {QImage::Format_RGBX16FPx4, true},
      {QImage::Format_RGBA32FPx4, true},
  };
  // The pixels of these 1 x 1 images are never set, so the answer must rest on the format alone.
  for (const auto& c : cases)
    EXPECT_EQ(pictures::HasMoreThan8BitsPerChannel(QImage(1, 1, c.format)), c.deeper) << c.format;
}

// A CMYK JPEG (with Adobe's marker, inverted, as libjpeg writes it) of 256 x 256 pixels:
// cyan x, magenta y, yellow x + y and black y, as stored.
std::vector<std::uint8_t> CmykJpeg() {
  std::vector<std::uint8_t> samples(256 * 256 * 4);
  for (std::size_t y = 0; y < 256; ++y) {
    for (std::size_t x = 0; x < 256; ++x) {
      std::uint8_t* pixel = samples.data() + 4 * (256 * y + x);
      pixel[0] = static_cast<std::uint8_t>(x);
      pixel[1] = static_cast<std::uint8_t>(y);
      pixel[2] = static_cast<std::uint8_t>(x + y);
      pixel[3] = static_cast<std::uint8_t>(y);
    }
  }
  return jpeg_writing::Compress(std::move(samples), 256, 256, 4, JCS_CMYK, JCS_CMYK, 95);
}

// The CMYK samples libjpeg decodes from the file, as stored.
std::vector<std::uint8_t> DecodedCmyk(const std::vector<std::uint8_t>& jpeg) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), jpeg.size());
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_CMYK;
  jpeg_start_decompress(&info);
  std::vector<std::uint8_t> samples(std::size_t{info.output_width} * info.output_height * 4);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = samples.data() + std::size_t{info.output_scanline} * info.output_width * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return samples;
}

// The CLI reads CMYK JPEGs with Qt; Python makes Pillow's CMYK (the inks, stored values
// inverted) RGB by pz::CmykChannel. Both must give the same bytes for every pixel.
TEST(Pictures, QtMakesCmykRgbByTheCoresRule) {
  const std::vector<std::uint8_t> jpeg = CmykJpeg();
  const std::vector<std::uint8_t> cmyk = DecodedCmyk(jpeg);
  const QImage image = pictures::ReadImage(
      QByteArray(reinterpret_cast<const char*>(jpeg.data()), static_cast<qsizetype>(jpeg.size())),
      "cmyk.jpg");
  ASSERT_EQ(image.size(), QSize(256, 256));
  ASSERT_EQ(cmyk.size(), std::size_t{256 * 256 * 4});
  int differing = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const std::uint8_t* p = cmyk.data() + 4 * (std::size_t(y) * 256 + std::size_t(x));
      const auto ink = [](std::uint8_t stored) { return static_cast<std::uint8_t>(255 - stored); };
      const QRgb expected =
          qRgb(pz::CmykChannel(ink(p[0]), ink(p[3])), pz::CmykChannel(ink(p[1]), ink(p[3])),
               pz::CmykChannel(ink(p[2]), ink(p[3])));
      differing += image.pixel(x, y) != expected;
    }
  EXPECT_EQ(differing, 0);
}

}  // namespace
