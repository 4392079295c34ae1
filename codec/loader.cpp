#include "codec/loader.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/checked.h"
#include "platform/file_stream.h"

namespace codec {

using platform::CheckedAdd;
using platform::CheckedMul;
using platform::TBitmap;
using platform::TFileReadStream;

std::int32_t ReadInt32(TFileReadStream& file) {
  std::uint8_t bytes[4] = {0, 0, 0, 0};
  file.Read(bytes, sizeof bytes);
  return LittleEndian32(bytes);
}

namespace {

struct Header {
  std::int32_t width;
  std::int32_t height;
  std::optional<std::int32_t> firstWord;  // absent in files shorter than 12 bytes
};

// Reads width and height; the bitmap (when given) is sized in between, as each arrives,
// so that a bad width fails before the height is looked at.
Header ReadHeader(TFileReadStream& file, TBitmap* bitmap) {
  if (file.Size() < kHeaderSize) throw ERawFileTooShort();
  file.Seek(0);
  Header h{};
  h.width = ReadInt32(file);
  if (bitmap) bitmap->SetWidth(h.width);
  h.height = ReadInt32(file);
  if (bitmap) bitmap->SetHeight(h.height);
  return h;
}

void ReadFirstWord(TFileReadStream& file, Header& h) {
  if (file.Size() >= kLayoutTestSize) {
    h.firstWord = ReadInt32(file);
    file.Seek(file.Position() - 4);
  }
}

bool IsRle(const Header& h) {
  return h.firstWord && IsRleLayout(h.height, *h.firstWord);
}

void DecodePacked(TFileReadStream& file, std::int32_t width, TBitmap& bitmap) {
  std::int32_t row = 0;
  std::int32_t column = 0;
  std::uint8_t byte = 0;
  while (file.Position() < file.Size() && file.ReadByte(byte)) {
    for (int index : {byte & 3, (byte >> 4) & 3}) {
      bitmap.SetPixel(column, row, GreyLevel(index));
      column = CheckedAdd(column, 1);
      if (column == width) {
        row = CheckedAdd(row, 1);
        column = 0;
      }
    }
  }
}

// Returns false when the file was refused.
bool DecodeRle(TFileReadStream& file, std::int32_t height, TBitmap& bitmap, platform::THost& host) {
  // Only the entries the file supplies are kept; the rest would read as 0. A partial
  // last entry keeps the bytes that are there.
  const std::int64_t supplied = (file.Size() - file.Position() + 3) / 4;
  std::vector<std::int32_t> offsets(
      static_cast<std::size_t>(std::clamp<std::int64_t>(supplied, 0, height)));
  for (std::int32_t& entry : offsets) entry = ReadInt32(file);
  const auto entry = [&](std::int32_t k) {
    return static_cast<std::size_t>(k) < offsets.size() ? offsets[static_cast<std::size_t>(k)] : 0;
  };

  // The table has no entry 0 to test against when the height is 0.
  if (height == 0) throw platform::ERangeError();
  if (file.Position() != std::int64_t{CheckedAdd(entry(0), 8)}) {
    host.MessageDlg(kRefusalText, platform::TMsgDlgType::mtError, {platform::TMsgDlgBtn::mbOK});
    return false;
  }

  std::int32_t row = 0;
  std::int32_t column = 0;
  std::uint8_t byte = 0;
  while (file.Position() < file.Size()) {
    const std::int32_t position = platform::RangeCheckedInt32(file.Position());
    // A row is left only when the read position hits the next row's start exactly and
    // the row has drawn something: stored files rely on every consequence of this.
    if (column > 0 && row < height - 1) {
      const std::int32_t next = row + 1;
      const std::int32_t nextStart = CheckedAdd(CheckedAdd(8, CheckedMul(4, next)), entry(next));
      if (position == nextStart) {
        row = next;
        column = 0;
      }
    }
    if (!file.ReadByte(byte)) break;
    const int count = byte >> 2;
    const TColor grey = GreyLevel(byte & 3);
    for (int i = 0; i < count; ++i) {
      bitmap.SetPixel(column, row, grey);
      column = CheckedAdd(column, 1);
    }
    host.ProcessMessages();
  }
  return true;
}

}  // namespace

std::unique_ptr<TBitmap> LoadRaw(const std::string& fileName, platform::THost& host) {
  TFileReadStream file(fileName);
  auto bitmap = std::make_unique<TBitmap>();
  Header h = ReadHeader(file, bitmap.get());
  if (h.height < 0 || h.height >= kRowTableEntryLimit) throw platform::ERangeError();
  ReadFirstWord(file, h);
  if (IsRle(h)) {
    if (!DecodeRle(file, h.height, *bitmap, host)) return nullptr;
  } else {
    DecodePacked(file, h.width, *bitmap);
  }
  return bitmap;
}

}  // namespace codec
