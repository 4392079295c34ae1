#include "codec/saver.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "platform/checked.h"
#include "platform/errors.h"
#include "platform/raster_memory.h"
#include "platform/save_file.h"

namespace codec {

using platform::CheckedAdd;
using platform::CheckedMul;
using platform::CheckedSub;
using platform::TBitmap;
using platform::TSaveFile;

namespace {

// The encoding buffers: raster memory, reserved once for the most the picture can need
// and written once (growing a vector step by step copies it and faults in fresh pages
// again and again).
using Buffer = std::vector<std::uint8_t, platform::TRasterAllocator<std::uint8_t>>;

void Reserve(Buffer& buffer, std::int64_t bytes) {
  try {
    buffer.reserve(static_cast<std::size_t>(std::max<std::int64_t>(bytes, 0)));
  } catch (const std::bad_alloc&) {
    throw platform::EMemoryStreamError();
  } catch (const std::length_error&) {
    throw platform::EMemoryStreamError();
  }
}

// Growing an encoding buffer is the one place the saver allocates as it goes.
template <class Bytes>
void Append(Bytes& buffer, std::uint8_t byte) {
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

template <class Bytes>
void AppendRun(Bytes& runs, int count, int colorIndex) {
  Append(runs, platform::RangeCheckedByte(std::int64_t{count} * 4 + (colorIndex & 3)));
}

// A palette entry by position; the palette is a list, so reading past it is a list error.
TColor Entry(const TColorList& palette, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= palette.size())
    throw platform::EListError(index);
  return palette[static_cast<std::size_t>(index)];
}

// The fast paths below serve the usual case: a four-entry palette and the bitmap the
// census measured. Anything else takes the pixel-by-pixel paths, which read pixels
// outside the bitmap as clInvalid.
bool IsWholeBitmap(const TBitmap& bitmap, std::int32_t width, std::int32_t height,
                   const TColorList& palette) {
  return palette.size() == 4 && bitmap.HasPixels() && bitmap.Width() == width &&
         bitmap.Height() == height;
}

// Each pixel's colour index, the first palette position holding its colour. Raises
// EListError(4), as PaletteIndexOf does, for a colour the palette lacks. Written without
// early exits so that the compiler can handle many pixels per instruction.
void IndexPixels(const TColor* pixels, std::size_t count, const TColorList& palette,
                 std::uint8_t* indexes) {
  const TColor p0 = palette[0], p1 = palette[1], p2 = palette[2], p3 = palette[3];
  std::uint32_t missing = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const TColor c = pixels[i];
    const std::uint32_t not0 = c != p0, not1 = c != p1, not2 = c != p2, not3 = c != p3;
    // The first match: 0 unless not0; then 1 unless not1; then 2 unless not2; else 3.
    indexes[i] = static_cast<std::uint8_t>(not0 * (1 + not1 * (1 + not2)));
    missing |= not0 & not1 & not2 & not3;
  }
  if (missing) throw platform::EListError(4);
}

// Appends row y's run bytes, like the pixel-by-pixel loop in SaveRle.
void EncodeRow(const TBitmap& bitmap, std::int32_t y, const TColorList& palette,
               std::vector<std::uint8_t>& indexes, Buffer& runs) {
  const auto width = static_cast<std::size_t>(bitmap.Width());
  IndexPixels(bitmap.ScanLine(y), width, palette, indexes.data());
  // A row makes at most one run byte per pixel.
  const std::size_t start = runs.size();
  try {
    runs.resize(start + width);
  } catch (const std::bad_alloc&) {
    throw platform::EMemoryStreamError();
  }
  // Without branches, since noise changes colour at random: every step writes the run
  // byte that a cut would end, and keeps it only where a run is cut (the colour changes,
  // or the run has reached 63) after at least one pixel.
  std::uint8_t* out = runs.data() + start;
  std::uint32_t current = 0;
  std::uint32_t count = 0;
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint32_t index = indexes[x];
    const std::uint32_t cut = (index != current) | (count == kMaxRunCount);
    *out = static_cast<std::uint8_t>(count * 4 + current);
    out += cut & (count > 0);
    count = cut ? 1 : count + 1;
    current = index;
  }
  if (count > 0) *out++ = static_cast<std::uint8_t>(count * 4 + current);
  runs.resize(static_cast<std::size_t>(out - runs.data()));
}

void SaveRle(const std::string& fileName, const TBitmap& bitmap, std::int32_t width,
             std::int32_t height, const TColorList& palette) {
  // Encode everything first: a picture that cannot be encoded never reaches the disk.
  Buffer table;
  Buffer runs;
  // Four bytes a row; at most one run byte a pixel.
  Reserve(table, std::int64_t{4} * height);
  Reserve(runs, std::int64_t{width} * height);
  const bool whole = IsWholeBitmap(bitmap, width, height, palette);
  std::vector<std::uint8_t> indexes(whole ? static_cast<std::size_t>(width) : 0);
  for (std::int32_t y = 0; y < height; ++y) {
    // Distance from this entry's own place (8 + 4y) to the row's first run byte
    // (8 + 4 * height + runs so far).
    const std::int32_t runsSoFar =
        platform::RangeCheckedInt32(static_cast<std::int64_t>(runs.size()));
    AppendInt32(table, CheckedSub(CheckedAdd(runsSoFar, CheckedMul(4, height)), CheckedMul(4, y)));
    if (whole) {
      EncodeRow(bitmap, y, palette, indexes, runs);
      continue;
    }
    // Every row starts a fresh run, so runs never cross a row end.
    int current = 0;
    int count = 0;
    for (std::int32_t x = 0; x < width; ++x) {
      const TColor color = bitmap.Pixel(x, y);
      if (color == Entry(palette, current)) {
        if (count == kMaxRunCount) {
          AppendRun(runs, count, current);
          count = 0;
        }
        ++count;
      } else {
        if (count > 0) AppendRun(runs, count, current);
        current = PaletteIndexOf(palette, color);
        count = 1;
      }
    }
    if (count > 0) AppendRun(runs, count, current);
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

  if (IsWholeBitmap(bitmap, width, height, palette)) {
    // The pixels lie in the same sequence in memory: pair them a block at a time.
    constexpr std::size_t kBlock = 64 * 1024;  // pixels, even
    std::vector<std::uint8_t> indexes(kBlock + 1);
    std::vector<std::uint8_t> bytes(kBlock / 2);
    const TColor* pixels = bitmap.ScanLine(0);
    const auto total = static_cast<std::size_t>(pixelCount);
    for (std::size_t done = 0; done < total; done += kBlock) {
      const std::size_t n = std::min(kBlock, total - done);
      IndexPixels(pixels + done, n, palette, indexes.data());
      indexes[n] = static_cast<std::uint8_t>(filler);  // only read for an odd last pixel
      const std::size_t pairs = (n + 1) / 2;
      for (std::size_t i = 0; i < pairs; ++i)
        bytes[i] = static_cast<std::uint8_t>(indexes[2 * i] + 16 * indexes[2 * i + 1]);
      file.Write(bytes.data(), pairs);
    }
    file.Commit();
    return;
  }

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
  AppendRun(runs, count, colorIndex);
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
