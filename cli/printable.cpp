/*
 * Makes outside text fit to print by walking it one UTF-8 sequence at a time. Sequence decodes and
 * validates at a position, and its length, or 0 for a bad byte, drives both Printable, which
 * escapes or copies, and IsUtf8, which stops at the first 0.
 */
#include "cli/printable.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <utility>

namespace cli {

namespace {

// The length of the valid UTF-8 sequence at text[at] and its code point; 0 when the
// byte there does not start one.
std::size_t Sequence(std::string_view text, std::size_t at, char32_t& codePoint) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, codePoint = lead & 0x1Fu, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, codePoint = lead & 0x0Fu, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, codePoint = lead & 0x07u, minimum = 0x10000;
  } else {
    // Continuation bytes, C0 and C1 (overlong forms only) and F5 upwards (past U+10FFFF) cannot
    // lead.
    return 0;
  }
  // Must precede the loop, which would otherwise read past the end of a cut-off sequence.
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // E2 80 A8 builds up as 0x2, 0x80, 0x2028.
    codePoint = codePoint << 6 | (byte(i) & 0x3Fu);
  }
  // E0 80 80 decodes to 0, below the minimum 0x800, so it is rejected as overlong.
  if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    return 0;
  return length;
}

// Code points past ASCII that move the cursor, end a line or reorder what follows.
bool IsUnicodeControl(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x200E && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The characters with a name of their own in C's escapes.
constexpr std::pair<char32_t, const char*> kNamed[] = {
    {U'\\', "\\\\"}, {U'\a', "\\a"}, {U'\b', "\\b"}, {U'\t', "\\t"},
    {U'\n', "\\n"},  {U'\v', "\\v"}, {U'\f', "\\f"}, {U'\r', "\\r"}};

std::string Escaped(const char* format, unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = 0;
    const std::size_t length = Sequence(text, at, c);
    if (length == 0) {
      // Only one byte is consumed, so decoding resumes at the next: C3 28 gives "\xc3(". The cast
      // keeps a negative char from printing as ffffffc3.
      out += Escaped("\\x%02x", static_cast<std::uint8_t>(text[at++]));
      continue;
    }
    // Looked up before the octal case, so a tab gives \t rather than \011.
    const auto named = std::find_if(std::begin(kNamed), std::end(kNamed),
                                    [c](const auto& n) { return n.first == c; });
    if (named != std::end(kNamed))
      out += named->second;
    else if (c < 0x20 || c == 0x7F)
      out += Escaped("\\%03o", static_cast<unsigned>(c));
    else if (IsUnicodeControl(c))
      out += Escaped("\\u%04x", static_cast<unsigned>(c));
    else
      out.append(text.substr(at, length));
    at += length;
  }
  return out;
}

bool IsUtf8(std::string_view text) {
  char32_t ignored = 0;
  // The condition sets length before the step uses it; empty text passes.
  for (std::size_t at = 0, length; at < text.size(); at += length)
    if ((length = Sequence(text, at, ignored)) == 0) return false;
  return true;
}

}  // namespace cli
