// Visual RAW: the screen image of a display with four grey levels.
//
// Every multi-byte field is a 32-bit signed little-endian integer; offsets count from
// the start of the file. There is no magic number, version or layout flag.
//
//   offset 0   width    pixels per row
//   offset 4   height   number of rows
//
// Each pixel is a two-bit colour index, 0 (darkest) to 3 (brightest). Read back, index i
// is the grey i * 0x53 in each of red, green and blue: 000000 535353 A6A6A6 F9F9F9.
//
// Packed layout (rlPacked)
//   offset 8   (width * height + 1) / 2 pixel bytes, pixels in row-major order with no
//              alignment at row ends. Pixel p sits in byte 8 + p / 2: bits 0-1 when p is
//              even, bits 4-5 when p is odd; bits 2-3 and 6-7 are 0 when written and
//              ignored when read. With an odd pixel count, bits 4-5 of the last byte are
//              filler.
//
// RLE layout (rlRLE)
//   offset 8           row offset table, height entries. Entry k sits at 8 + 4k and holds
//                      (start of row k's run bytes) - (8 + 4k); entry 0 is 4 * height.
//   offset 8 + 4 * h   run bytes of row 0, row 1, ... up to the end of the file. A run
//                      byte is count * 4 + colour index, count 0 to 63. Writers cut runs
//                      at 63 pixels and at row ends; readers accept a count of 0.
//
// Layout test: the word at offset 8 equals 4 * height for RLE files; any other value
// means a packed file (whose first four pixel bytes it then is).
//
// How a reader walks RLE rows (stored files rely on every consequence of it): run bytes
// are read one after the other from the end of the table, each drawing its count of
// pixels from the row's current column on. The reader moves to the next row only when
// its read position is exactly that row's start while the current row has drawn at least
// one pixel. A row that never meets that condition takes every later run byte; pixels
// past the width are dropped; pixels no run reaches stay white.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "core/pixels.h"
#include "core/status.h"
#include "pallarizer.h"

namespace pz {

enum TRawLayout { rlPacked, rlRLE };

// The sizes stand in pallarizer.h, where a C caller meets them.
constexpr std::int64_t kHeaderSize = PZ_HEADER_SIZE;
// Bytes needed for the word the layout test reads at offset 8.
constexpr std::int64_t kLayoutTestSize = PZ_LAYOUT_TEST_SIZE;
constexpr int kMaxRunCount = PZ_MAX_RUN_COUNT;
// A row offset table of this many entries or more (2^31 - 8 bytes) cannot be made.
constexpr std::int32_t kRowTableEntryLimit = PZ_ROW_TABLE_LIMIT;
// Run bytes at offsets from 2^31 on are beyond a 32-bit reader.
constexpr std::int64_t kRunOffsetLimit = PZ_RUN_OFFSET_LIMIT;

// The grey a colour index 0..3 stands for on reading.
constexpr TColor GreyLevel(int colorIndex) {
  return IndexGrey(static_cast<std::uint32_t>(colorIndex & 3));
}
constexpr std::uint8_t GreyByte(int colorIndex) {
  return static_cast<std::uint8_t>((colorIndex & 3) * 0x53);
}
// A decoded screen's pixel that no run reaches: clWhite, as a grey byte.
constexpr std::uint8_t kWhiteByte = 0xFF;

// The tests below are compares and arithmetic only, no table and no branch, so that the
// compiler handles many pixels per instruction.

// 1 when a grey byte, or a colour, is one of the four greys or white, 0 otherwise.
constexpr std::uint32_t IsGreyOrWhite(std::uint8_t v) {
  return std::uint32_t{v == GreyByte(0)} | std::uint32_t{v == GreyByte(1)} |
         std::uint32_t{v == GreyByte(2)} | std::uint32_t{v == GreyByte(3)} |
         std::uint32_t{v == kWhiteByte};
}
constexpr std::uint32_t IsGreyOrWhite(TColor c) {
  return std::uint32_t{c == GreyLevel(0)} | std::uint32_t{c == GreyLevel(1)} |
         std::uint32_t{c == GreyLevel(2)} | std::uint32_t{c == GreyLevel(3)} |
         std::uint32_t{c == clWhite};
}

// A grey byte's place among the four greys and white: grey i at i, white at 4 (0 for any
// other byte, which IsGreyOrWhite tells apart).
constexpr std::uint32_t GreyOrWhitePosition(std::uint8_t v) {
  return (v == GreyByte(1)) * 1u + (v == GreyByte(2)) * 2u + (v == GreyByte(3)) * 3u +
         (v == kWhiteByte) * 4u;
}

// The 32-bit signed little-endian value of four bytes.
constexpr std::int32_t LittleEndian32(const std::uint8_t* b) {
  return static_cast<std::int32_t>(std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 |
                                   std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24);
}

// A file's bytes, in memory.
struct TRawBytes {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

// What the header says.
struct TRawHeader {
  std::int32_t width = 0;
  std::int32_t height = 0;
  TRawLayout layout = rlPacked;
};

// The header and the layout test; kTooShort for a file of fewer than 8 bytes. A file of 8
// to 11 bytes has no word to test and is packed.
TStatus ReadHeader(TRawBytes file, TRawHeader& header);

// Both dimensions non-zero make a raster: then both must be positive and their product at
// most kMaxPixels (kOutOfResources otherwise). A zero dimension makes no raster.
TStatus CheckRasterSize(std::int32_t width, std::int32_t height);
inline bool HasRaster(std::int32_t width, std::int32_t height) {
  return width > 0 && height > 0;
}

// What info judges of a header whose size cannot be a picture (a negative size, more
// pixels than kMaxPixels): "does not look like a Visual RAW file (width W, height H: a
// negative size)"; "" for any other.
std::string HeaderJudgement(std::int32_t width, std::int32_t height);
// CheckRasterSize of a file's header. A failure carries HeaderJudgement as its reason,
// which the programs show beside the text (the window shows the text alone).
TStatus CheckHeaderSize(const TRawHeader& header);

// The largest clean file of a header, the bound of every reader that takes no more of a
// file than can matter. Packed: the header and the picture's pixel bytes. RLE: the
// header, the row offset table and a run byte a pixel at most (Save RAW's runs draw one
// pixel or more each). For a header without a picture (a zero dimension, a size
// CheckRasterSize refuses, a height no table can have), the bytes a reader's verdict on
// it depends on: the row offset table of an RLE file, else the header alone. A reader
// that cuts a file must still keep its first kLayoutTestSize bytes: they say the layout.
std::int64_t MaxFileBytes(const TRawHeader& header);

// Entry k of a complete row offset table, and where row k's run bytes start, in 64 bits
// (a reader's 32-bit sum of the same may overflow).
inline std::int32_t RowEntry(TRawBytes file, std::int64_t k) {
  return LittleEndian32(file.data + kHeaderSize + 4 * k);
}
inline std::int64_t RowStart(TRawBytes file, std::int64_t k) {
  return kHeaderSize + 4 * k + RowEntry(file, k);
}

// Whether an RLE file's table is complete; a reader refuses the file otherwise.
inline bool RowTableComplete(TRawBytes file, std::int32_t height) {
  return height >= 0 &&
         static_cast<std::int64_t>(file.size) >= kHeaderSize + std::int64_t{4} * height;
}

// The run bytes each row takes, as a reader walks them. visit(row, begin, end) gets the
// run bytes of row after row in file order, a long row in several pieces (so that
// progress can be reported), and returns false to stop with kIntOverflow (a row's column
// passing 2^31 - 1). Rows the walk never reaches get no call. Fails as a reader fails:
// kRangeError for a height of 0 or a run byte at an offset of 2^31 or more, kIntOverflow
// where the reader's 32-bit row start overflows, kRefused for an incomplete table. The
// header's height must be below kRowTableEntryLimit.
template <class Visit>
TStatus WalkRleRows(TRawBytes file, std::int32_t height, Visit&& visit,
                    const TProgress& progress = {}) {
  if (height == 0) return Fail(TCode::kRangeError);  // no entry 0 to test against
  if (!RowTableComplete(file, height)) return Fail(TCode::kRefused);
  // Reaching kRunOffsetLimit is a range error.
  const auto size = static_cast<std::int64_t>(file.size);
  const std::int64_t end = std::min(size, kRunOffsetLimit);
  std::int64_t pos = kHeaderSize + std::int64_t{4} * height;
  constexpr std::int64_t kPiece = 64 * 1024;
  std::int64_t unreported = 0;
  // Hands the bytes up to offset to over to row; kOk, kIntOverflow or kCancelled.
  const auto take = [&](std::int32_t row, std::int64_t to) {
    while (pos < to) {
      const std::int64_t n = std::min(to - pos, kPiece);
      if (!visit(row, file.data + pos, file.data + pos + n)) return TCode::kIntOverflow;
      pos += n;
      unreported += n;
      if (unreported >= kProgressBatch) {
        if (!progress(unreported)) return TCode::kCancelled;
        unreported = 0;
      }
    }
    return TCode::kOk;
  };
  for (std::int32_t row = 0; pos < end;) {
    // Bytes of count 0 draw nothing: until the row has drawn, no switch is due.
    std::int64_t first = pos;
    while (first < end && (file.data[first] >> 2) == 0) ++first;
    TCode code = take(row, std::min(first + 1, end));
    if (code != TCode::kOk) return Fail(code);
    if (pos >= end) break;
    std::int64_t next = end;  // the last row takes the rest
    if (row < height - 1) {
      next = RowStart(file, row + 1);
      if (next < std::numeric_limits<std::int32_t>::min() ||
          next > std::numeric_limits<std::int32_t>::max())
        return Fail(TCode::kIntOverflow);
      if (next < pos || next >= end) next = end;  // never met: the row takes the rest
    }
    code = take(row, next);
    if (code != TCode::kOk) return Fail(code);
    if (pos < end) ++row;  // only an exact hit gets here before the end
  }
  if (unreported > 0 && !progress(unreported)) return Fail(TCode::kCancelled);
  if (size > end) return Fail(TCode::kRangeError);
  return Ok();
}

}  // namespace pz
