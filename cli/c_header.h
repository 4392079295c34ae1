// A Visual RAW file as a C header, so firmware can carry the picture in its image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/inspect.h"

namespace exportc {

// The largest file export-c turns into a header (its text is about six times as long).
constexpr std::int64_t kMaxExportBytes = std::int64_t{1} << 26;

// Whether name is a C identifier: a letter or '_', then letters, digits or '_'.
bool IsCIdentifier(const std::string& name);

// Why name cannot be the array's name of a header that compiles as C and as C++ (any
// standard, GNU modes included), or "" when it can: it must be an identifier, no keyword
// of either language, not reserved (no '_' in front or at the end, no "__"), and clash with
// nothing <stdint.h> declares, neither itself nor through its macros (NAME_WIDTH, ...).
std::string NameProblem(const std::string& name);

// A name from the file name without its folders, for which NameProblem says nothing: each
// run of other characters becomes one '_' (none at the ends); a name that starts with a
// digit or is taken gets "raw_" in front ("new" -> "raw_new", "logo.raw" -> "logo_raw").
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
