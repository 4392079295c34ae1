// A Visual RAW file as a C header, so firmware can carry the picture in its image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/format.h"
#include "core/inspect.h"
#include "core/status.h"

namespace pz {

// The largest file turned into a header (its text is about six times as long).
constexpr std::int64_t kMaxExportBytes = PZ_MAX_EXPORT_BYTES;

// Why name cannot be the array's name of a header that compiles as C and as C++ (any
// standard, GNU modes included), or "" when it can: it must be an identifier, no keyword
// of either language, not reserved (no '_' in front or at the end, no "__"), and clash with
// nothing <stdint.h> declares, neither itself nor through its macros (NAME_WIDTH, ...).
std::string NameProblem(const std::string& name);

// The refusal of a name every front end gives, kInvalidArgument with "name: 'NAME' " and
// NameProblem's reason (the command line spells it "--name: ..."), or Ok.
TStatus CheckArrayName(const std::string& name);

// A name from the file name without its folders, for which NameProblem says nothing: each
// run of other characters becomes one '_' (none at the ends); a name that starts with a
// digit or is taken gets "raw_" in front ("new" -> "raw_new", "logo.raw" -> "logo_raw").
std::string IdentifierFor(const std::string& fileName);

// The header: an include guard, a comment naming sourceName, NAME_WIDTH, NAME_HEIGHT,
// NAME_SIZE and NAME_RLE (1 for the RLE layout, 0 for packed) as macros (NAME in capitals),
// and the bytes as `static const uint8_t name[]`. name must be a C identifier.
std::string MakeHeader(TRawBytes bytes, const TRawInfo& info, const std::string& name,
                       const std::string& sourceName);

// Letters a-z made capitals, for macro names.
std::string Upper(std::string s);

// Text (a file name, any bytes) as it can stand in a C block comment and in a Python line
// comment, still recognisable: printable ASCII stays; a backslash becomes \\, a line break,
// carriage return or tab \n, \r or \t, any other byte \xNN (UTF-8 or not); a space parts
// "/*" and "*/", and the ':' or '=' after "coding" is \x3a or \x3d, so that Python never
// reads the line as the file's encoding.
std::string CommentSafe(const std::string& text);

}  // namespace pz
