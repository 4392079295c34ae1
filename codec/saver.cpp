#include "codec/saver.h"

#include <new>

#include "platform/checked.h"
#include "platform/errors.h"
#include "platform/save_file.h"

namespace codec {

using platform::CheckedAdd;
using platform::CheckedMul;
using platform::CheckedSub;
using platform::TBitmap;
using platform::TSaveFile;

namespace {

using Buffer = std::vector<std::uint8_t>;

// Growing an encoding buffer is the one place the saver allocates as it goes.
void Append(Buffer& buffer, std::uint8_t byte) {
  try {
    buffer.push_back(byte);
  } catch (const std::bad_alloc&) {
    throw platform::EMemoryStreamError();
  }
}

void AppendInt32(Buffer& buffer, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) Append(buffer, static_cast<std::uint8_t>(v >> shift));
}

// A palette entry by position; the palette is a list, so reading past it is a list error.
TColor Entry(const TColorList& palette, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= palette.size())
    throw platform::EListError(index);
  return palette[static_cast<std::size_t>(index)];
}

void SaveRle(const std::string& fileName, const TBitmap& bitmap, std::int32_t width,
             std::int32_t height, const TColorList& palette) {
  // Encode everything first: a picture that cannot be encoded never reaches the disk.
  Buffer table;
  Buffer runs;
  for (std::int32_t y = 0; y < height; ++y) {
    // Distance from this entry's own place (8 + 4y) to the row's first run byte
    // (8 + 4 * height + runs so far).
    const std::int32_t runsSoFar =
        platform::RangeCheckedInt32(static_cast<std::int64_t>(runs.size()));
    AppendInt32(table, CheckedSub(CheckedAdd(runsSoFar, CheckedMul(4, height)), CheckedMul(4, y)));
    // Every row starts a fresh run, so runs never cross a row end.
    int current = 0;
    int count = 0;
    for (std::int32_t x = 0; x < width; ++x) {
      const TColor color = bitmap.Pixel(x, y);
      if (color == Entry(palette, current)) {
        if (count == kMaxRunCount) {
          WriteRun(runs, count, current);
          count = 0;
        }
        ++count;
      } else {
        if (count > 0) WriteRun(runs, count, current);
        current = PaletteIndexOf(palette, color);
        count = 1;
      }
    }
    if (count > 0) WriteRun(runs, count, current);
  }

  TSaveFile file(fileName);
  file.WriteInt32(width);
  file.WriteInt32(height);
  file.Write(table.data(), table.size());
  file.Write(runs.data(), runs.size());
  file.Commit();
}

void SavePacked(const std::string& fileName, const TBitmap& bitmap, std::int32_t width,
                std::int32_t height, const TColorList& palette, int filler) {
  TSaveFile file(fileName);
  file.WriteInt32(width);
  file.WriteInt32(height);

  // With an odd pixel count the last byte's later half describes no pixel: filler.
  const std::int32_t pixelCount = CheckedMul(width, height);

  // Pixels form one sequence over the whole bitmap; pairs may span a row end.
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t p = 0;
  const auto nextIndex = [&]() {
    const int index = p < pixelCount ? PaletteIndexOf(palette, bitmap.Pixel(x, y)) : filler;
    p = CheckedAdd(p, 1);
    x = CheckedAdd(x, 1);
    if (x == width) {
      x = 0;
      y = CheckedAdd(y, 1);
    }
    return index;
  };
  const std::int32_t byteCount = CheckedAdd(pixelCount, 1) / 2;
  for (std::int32_t i = 0; i < byteCount; ++i) {
    const int earlier = nextIndex();
    const int later = nextIndex();
    const std::uint8_t byte = platform::RangeCheckedByte(earlier + 16 * later);
    file.Write(&byte, 1);
  }
  file.Commit();
}

}  // namespace

void WriteRun(std::vector<std::uint8_t>& runs, int count, int colorIndex) {
  Append(runs, platform::RangeCheckedByte(std::int64_t{count} * 4 + (colorIndex & 3)));
}

int PackedFillerIndex(const TColorList& palette) {
  // A spare entry stands for -1, the colour read past the bitmap.
  for (std::size_t i = 0; i < palette.size(); ++i)
    if (palette[i] == platform::clInvalid) return static_cast<int>(i);
  return 0;
}

void SaveRaw(const std::string& fileName, const TBitmap& bitmap, std::int32_t width,
             std::int32_t height, const TColorList& palette, TRawLayout layout) {
  SaveRaw(fileName, bitmap, width, height, palette, layout, PackedFillerIndex(palette));
}

void SaveRaw(const std::string& fileName, const TBitmap& bitmap, std::int32_t width,
             std::int32_t height, const TColorList& palette, TRawLayout layout, int packedFiller) {
  if (layout == rlRLE)
    SaveRle(fileName, bitmap, width, height, palette);
  else
    SavePacked(fileName, bitmap, width, height, palette, packedFiller);
}

}  // namespace codec
