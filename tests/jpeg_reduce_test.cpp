// A JPEG dithered while libjpeg decodes it gives the levels of the picture Qt's reader
// makes of the same file, for every kind of JPEG it takes; every other file is left to
// Qt's reader.
#include "pictures/jpeg_reduce.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// After <cstddef> and <cstdio>: jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "core/exif.h"
#include "core/reduce.h"
#include "pictures/image_files.h"
#include "tests/exif_layouts.h"
#include "tests/jpeg_writing.h"
#include "tests/qt_exif.h"
#include "tests/support.h"

namespace {

using testing_support::Bytes;
using testing_support::TempDir;

// How a test JPEG is written.
struct JpegKind {
  // Used by PrintTo and as the suffix of the generated test names, so it has to be unique within
  // kKinds and made of characters that GoogleTest takes in a test name.
  const char* name;
  J_COLOR_SPACE stored = JCS_YCbCr;  // JCS_GRAYSCALE, JCS_RGB, JCS_CMYK
  // The other components keep the factor 1 that libjpeg gives them, so 2 x 1 is 4:2:2, 1 x 2 is
  // 4:4:0 and 1 x 1 leaves the colour at full size.
  int h = 2, v = 2;                  // the first component's sampling: 2 x 2 is 4:2:0
  bool progressive = false;
  // Counted in rows of MCUs, not of pixels; 0 writes no restart markers.
  int restartRows = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in JpegKind's namespace;
// without it a failure would show the struct as raw bytes.
void PrintTo(const JpegKind& kind, std::ostream* os) {
  *os << kind.name;
}

// Waves and noise at an odd size, so that rows and columns end inside a block.
Bytes WriteJpeg(const JpegKind& kind, int width = 123, int height = 77) {
  const int components = kind.stored == JCS_GRAYSCALE ? 1 : kind.stored == JCS_CMYK ? 4 : 3;
  std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) *
                                   std::size_t(components));
  std::uint32_t noise = 1;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    noise = noise * 1103515245u + 12345u;
    const auto x = double(i / std::size_t(components) % std::size_t(width));
    const auto y = double(i / std::size_t(components) / std::size_t(width));
    const double wave = 128 + 90 * std::sin(0.11 * x + double(i % 3)) * std::cos(0.07 * y);
    pixels[i] = std::uint8_t(std::clamp(int(wave) + int(noise >> 27) - 16, 0, 255));
  }
  const J_COLOR_SPACE input = kind.stored == JCS_GRAYSCALE ? JCS_GRAYSCALE
                              : kind.stored == JCS_CMYK    ? JCS_CMYK
                                                           : JCS_RGB;
  return jpeg_writing::Compress(std::move(pixels), width, height, components, input, kind.stored,
                                85, [&kind](jpeg_compress_struct& info) {
                                  info.comp_info[0].h_samp_factor = kind.h;
                                  info.comp_info[0].v_samp_factor = kind.v;
                                  if (kind.progressive) jpeg_simple_progression(&info);
                                  info.restart_in_rows = kind.restartRows;
                                });
}

// An EXIF APP1 segment right after the start marker, holding one orientation entry
// (big-endian TIFF), or the given TIFF bytes.
Bytes WithExif(const Bytes& jpeg, const Bytes& tiff) {
  // The segment length is big-endian and counts its own two bytes, the six of the Exif header and
  // the TIFF data, but not the marker: 26 TIFF bytes give 34.
  const Bytes head = {0xFF,
                      0xE1,
                      std::uint8_t((tiff.size() + 8) >> 8),
                      std::uint8_t(tiff.size() + 8),
                      'E',
                      'x',
                      'i',
                      'f',
                      0,
                      0};
  Bytes out(jpeg.size() + head.size() + tiff.size());
  auto at = std::copy_n(jpeg.begin(), 2, out.begin());
  at = std::copy(head.begin(), head.end(), at);
  at = std::copy(tiff.begin(), tiff.end(), at);
  std::copy(jpeg.begin() + 2, jpeg.end(), at);
  return out;
}
// The header points to a directory at offset 8 with one entry: tag 0x0112, type 3 (a 16-bit
// number), count 1. The value sits in the first two bytes of its four-byte field; the last four
// zeros say that no directory follows.
Bytes Orientation(int value) {
  return {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, std::uint8_t(value),
          0,   0,   0, 0,  0, 0};
}

Bytes Png() {
  QImage image(5, 4, QImage::Format_RGB32);
  image.fill(qRgb(10, 200, 30));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, "PNG"));
  return Bytes(bytes.begin(), bytes.end());
}

// The levels as the command line makes them of Qt's picture of the file.
pz::TImage ThroughQt(const std::string& file, pictures::Orientation orientation,
                     const pz::TReduceOptions& options) {
  QImage picture = pictures::ReadImageFile(file, orientation);
  pz::TPixelFormat format = pz::TPixelFormat::kGrey8;
  if (picture.format() != QImage::Format_Grayscale8) {
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    format = pz::TPixelFormat::kBgra32;
  }
  const pz::TPixelView view{picture.constBits(), picture.width(), picture.height(),
                            picture.bytesPerLine(), format};
  pz::TImage levels;
  const pz::TStatus status = pz::Reduce(view, options, levels);
  EXPECT_TRUE(status.Ok()) << status.text;
  return levels;
}

void ExpectSameLevels(const std::string& file, pictures::Orientation orientation,
                      const pz::TReduceOptions& options = {}) {
  pz::TImage streamed;
  ASSERT_TRUE(pictures::ReduceJpegFile(file, orientation, options, streamed));
  const pz::TImage expected = ThroughQt(file, orientation, options);
  EXPECT_EQ(streamed.view.width, expected.view.width);
  EXPECT_EQ(streamed.view.height, expected.view.height);
  EXPECT_EQ(streamed.view.format, pz::TPixelFormat::kIndex8);
  EXPECT_TRUE(testing_support::BytesOf(streamed) == testing_support::BytesOf(expected));
}

class EveryJpegKind : public testing::TestWithParam<JpegKind> {};

TEST_P(EveryJpegKind, GivesTheLevelsOfQtsPicture) {
  TempDir dir;
  const std::string file = dir.File("photo.jpg");
  testing_support::WriteFile(file, WriteJpeg(GetParam()));
  ExpectSameLevels(file, pictures::Orientation::kUpright);
  pz::TReduceOptions options;
  options.dither.dither = pz::TDither::kAtkinson;
  options.dither.serpentine = false;
  ExpectSameLevels(file, pictures::Orientation::kUpright, options);
  // An EXIF orientation that keeps the picture as it is stored.
  testing_support::WriteFile(file, WithExif(WriteJpeg(GetParam()), Orientation(1)));
  ExpectSameLevels(file, pictures::Orientation::kUpright);
}

// Fields left out take JpegKind's defaults, so the first entry is a baseline 4:2:0 file. Other
// tests use it as kKinds[0], so it has to stay an ordinary colour JPEG.
const JpegKind kKinds[] = {
    {"Colour420"},
    {"Colour422", JCS_YCbCr, 2, 1},
    {"Colour444", JCS_YCbCr, 1, 1},
    {"Colour440", JCS_YCbCr, 1, 2},
    {"Progressive", JCS_YCbCr, 2, 2, true},
    {"RestartMarkers", JCS_YCbCr, 2, 2, false, 1},
    {"Grey", JCS_GRAYSCALE, 1, 1},
    {"GreyProgressive", JCS_GRAYSCALE, 1, 1, true},
    {"StoredAsRgb", JCS_RGB, 1, 1},
};

INSTANTIATE_TEST_SUITE_P(Kinds, EveryJpegKind, testing::ValuesIn(kKinds),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(JpegReduce, LeavesToQtsReaderWhatItDoesNotTake) {
  TempDir dir;
  const Bytes jpeg = WriteJpeg(kKinds[0]);
  pz::TReduceOptions rotated;
  rotated.rotate = 90;
  pz::TReduceOptions keepSolid;
  keepSolid.dither.keepSolid = true;
  pz::TReduceOptions resized;
  resized.width = 60;
  resized.height = 40;
  const struct {
    const char* what;
    Bytes bytes;
    pz::TReduceOptions options;
  } cases[] = {
      {"turned by its EXIF orientation", WithExif(jpeg, Orientation(6)), {}},
      {"cut short", Bytes(jpeg.begin(), jpeg.end() - 300), {}},
      {"without its end marker", Bytes(jpeg.begin(), jpeg.end() - 2), {}},
      {"CMYK", WriteJpeg({"Cmyk", JCS_CMYK, 1, 1}), {}},
      {"a PNG", Png(), {}},
      {"options that turn the picture", jpeg, rotated},
      {"options that fit it to a panel", jpeg, resized},
      {"solid pixels kept", jpeg, keepSolid},
  };
  for (const auto& c : cases) {
    const std::string file = dir.File("in.jpg");
    testing_support::WriteFile(file, c.bytes);
    pz::TImage levels;
    levels.view.width = 1;
    EXPECT_FALSE(pictures::ReduceJpegFile(file, pictures::Orientation::kUpright, c.options, levels))
        << c.what;
    EXPECT_EQ(levels.view.width, 0) << c.what;
    EXPECT_TRUE(levels.Null()) << c.what;
  }
}

// The same tag that is refused under kUpright is accepted here, because kAsStored asks for no
// turn.
TEST(JpegReduce, TakesAnOrientedJpegWhenItIsKeptAsStored) {
  TempDir dir;
  const std::string file = dir.File("photo.jpg");
  testing_support::WriteFile(file, WithExif(WriteJpeg(kKinds[0]), Orientation(6)));
  ExpectSameLevels(file, pictures::Orientation::kAsStored);
  // A panel of the picture's own size changes nothing.
  pz::TReduceOptions options;
  // These have to equal WriteJpeg's default width and height; another size would count as fitting
  // to a panel, which is refused.
  options.width = 123;
  options.height = 77;
  ExpectSameLevels(file, pictures::Orientation::kAsStored, options);
}

// Each EXIF layout of the table: Qt's reader turns the picture as the table says, and so
// does pz::ExifOrientation of the first APP1 segment; the libjpeg path takes the
// file exactly when that keeps it as stored, and then gives the levels of Qt's picture.
TEST(JpegReduce, ReadsEveryExifLayoutAsQtsReaderDoes) {
  TempDir dir;
  const std::string file = dir.File("photo.jpg");
  const Bytes jpeg = WriteJpeg(kKinds[0], 24, 16);
  for (const exif_layouts::TLayout& layout : exif_layouts::Layouts()) {
    SCOPED_TRACE(layout.name);
    const int orientation = layout.orientation;
    const Bytes bytes = exif_layouts::WithApp1s(jpeg, layout.app1s);
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(reader.transformation(), qt_exif::kQtTransformation[orientation]);
    EXPECT_EQ(image.size(), orientation >= 5 ? QSize(16, 24) : QSize(24, 16));
    EXPECT_EQ(layout.app1s.empty() ? 1 : pz::ExifOrientation(layout.app1s.front()), orientation);
    testing_support::WriteFile(file, bytes);
    if (orientation == 1) {
      ExpectSameLevels(file, pictures::Orientation::kUpright);
    } else {
      pz::TImage levels;
      EXPECT_FALSE(pictures::ReduceJpegFile(file, pictures::Orientation::kUpright, {}, levels));
    }
  }
}

}  // namespace
