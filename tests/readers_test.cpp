// The list of picture readers: which reader takes which picture for what the caller needs,
// from a file or from memory, with Qt's readers handed in or not; and a file source that
// lets go of its file, so that readers opening it themselves can.
#include "pictures/readers.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <string>
#include <vector>

#include "pictures/image_files.h"
#include "platform/errors.h"
#include "platform/file_stream.h"
#include "tests/jpeg_writing.h"
#include "tests/support.h"

namespace {

using pictures::TNeeds;
using pictures::TPictureRead;
using pictures::TUse;
using testing_support::Bytes;
using testing_support::ErrorCodeOf;
using testing_support::TempDir;
using testing_support::WriteFile;
using Kind = TPictureRead::TKind;

// A picture of count colours (count up to 8), in the format Qt writes by that name.
Bytes Picture(int count, const char* format, int width = 6, int height = 5) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int c = (x + y) % count;
      image.setPixel(x, y, qRgb(c * 30, 255 - c * 30, c * 7));
    }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format));
  return Bytes(bytes.begin(), bytes.end());
}

// Two pixels, black and the brightest grey.
Bytes Pgm() {
  return {'P', '5', '\n', '2', ' ', '1', '\n', '2', '5', '5', '\n', 0, 0xF9};
}

Bytes Jpeg(int width = 40, int height = 30) {
  std::vector<std::uint8_t> samples(std::size_t(width) * std::size_t(height) * 3);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::uint8_t(i * 37 % 251);
  return jpeg_writing::Compress(std::move(samples), width, height, 3, JCS_RGB, JCS_YCbCr, 85);
}

Bytes CutShort(Bytes file) {
  file.resize(file.size() / 2);
  return file;
}

const pz::TReduceOptions kDitherOnly{};

TNeeds Colours(bool fewColours) {
  TNeeds needs;
  needs.fewColours = fewColours;
  return needs;
}
TNeeds Reduce(bool levels) {
  TNeeds needs;
  needs.use = TUse::kReduce;
  needs.fewColours = true;  // never for a reduction
  if (levels) needs.levels = &kDitherOnly;
  return needs;
}

struct Case {
  const char* name;
  Bytes file;
  TNeeds needs;
  bool fromFile;  // else from memory
  bool withQt;
  std::string reader;  // the one that takes it, "" for none
  Kind kind;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class EveryPicture : public testing::TestWithParam<Case> {};

TEST_P(EveryPicture, GoesToTheFirstReaderThatTakesIt) {
  const Case& c = GetParam();
  TempDir dir;
  const std::string file = dir.File("picture");
  WriteFile(file, c.file);
  TPictureRead read;
  if (c.fromFile) {
    pictures::TSource source(file);
    read = pictures::ReadPicture(source, c.needs,
                                 c.withQt ? pictures::QtReads() : pictures::TQtReads{});
  } else {
    pictures::TSource source(c.file.data(), c.file.size(), "picture");
    read = pictures::ReadPicture(source, c.needs,
                                 c.withQt ? pictures::QtReads() : pictures::TQtReads{});
  }
  EXPECT_EQ(read.reader, c.reader);
  EXPECT_EQ(read.kind, c.kind);
  switch (c.kind) {
    case Kind::kLeft:
      EXPECT_TRUE(read.picture.Null());
      EXPECT_TRUE(read.few.indexes.Null());
      break;
    case Kind::kPicture:
      EXPECT_FALSE(read.picture.Null());
      EXPECT_TRUE(read.few.indexes.Null());
      break;
    case Kind::kFewColours:
      EXPECT_FALSE(read.few.indexes.Null());
      EXPECT_LE(read.few.colours.size(), 4u);
      EXPECT_TRUE(read.picture.Null());
      break;
    case Kind::kLevels:
      EXPECT_EQ(read.levels.view.width, 40);
      EXPECT_EQ(read.levels.Bytes().size(), 40u * 30u);
      EXPECT_TRUE(read.picture.Null());
      break;
  }
  // Whatever was read, the file is let go: another open through the platform layer, which
  // it locks, succeeds.
  EXPECT_NO_THROW(platform::TFileReadStream{file});
}

const Case kCases[] = {
    {"FourColourPngAsIndexes", Picture(4, "PNG"), Colours(true), true, true, "few colours",
     Kind::kFewColours},
    {"FourColourPgmAsIndexes", Pgm(), Colours(true), true, false, "few colours", Kind::kFewColours},
    {"FourColourPngWhereIndexesWillNotDo", Picture(4, "PNG"), Colours(false), true, true,
     "own formats", Kind::kPicture},
    {"FiveColourPngAsItsPicture", Picture(5, "PNG"), Colours(true), true, true, "own formats",
     Kind::kPicture},
    {"FourColourPngToReduce", Picture(4, "PNG"), Reduce(true), true, true, "own formats",
     Kind::kPicture},
    {"PngInMemoryWithoutQt", Picture(5, "PNG"), Reduce(false), false, false, "own formats",
     Kind::kPicture},
    {"BmpByQt", Picture(3, "BMP"), Colours(true), true, true, "Qt", Kind::kPicture},
    {"BmpInMemoryByQt", Picture(3, "BMP"), Colours(true), false, true, "Qt", Kind::kPicture},
    {"BmpLeftWithoutQt", Picture(3, "BMP"), Colours(true), false, false, "", Kind::kLeft},
    {"JpegFileDitheredAsDecoded", Jpeg(), Reduce(true), true, true, "JPEG levels", Kind::kLevels},
    {"JpegWhoseLevelsWillNotDo", Jpeg(), Reduce(false), true, true, "Qt", Kind::kPicture},
    {"JpegForItsColours", Jpeg(), Colours(true), true, true, "Qt", Kind::kPicture},
    {"JpegInMemoryNotStreamed", Jpeg(), Reduce(true), false, true, "Qt", Kind::kPicture},
    {"JpegLeftWithoutQt", Jpeg(), Reduce(true), true, false, "", Kind::kLeft},
    {"EmptyFileLeftWithoutQt", Bytes{}, Colours(true), true, false, "", Kind::kLeft},
};

INSTANTIATE_TEST_SUITE_P(Readers, EveryPicture, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) {
                           return std::string(param.param.name);
                         });

// A picture every reader before Qt's leaves (a cut PNG, a cut JPEG, bytes of no picture)
// gets Qt's word on what is wrong with it, from a file or from memory.
TEST(Readers, TheLastSaysWhatIsWrong) {
  TempDir dir;
  const struct {
    const char* name;
    Bytes file;
    TNeeds needs;
  } cases[] = {
      {"cut PNG", CutShort(Picture(4, "PNG", 60, 50)), Colours(true)},
      {"cut JPEG", CutShort(Jpeg()), Reduce(true)},
      {"no picture", Bytes{'n', 'o', ' ', 'p', 'i', 'c'}, Colours(false)},
      {"empty", Bytes{}, Reduce(true)},
  };
  for (const auto& c : cases) {
    const std::string file = dir.File("picture");
    WriteFile(file, c.file);
    pictures::TSource fromFile(file);
    EXPECT_NE(ErrorCodeOf([&] { pictures::ReadPicture(fromFile, c.needs, pictures::QtReads()); }),
              pz::TCode::kOk)
        << c.name;
    pictures::TSource fromMemory(c.file.data(), c.file.size(), "picture");
    EXPECT_NE(ErrorCodeOf([&] { pictures::ReadPicture(fromMemory, c.needs, pictures::QtReads()); }),
              pz::TCode::kOk)
        << c.name;
  }
}

// A file's pixels outlive its source, which frees the file's bytes once a reader took it.
TEST(Readers, APictureOutlivesItsSource) {
  TempDir dir;
  const std::string file = dir.File("picture.pgm");
  WriteFile(file, Pgm());
  TPictureRead read;
  {
    pictures::TSource source(file);
    read = pictures::ReadPicture(source, Colours(false));
    EXPECT_TRUE(source.Bytes().empty());
  }
  ASSERT_EQ(read.kind, Kind::kPicture);
  ASSERT_EQ(read.picture.view.format, pz::TPixelFormat::kGrey8);
  EXPECT_EQ(read.picture.view.Row(0)[0], 0x00);
  EXPECT_EQ(read.picture.view.Row(0)[1], 0xF9);
}

// A file that cannot be opened is the source's error, before any reader.
TEST(Readers, AFileThatCannotBeOpenedIsRefusedAtOnce) {
  TempDir dir;
  EXPECT_EQ(ErrorCodeOf([&] { pictures::TSource source(dir.File("missing.png")); }),
            pz::TCode::kOpenError);
}

}  // namespace
