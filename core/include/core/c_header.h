// A Visual RAW file as a C header, so firmware can carry the picture in its image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/format.h"
#include "core/inspect.h"

namespace pz {

// The largest file turned into a header (its text is about six times as long).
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
std::string MakeHeader(TRawBytes bytes, const TRawInfo& info, const std::string& name,
                       const std::string& sourceName);

}  // namespace pz
