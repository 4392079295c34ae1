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
#pragma once

#include <cstdint>

#include "platform/bitmap.h"

namespace codec {

using platform::TColor;

enum TRawLayout { rlPacked, rlRLE };

constexpr std::int64_t kHeaderSize = 8;
// Bytes needed for the word the layout test reads at offset 8.
constexpr std::int64_t kLayoutTestSize = 12;
constexpr int kMaxRunCount = 63;
// A row offset table of this many entries or more (2^31 - 8 bytes) cannot be made.
constexpr std::int32_t kRowTableEntryLimit = (1 << 29) - 2;

// The grey a colour index 0..3 stands for on reading.
constexpr TColor GreyLevel(int colorIndex) {
  return (colorIndex & 3) * 0x535353;
}

constexpr bool IsRleLayout(std::int32_t height, std::int32_t firstWord) {
  return std::int64_t{4} * height == firstWord;
}

// The 32-bit signed little-endian value of four bytes.
constexpr std::int32_t LittleEndian32(const std::uint8_t* b) {
  return static_cast<std::int32_t>(std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 |
                                   std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24);
}

}  // namespace codec
