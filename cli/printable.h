// How file names (and other text from outside) appear in what the program prints: a name
// may hold any byte but '/' and NUL, and printed raw it could split a line or give a
// terminal commands.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// The text with what a terminal would obey, or what would end the line, spelled out:
// control characters (C0 and DEL as \n, \t, \033, ...; C1 and the Unicode line, paragraph
// and direction marks as \u0085, \u202e, ...), a backslash as \\ and each byte that is
// not part of valid UTF-8 as \xff. Everything else, other scripts included, stays as it is.
std::string Printable(std::string_view text);

// Whether text is valid UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsUtf8(std::string_view text);

}  // namespace cli
