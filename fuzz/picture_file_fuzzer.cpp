// libFuzzer target: any bytes as a PNG, BMP, PPM/PGM/PBM or GIF file, along the way
// pallarizer-cli encode takes: the picture is read and turned into a bitmap, its colours
// counted; one of at most four colours is saved in both layouts and read back, every
// pixel checked against its palette index. The readers of the list that need no Qt
// (pictures::ReadPicture; pictures::ReadOwnFormat) must take only files Qt reads, and give
// Qt's pixels (but where they read otherwise on purpose, own_reader.h); read into indexes
// (pictures::ReadFewColours), the same colours and the same saved bytes. Errors
// the program reports are fine; a crash, a wrong pixel or a leak is not.
#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/census.h"
#include "core/encode.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/qt_support.h"
#include "pictures/image_files.h"
#include "pictures/own_reader.h"
#include "pictures/readers.h"
#include "pictures/signatures.h"
#include "platform/errors.h"

namespace {

// Other formats are read by Qt's plugins and their libraries, not by this program.
bool IsWantedFormat(const std::uint8_t* data, std::size_t size) {
  const auto startsWith = [&](const char* magic) {
    const std::size_t n = std::strlen(magic);
    return size >= n && std::memcmp(data, magic, n) == 0;
  };
  return pictures::FileKindOf(data, size) == pictures::TFileKind::kPng || startsWith("BM") ||
         startsWith("GIF8") || (size >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6');
}

// Loading Qt's plugins takes a while, so it happens here, before any input is timed.
bool StartQt() {
  static char name[] = "picture_file_fuzzer";
  fuzzing::StartQuietQt(name);
  QByteArray bytes("no picture");
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader(&buffer).canRead();  // asks every plugin, loading each
  return true;
}

// Where the reader without Qt reads otherwise than Qt on purpose: 16-bit PGM and PPM
// samples rounded (Qt truncates them), a grey PNG's transparent grey kept (Qt makes it
// black), and a 16-bit RGB PNG with a transparent colour, which Qt reads shifted.
enum class Departure { kNone, kRounded, kTransparentKept, kQtShifted };

Departure DepartureOf(const std::uint8_t* data, std::size_t size) {
  if (size >= 1 && data[0] == 'P') return Departure::kRounded;
  if (size < 26) return Departure::kNone;
  const std::uint8_t depth = data[24];  // IHDR, the first chunk of any file the reader takes
  const std::uint8_t type = data[25];
  static constexpr char kTransparency[] = "tRNS";  // the chunk's type
  const bool transparency =
      std::search(data, data + size, kTransparency, kTransparency + 4) != data + size;
  if (type == 0) return Departure::kTransparentKept;
  if (type == 2 && depth == 16 && transparency) return Departure::kQtShifted;
  return Departure::kNone;
}

// A picture the reader without Qt took is Qt's, byte for byte, but for its departures.
void CheckSamePicture(const pictures::TPictureRead& own, const pz::TImage& qt, bool qtMoreThan8Bits,
                      Departure departure) {
  if (own.picture.Null()) return;
  const pz::TPixelView& a = own.picture.view;
  const pz::TPixelView& b = qt.view;
  fuzzing::Require(a.format == b.format && a.width == b.width && a.height == b.height);
  const bool rounded = departure == Departure::kRounded && own.moreThan8Bits;
  fuzzing::Require(own.moreThan8Bits == qtMoreThan8Bits || rounded);
  if (departure == Departure::kQtShifted) return;
  const std::size_t rowBytes = pz::RowBytes(a.format, static_cast<std::size_t>(a.width));
  const bool bgra = a.format == pz::TPixelFormat::kBgra32;
  for (std::int32_t y = 0; y < a.height; ++y) {
    const std::uint8_t* p = a.Row(y);
    const std::uint8_t* q = b.Row(y);
    if (rounded) {
      for (std::size_t i = 0; i < rowBytes; ++i)
        fuzzing::Require(p[i] - q[i] == 0 || p[i] - q[i] == 1);
    } else if (departure == Departure::kTransparentKept && bgra) {
      for (std::size_t i = 0; i < rowBytes; i += 4)
        fuzzing::Require(p[i + 3] == q[i + 3] &&
                         (p[i + 3] == 0 || std::memcmp(p + i, q + i, 3) == 0));
    } else {
      fuzzing::Require(std::memcmp(p, q, rowBytes) == 0);
    }
  }
}

// A picture of at most four colours read into indexes is the one ReadOwnFormat reads for
// its colours, with the same census, and saves to the same bytes.
void CheckFewColours(const pictures::TFewColours& few, const pz::TImage& picture) {
  fuzzing::Require(!picture.Null());
  pz::TCensus census;
  fuzzing::Require(pz::CollectColors(picture.view, census).Ok() && census.colors == few.colours);
  pz::TColorList palette = census.colors;
  fuzzing::Require(pz::BuildPalette(palette).Ok());
  for (const auto layout : {pz::rlRLE, pz::rlPacked}) {
    std::vector<std::uint8_t> expected;
    std::vector<std::uint8_t> file;
    fuzzing::Require(pz::EncodeRaw(picture.view, palette, layout, expected).Ok());
    fuzzing::Require(pz::EncodeRaw(few.indexes.view, palette, layout, file).Ok());
    fuzzing::Require(file == expected);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const bool started = StartQt();
  return started ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!IsWantedFormat(data, size)) return 0;
  LLVMFuzzerInitialize(nullptr, nullptr);  // the replay driver does not call it
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QSize dimensions = QImageReader(&buffer).size();
    if (!dimensions.isValid() ||
        std::int64_t{dimensions.width()} * dimensions.height() > fuzzing::kMaxFuzzPixels)
      return 0;
  }

  // What the list of readers without Qt's makes of it, for each use, as the Python module
  // reads it; Qt's own reading is below, to compare.
  const auto readWithoutQt = [&](const pictures::TNeeds& needs) {
    pictures::TSource source(data, size, "picture");
    return pictures::ReadPicture(source, needs);
  };
  pictures::TPictureRead own[2];
  for (const auto use : {pictures::TUse::kColours, pictures::TUse::kReduce}) {
    pictures::TNeeds needs;
    needs.use = use;
    own[static_cast<int>(use)] = readWithoutQt(needs);
    const pictures::TPictureRead::TKind kind = own[static_cast<int>(use)].kind;
    fuzzing::Require(kind == pictures::TPictureRead::TKind::kPicture ||
                     kind == pictures::TPictureRead::TKind::kLeft);
  }
  pictures::TNeeds indexes;
  indexes.fewColours = true;
  const pictures::TPictureRead few = readWithoutQt(indexes);
  if (few.kind == pictures::TPictureRead::TKind::kFewColours)
    CheckFewColours(few.few, own[static_cast<int>(pictures::TUse::kColours)].picture);
  else
    fuzzing::Require(few.picture.Null() ==
                     own[static_cast<int>(pictures::TUse::kColours)].picture.Null());

  // Reading may fail with any of the program's errors; nothing after it may.
  platform::TBitmap bitmap;
  try {
    // Some readers (GIF) decode a larger picture than size() announced: check again.
    const QImage image = pictures::ReadImage(bytes, "picture");
    if (std::int64_t{image.width()} * image.height() > fuzzing::kMaxFuzzPixels) return 0;
    for (const auto use : {pictures::TUse::kColours, pictures::TUse::kReduce})
      CheckSamePicture(own[static_cast<int>(use)], pictures::ToPicture(image, use),
                       pictures::HasMoreThan8BitsPerChannel(image), DepartureOf(data, size));
    bitmap = pictures::FromQImage(image);
  } catch (const platform::Error&) {
    for (const pictures::TPictureRead& read : own) fuzzing::Require(read.picture.Null());
    return 0;
  }
  if (!bitmap.HasPixels()) return 0;
  pz::TCensus census;
  fuzzing::Require(pz::CollectColors(bitmap.View(), census).Ok());
  if (pz::JudgeColorCount(census.colors.size()) == pz::TColorCount::kTooMany) return 0;
  fuzzing::Require(pz::BuildPalette(census.colors).Ok());
  for (const auto layout : {pz::rlRLE, pz::rlPacked}) {
    std::vector<std::uint8_t> file;
    fuzzing::Require(pz::EncodeRaw(bitmap.View(), census.colors, layout, file).Ok());
    fuzzing::CheckSavedPicture(file, bitmap, census.colors, layout);
  }
  return 0;
}
