// Decoding a Visual RAW file into a bitmap.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "codec/visual_raw.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/host.h"

namespace platform {
class TFileReadStream;
}

namespace codec {

// Reads a 32-bit little-endian word; missing bytes at the end of the file read as 0.
std::int32_t ReadInt32(platform::TFileReadStream& file);

// Shown (error box, one OK button) for an RLE file that ends inside its row offset table.
inline constexpr char kRefusalText[] =
    "This is not a valid RLE compressed RAW file! Then why are you seeing this???";

// Raised for a file of fewer than 8 bytes: it has no complete header.
class ERawFileTooShort : public platform::Exception {
 public:
  ERawFileTooShort() : Exception("The file is too short to be a Visual RAW file.") {}
};

// Where the loader puts what it decodes: a TBitmap for the window, a picture of one byte
// per pixel for the command-line tool. The loader decides every pixel's place (the row
// switch and all its quirks live in the loader alone); a sink only stores.
class TPixelSink {
 public:
  virtual ~TPixelSink() = default;
  // The header's dimensions as they arrive, width first, with a bitmap's rules: once both
  // are non-zero the sink holds a raster of that size, every pixel white; a zero
  // dimension makes no raster; a negative one (the other non-zero) or more than
  // platform::kMaxBitmapPixels raises EOutOfResources.
  virtual void SetWidth(std::int32_t width) = 0;
  virtual void SetHeight(std::int32_t height) = 0;
  // Sets count pixels of row y, from column x rightwards, to the grey of colorIndex.
  // Pixels outside the raster are dropped.
  virtual void Fill(std::int32_t x, std::int32_t y, std::int32_t count, int colorIndex) = 0;
  // Sets count pixels of row y, from column x rightwards, to the greys of the colour
  // indexes 0..3 in indexes. Pixels outside the raster are dropped.
  virtual void Put(std::int32_t x, std::int32_t y, const std::uint8_t* indexes,
                   std::int32_t count) = 0;

 protected:
  // The columns [first, end) of pixels x..x+count-1 of row y that lie inside a raster of
  // width x height; false when none do.
  static bool Clip(std::int32_t x, std::int32_t y, std::int32_t count, std::int32_t width,
                   std::int32_t height, std::int32_t& first, std::int32_t& end) {
    if (y < 0 || y >= height) return false;
    first = std::max(x, 0);
    end = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{x} + count, width));
    return first < end;
  }
};

// Decodes the file into sink. Returns false after showing the refusal box through host;
// the sink then holds a raster that is no picture. Errors pass out after the file is
// closed; the file is held exclusively while the load runs. During RLE decoding
// host.ProcessMessagesFor() stands for one call of ProcessMessages after every run byte.
bool LoadRaw(const std::string& fileName, TPixelSink& sink, platform::THost& host);

// Decodes the file into a new bitmap, or returns null after showing the refusal box.
std::unique_ptr<platform::TBitmap> LoadRaw(const std::string& fileName, platform::THost& host);

}  // namespace codec
