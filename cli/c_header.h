// A Visual RAW file as a C header, so firmware can carry the picture in its image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/inspect.h"

namespace exportc {

// The largest file export-c turns into a header (its text is about six times as long).
constexpr std::int64_t kMaxExportBytes = std::int64_t{1} << 26;

// Whether name can name a C array: a letter or '_', then letters, digits or '_', and not
// a keyword.
bool IsCIdentifier(const std::string& name);

// A C identifier made from the file name without its folders: every other character
// becomes '_', and a name that would start with a digit or be a keyword gets "raw_" in
// front ("logo.raw" -> "logo_raw").
std::string IdentifierFor(const std::string& fileName);

// The header: an include guard, a comment naming sourceName, NAME_WIDTH, NAME_HEIGHT,
// NAME_SIZE and NAME_RLE (1 for the RLE layout, 0 for packed) as macros (NAME in capitals),
// and the bytes as `static const uint8_t name[]`. name must be a C identifier.
std::string MakeHeader(const std::vector<std::uint8_t>& bytes, const codec::TRawInfo& info,
                       const std::string& name, const std::string& sourceName);

// Reads a Visual RAW file whole, with what the loader sees in it. Raises the loader's
// errors for a file that is not one (too short) and platform::Exception for one larger
// than kMaxExportBytes or one that changes while it is read.
struct TRawFile {
  std::vector<std::uint8_t> bytes;
  codec::TRawInfo info;
};
TRawFile ReadRawFile(const std::string& fileName);

}  // namespace exportc
