// Decoding a Visual RAW file into a bitmap.
#pragma once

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

// Decodes the file into a new bitmap, or returns null after showing the refusal box
// through host. Errors pass out after the file is closed; the file is held exclusively
// while the load runs. During RLE decoding host.ProcessMessages() runs after every run
// byte.
std::unique_ptr<platform::TBitmap> LoadRaw(const std::string& fileName, platform::THost& host);

}  // namespace codec
