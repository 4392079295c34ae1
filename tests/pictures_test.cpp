// The bridge between bitmaps and Qt pictures, in the test process (the CLI table runs it
// through the real program, under memory and file size limits).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <string>

#include "pictures/image_files.h"
#include "platform/errors.h"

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
  } catch (const platform::Exception& e) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The reason after the colon is left open.
    EXPECT_EQ(std::string(e.what()).rfind("Cannot read picture notes.png: ", 0), 0u) << e.what();
  }
  // Only the header of a picture of 10^8 pixels: refused before any pixel is decoded.
  EXPECT_THROW(pictures::ReadImage(QByteArray("P6\n10000 10000\n255\n"), "huge.ppm"),
               platform::EOutOfResources);
  // 8192 * 8193 is 8192 pixels over the 2^26 limit, while one bit per pixel keeps the source image
  // near 8 MB.
  EXPECT_THROW(pictures::FromQImage(QImage(8192, 8193, QImage::Format_Mono)),
               platform::EOutOfResources);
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

}  // namespace
