// The bridge's one-byte-per-pixel decode, its compact PNG files and the conversion of Qt
// images into bitmaps.
#include <gtest/gtest.h>

#include <QImageReader>
#include <algorithm>
#include <random>

#include "pictures/grey_files.h"
#include "pictures/image_files.h"
#include "platform/errors.h"
#include "platform/raw_files.h"
#include "tests/support.h"

namespace {

using platform::TBitmap;
using platform::TColor;
using testing_support::Bytes;
using testing_support::Le32;
using testing_support::Raw;
using testing_support::RecordingHost;
using testing_support::TempDir;
using testing_support::WriteFile;

struct Outcome {
  std::string error;  // empty when loaded or refused
  bool refused = false;
  std::vector<TColor> pixels;  // row by row
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const Outcome&) const = default;
};

Outcome ThroughBitmap(const std::string& file) {
  Outcome o;
  RecordingHost host;
  try {
    const auto bitmap = platform::LoadRaw(file, host);
    o.refused = !bitmap;
    if (bitmap) {
      o.width = bitmap->Width();
      o.height = bitmap->Height();
      o.pixels.assign(bitmap->Pixels().begin(), bitmap->Pixels().end());
    }
  } catch (const platform::Error& e) {
    o.error = e.what();
  }
  return o;
}

Outcome ThroughGreyImage(const std::string& file) {
  Outcome o;
  RecordingHost host;
  try {
    pz::TImage raw;
    o.refused = !pictures::LoadRawGrey(file, host, raw);
    if (!o.refused) {
      o.width = raw.view.width;
      o.height = raw.view.height;
      const pz::TPixelView& grey = raw.view;
      for (int y = 0; y < grey.height; ++y)
        for (int x = 0; x < grey.width; ++x) o.pixels.push_back(TColor(grey.Row(y)[x]) * 0x010101);
    }
  } catch (const platform::Error& e) {
    o.error = e.what();
  }
  return o;
}

// Whatever the file, the grey image holds what the bitmap would, pixel for pixel, and
// fails or refuses where the bitmap does.
TEST(LoadRawGrey, MatchesTheBitmapLoader) {
  TempDir dir;
  const std::string file = dir.File("picture.RAW");
  std::vector<Bytes> files = {
      Raw({Le32(2), Le32(1), {0x13}}),
      Raw({Le32(5), Le32(2), Le32(8), Le32(5), {0x07, 0x05}}),  // white left over
      Raw({Le32(2), Le32(2), Le32(8), {0x01}}),                 // refused
      Raw({Le32(0), Le32(3), Le32(12)}),                        // no pixels
      Raw({Le32(-1), Le32(4)}),                                 // error
      Raw({Le32(3), Le32(0), Le32(0)}),                         // error
  };
  std::mt19937 rng(3);
  for (int i = 0; i < 60; ++i) {
    Bytes random = Raw({Le32(int(rng() % 300) + 1), Le32(int(rng() % 20) + 1)});
    for (std::size_t n = rng() % 3000; n > 0; --n) random.push_back(std::uint8_t(rng()));
    files.push_back(random);
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    WriteFile(file, files[i]);
    const Outcome expected = ThroughBitmap(file);
    EXPECT_EQ(ThroughGreyImage(file), expected) << "file " << i;
  }
}

// A file written a row at a time as it is decoded: exactly the bytes of the whole picture
// written (LoadRawGrey, then WriteOwnFormat), and the same refusals and errors with nothing
// written. The files: bands and noise in both layouts (noise is stored in a PNG), white
// left in a row and in whole rows, wide rows whose PNG sample takes only some of the
// sample rows, and files refused, without pixels or in error.
TEST(DecodeRawToOwnFormat, WritesTheBytesOfTheWholePicture) {
  TempDir dir;
  const std::string file = dir.File("picture.raw");
  std::mt19937 rng(7);
  const auto noise = [&](int width, int height) {
    Bytes raw = Raw({Le32(width), Le32(height)});
    for (std::int64_t n = std::int64_t{width} * height / 2; n > 0; --n)
      raw.push_back(std::uint8_t(rng() & 0x33));
    return raw;
  };
  // RLE rows of runs of 8 pixels, colours cycling by row.
  const auto bands = [](int width, int height, int drawnRows) {
    Bytes table, runs;
    for (int y = 0; y < height; ++y) {
      const Bytes at = Le32(std::int32_t(runs.size()) - 4 * y);
      table.insert(table.end(), at.begin(), at.end());
      if (y >= drawnRows) continue;
      for (int x = 0; x < width; x += 8)
        runs.push_back(std::uint8_t(8 << 2 | (y / 16 + x / 64) % 4));
    }
    Bytes raw = Raw({Le32(width), Le32(height), table, runs});
    return raw;
  };
  const struct {
    const char* name;
    Bytes raw;
  } files[] = {
      {"one byte", Raw({Le32(2), Le32(1), {0x13}})},
      {"white left", Raw({Le32(5), Le32(2), Le32(8), Le32(5), {0x07, 0x05}})},
      {"refused", Raw({Le32(2), Le32(2), Le32(8), {0x01}})},
      {"no pixels", Raw({Le32(0), Le32(3), Le32(12)})},
      {"error", Raw({Le32(-1), Le32(4)})},
      {"no rows", Raw({Le32(3), Le32(0), Le32(0)})},
      {"bands", bands(1000, 300, 300)},
      {"bands, rows missing", bands(1000, 300, 250)},
      {"packed noise", noise(2048, 200)},
      {"packed noise, cut",
       [&] {
         Bytes raw = noise(2048, 200);
         raw.resize(raw.size() - 5000);
         return raw;
       }()},
      {"wide noise", noise(40000, 100)},
      {"wide bands", bands(40000, 100, 100)},
  };
  for (const auto& f : files) {
    WriteFile(file, f.raw);
    for (const std::string format : {"png", "pgm"}) {
      std::string expected, expectedError, written, error;
      bool expectedRefused = false, refused = false;
      std::int64_t expectedWhite = 0;
      RecordingHost host;
      try {
        pz::TImage raw;
        expectedRefused = !pictures::LoadRawGrey(file, host, raw);
        for (int y = 0; y < raw.view.height && !raw.Null(); ++y)
          expectedWhite += std::count(raw.view.Row(y), raw.view.Row(y) + raw.view.width, 0xFF);
        if (!raw.Null())
          pictures::WriteOwnFormat(raw.view, format, "Cannot write x",
                                   [&](const void* d, std::size_t n) {
                                     expected.append(static_cast<const char*>(d), n);
                                   });
      } catch (const platform::Error& e) {
        expectedError = e.what();
      }
      pictures::TDecodedPicture picture;
      try {
        refused = !pictures::DecodeRawToOwnFormat(
            file, format, host, "Cannot write x",
            [&](const void* d, std::size_t n) { written.append(static_cast<const char*>(d), n); },
            picture);
      } catch (const platform::Error& e) {
        error = e.what();
      }
      EXPECT_EQ(refused, expectedRefused) << f.name;
      EXPECT_EQ(error, expectedError) << f.name;
      EXPECT_TRUE(written == expected) << f.name << " as " << format << ": " << written.size()
                                       << " bytes for " << expected.size();
      EXPECT_EQ(picture.raster, !expected.empty()) << f.name;
      if (picture.raster) {
        EXPECT_EQ(picture.white, expectedWhite) << f.name;
      }
    }
  }
}

QImage Grey(int width, const std::vector<uchar>& values) {
  const int height = int(values.size()) / width;
  QImage image(width, height, QImage::Format_Grayscale8);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.scanLine(y)[x] = values[std::size_t(y * width + x)];
  return image;
}

// Decoded pictures become PNG files of 2 bits a pixel, 4 when white is left, and read
// back as the same greys.
TEST(WriteImageFile, DecodedPicturesMakeSmallExactPngs) {
  TempDir dir;
  std::mt19937 rng(4);
  std::vector<uchar> fourGreys(31 * 7);
  for (uchar& v : fourGreys) v = uchar(pz::GreyLevel(int(rng() % 4)) & 0xFF);
  std::vector<uchar> withWhite = fourGreys;
  withWhite[100] = 0xFF;
  std::vector<uchar> otherGrey = fourGreys;
  otherGrey[5] = 0x80;  // not a decoded picture: written as Qt writes it
  // Bands shrink, where noise is stored as it is: 31 x 7 of noise and 31 x 2000 of bands.
  std::vector<uchar> bands(31 * 2000);
  for (std::size_t i = 0; i < bands.size(); ++i)
    bands[i] = uchar(pz::GreyLevel(int(i % 31 / 8)) & 0xFF);
  for (const auto& [values, depth] :
       {std::pair{fourGreys, 2}, {withWhite, 4}, {otherGrey, 8}, {bands, 2}}) {
    const QImage image = Grey(31, values);
    const std::string file = dir.File("out.png");
    pictures::WriteImageFile(image, file);
    QImageReader reader(QString::fromStdString(file));
    const QImage read = reader.read().convertToFormat(QImage::Format_Grayscale8);
    EXPECT_EQ(read, image) << depth;
    // The bit depth sits at byte 24 of a PNG file, the colour type (3: indexed) at 25.
    if (depth < 8) {
      const Bytes bytes = testing_support::ReadFile(file);
      EXPECT_EQ(bytes.at(24), depth);
      EXPECT_EQ(bytes.at(25), 3);
      if (values == bands) {
        EXPECT_LT(bytes.size(), values.size() / 40);
      }
    }
  }
}

// libpng stops at a million pixels a row unless told otherwise; the format does not.
TEST(WriteImageFile, DecodedPicturesWiderThanAMillionPixels) {
  TempDir dir;
  const int width = 1'000'003;
  std::vector<uchar> values(width);
  for (int x = 0; x < width; ++x) values[std::size_t(x)] = uchar(pz::GreyLevel(x % 4) & 0xFF);
  const QImage image = Grey(width, values);
  const std::string file = dir.File("wide.png");
  pictures::WriteImageFile(image, file);
  const Bytes bytes = testing_support::ReadFile(file);
  // IHDR's width, big-endian, at bytes 16 to 19.
  EXPECT_EQ(bytes.at(16) << 24 | bytes.at(17) << 16 | bytes.at(18) << 8 | bytes.at(19), width);
  // Written to its end (Qt's reader keeps libpng's limit, so the narrow pictures above
  // stand for the pixels).
  ASSERT_GT(bytes.size(), 12u);
  EXPECT_EQ(std::string(bytes.end() - 8, bytes.end() - 4), "IEND");
}

// Every kind of Qt image becomes the bitmap its ARGB32 conversion describes, also past
// the bands of rows that are converted at a time.
TEST(FromQImage, KeepsEveryStoredColourInEveryFormat) {
  std::mt19937 rng(5);
  QImage argb(37, 150, QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y)
    for (int x = 0; x < argb.width(); ++x) argb.setPixel(x, y, uint(rng()));
  QImage indexed(37, 150, QImage::Format_Indexed8);
  indexed.setColorTable({qRgb(1, 2, 3), qRgba(200, 100, 50, 0), qRgb(9, 9, 9)});
  for (int y = 0; y < indexed.height(); ++y)
    for (int x = 0; x < indexed.width(); ++x) indexed.setPixel(x, y, uint(rng() % 3));
  const QImage images[] = {argb,
                           argb.convertToFormat(QImage::Format_RGB32),
                           argb.convertToFormat(QImage::Format_RGB888),
                           argb.convertToFormat(QImage::Format_Grayscale8),
                           argb.convertToFormat(QImage::Format_RGBA64),
                           indexed};
  for (const QImage& image : images) {
    const TBitmap bitmap = pictures::FromQImage(image);
    const QImage expected = image.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(bitmap.Width(), image.width());
    ASSERT_EQ(bitmap.Height(), image.height());
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = expected.pixel(x, y);
        ASSERT_EQ(bitmap.Pixel(x, y), TColor(qRed(p) | qGreen(p) << 8 | qBlue(p) << 16))
            << "format " << image.format() << " at " << x << ", " << y;
      }
  }
}

}  // namespace
