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

// Reads width and height; the sink (when given) is sized in between, as each arrives,
// so that a bad width fails before the height is looked at.
Header ReadHeader(TFileReadStream& file, TPixelSink* sink) {
  if (file.Size() < kHeaderSize) throw ERawFileTooShort();
  file.Seek(0);
  Header h{};
  h.width = ReadInt32(file);
  if (sink) sink->SetWidth(h.width);
  h.height = ReadInt32(file);
  if (sink) sink->SetHeight(h.height);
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

// Pixel bytes are read this many at a time.
constexpr std::size_t kPackedChunk = 32 * 1024;

// The pixels form one sequence: column grows by one per pixel and the row advances only
// when column reaches width exactly, so with width 0 or below every pixel falls outside
// the raster. Row and column are 32-bit: the decoder fails with "Integer overflow" once the
// file holds width * 2^31 pixels (2^31 when width is 0 or below).
void DecodePacked(TFileReadStream& file, std::int32_t width, TPixelSink& sink) {
  const std::int64_t overflowAt = (width > 0 ? std::int64_t{width} : 1) << 31;
  std::int64_t decoded = 0;
  std::int32_t row = 0;
  std::int32_t column = 0;
  std::vector<std::uint8_t> bytes(kPackedChunk);
  std::vector<std::uint8_t> indexes(2 * kPackedChunk);
  while (file.Position() < file.Size()) {
    const auto wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(kPackedChunk, file.Size() - file.Position()));
    const std::size_t read = file.Read(bytes.data(), wanted);
    if (read == 0) break;
    const auto count = static_cast<std::int32_t>(2 * read);
    if (decoded + count >= overflowAt) throw platform::EIntOverflow();
    decoded += count;
    if (width <= 0) continue;  // no raster to draw into
    for (std::size_t i = 0; i < read; ++i) {
      indexes[2 * i] = bytes[i] & 3;
      indexes[2 * i + 1] = (bytes[i] >> 4) & 3;
    }
    for (std::int32_t done = 0; done < count;) {
      const std::int32_t n = std::min(count - done, width - column);
      sink.Put(column, row, indexes.data() + done, n);
      done += n;
      column += n;
      if (column == width) {
        ++row;
        column = 0;
      }
    }
  }
}

// Returns false when the file was refused.
bool DecodeRle(TFileReadStream& file, std::int32_t height, TPixelSink& sink,
               platform::THost& host) {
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
  std::int64_t unprocessed = 0;  // run bytes the host has not processed messages for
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
    if (count > 0) sink.Fill(column, row, count, byte & 3);
    column = CheckedAdd(column, count);
    if (++unprocessed == platform::kMessageBatch) {
      host.ProcessMessagesFor(unprocessed);
      unprocessed = 0;
    }
  }
  host.ProcessMessagesFor(unprocessed);
  return true;
}

// The window's sink: a TBitmap.
class TBitmapSink : public TPixelSink {
 public:
  explicit TBitmapSink(TBitmap& bitmap) : bitmap_(bitmap) {}
  void SetWidth(std::int32_t width) override { bitmap_.SetWidth(width); }
  void SetHeight(std::int32_t height) override { bitmap_.SetHeight(height); }
  void Fill(std::int32_t x, std::int32_t y, std::int32_t count, int colorIndex) override {
    std::int32_t first = 0;
    std::int32_t end = 0;
    if (!Clip(x, y, count, first, end)) return;
    TColor* line = bitmap_.ScanLine(y);
    std::fill(line + first, line + end, GreyLevel(colorIndex));
  }
  void Put(std::int32_t x, std::int32_t y, const std::uint8_t* indexes,
           std::int32_t count) override {
    std::int32_t first = 0;
    std::int32_t end = 0;
    if (!Clip(x, y, count, first, end)) return;
    TColor* line = bitmap_.ScanLine(y);
    for (std::int32_t i = first; i < end; ++i) line[i] = GreyLevel(indexes[i - x]);
  }

 private:
  bool Clip(std::int32_t x, std::int32_t y, std::int32_t count, std::int32_t& first,
            std::int32_t& end) const {
    return TPixelSink::Clip(x, y, count, bitmap_.Width(), bitmap_.Height(), first, end);
  }

  TBitmap& bitmap_;
};

}  // namespace

bool LoadRaw(const std::string& fileName, TPixelSink& sink, platform::THost& host) {
  TFileReadStream file(fileName);
  Header h = ReadHeader(file, &sink);
  if (h.height < 0 || h.height >= kRowTableEntryLimit) throw platform::ERangeError();
  ReadFirstWord(file, h);
  if (IsRle(h)) return DecodeRle(file, h.height, sink, host);
  DecodePacked(file, h.width, sink);
  return true;
}

std::unique_ptr<TBitmap> LoadRaw(const std::string& fileName, platform::THost& host) {
  auto bitmap = std::make_unique<TBitmap>();
  TBitmapSink sink(*bitmap);
  if (!LoadRaw(fileName, sink, host)) return nullptr;
  return bitmap;
}

}  // namespace codec
