/*
 * Reads a picture's orientation, 1 to 8, from the Exif data of an APP1 segment, and answers 1 (as
 * stored) when the data is absent, cut short or malformed. ExifOrientation checks the name, lets
 * the byte order mark decide how TTiff reads numbers, then walks the chain of IFDs. The first
 * orientation entry it meets settles the answer, even if its value is unusable.
 */
#include "core/exif.h"

#include <algorithm>
#include <cstddef>

namespace pz {

namespace {

constexpr std::uint8_t kExifName[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr int kAsStored = 1;

// The TIFF data: its header, then IFDs, each a count, entries and the next IFD's offset.
constexpr std::uint64_t kByteOrderAt = 0;  // "II" (little-endian) or "MM"
constexpr std::uint64_t kMagicAt = 2;      // 42
constexpr std::uint64_t kFirstIfdAt = 4;   // IFD0's offset
constexpr std::uint64_t kHeaderSize = 8;
constexpr std::uint64_t kCountSize = 2;
constexpr std::uint64_t kEntrySize = 12;  // tag, type, count, then the value or its offset
constexpr std::uint64_t kTagSize = 2;
constexpr std::uint64_t kTypeAt = 2;  // in an entry
constexpr std::uint64_t kValueCountAt = 4;
constexpr std::uint64_t kValueAt = 8;
constexpr std::uint64_t kShortSize = 2;
constexpr std::uint64_t kOffsetSize = 4;
constexpr std::uint16_t kMagic = 42;
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShort = 3;
constexpr int kMaxIfds = 10;  // Qt's reader follows the chain no further

struct TTiff {
  std::span<const std::uint8_t> bytes;
  bool little = false;

  // Offsets come from 32-bit fields but are summed in 64 bits, so the addition cannot wrap round.
  // U16 and U32 do not check, so call this first.
  bool Has(std::uint64_t at, std::uint64_t size) const { return at + size <= bytes.size(); }
  std::uint32_t U16(std::uint64_t at) const {
    const std::uint32_t first = bytes[static_cast<std::size_t>(at)];
    const std::uint32_t second = bytes[static_cast<std::size_t>(at + 1)];
    return little ? first | second << 8 : first << 8 | second;
  }
  std::uint32_t U32(std::uint64_t at) const {
    return little ? U16(at) | U16(at + 2) << 16 : U16(at) << 16 | U16(at + 2);
  }
};

}  // namespace

int ExifOrientation(std::span<const std::uint8_t> app1) {
  if (app1.size() < sizeof kExifName ||
      !std::equal(std::begin(kExifName), std::end(kExifName), app1.begin()))
    return kAsStored;
  TTiff tiff{app1.subspan(sizeof kExifName)};
  if (!tiff.Has(0, kHeaderSize)) return kAsStored;
  const std::uint8_t order = tiff.bytes[kByteOrderAt];
  if ((order != 'I' && order != 'M') || tiff.bytes[kByteOrderAt + 1] != order) return kAsStored;
  tiff.little = order == 'I';
  if (tiff.U16(kMagicAt) != kMagic) return kAsStored;
  std::uint64_t read = kHeaderSize;  // how far the data has been read
  std::uint64_t ifd = tiff.U32(kFirstIfdAt);
  // Each IFD must start at or after the end of the last one, so a chain that loops back ends here,
  // as does the closing offset 0.
  for (int i = 0; i < kMaxIfds && ifd >= read; ++i) {
    if (!tiff.Has(ifd, kCountSize)) return kAsStored;
    const std::uint64_t entries = ifd + kCountSize;
    const std::uint64_t count = tiff.U16(ifd);
    for (std::uint64_t entry = entries; entry < entries + count * kEntrySize; entry += kEntrySize) {
      // Checked entry by entry, so an overstated count still lets the entries that are present be
      // read.
      if (!tiff.Has(entry, kTagSize)) return kAsStored;
      if (tiff.U16(entry) != kOrientationTag) continue;
      // Ten bytes are enough: a single SHORT fills just the first two of the four value bytes.
      if (!tiff.Has(entry, kValueAt + kShortSize)) return kAsStored;
      const std::uint32_t value = tiff.U16(entry + kValueAt);
      const bool oneShort =
          tiff.U16(entry + kTypeAt) == kShort && tiff.U32(entry + kValueCountAt) == 1;
      return oneShort && value >= 1 && value <= 8 ? static_cast<int>(value) : kAsStored;
    }
    const std::uint64_t next = entries + count * kEntrySize;
    if (!tiff.Has(next, kOffsetSize)) return kAsStored;
    read = next + kOffsetSize;
    ifd = tiff.U32(next);
  }
  return kAsStored;
}

}  // namespace pz
