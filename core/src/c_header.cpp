#include "core/c_header.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

namespace pz {

namespace {

constexpr std::array<std::string_view, 44> kKeywords{
    "auto",           "break",        "case",     "char",     "const",      "continue",
    "default",        "do",           "double",   "else",     "enum",       "extern",
    "float",          "for",          "goto",     "if",       "inline",     "int",
    "long",           "register",     "restrict", "return",   "short",      "signed",
    "sizeof",         "static",       "struct",   "switch",   "typedef",    "union",
    "unsigned",       "void",         "volatile", "while",    "_Alignas",   "_Alignof",
    "_Atomic",        "_Bool",        "_Complex", "_Generic", "_Imaginary", "_Noreturn",
    "_Static_assert", "_Thread_local"};

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// A number as C source; negative ones in parentheses so the macro stays one operand.
std::string Number(std::int64_t value) {
  return value < 0 ? "(" + std::to_string(value) + ")" : std::to_string(value);
}

// The file name as it can stand inside a comment: printable ASCII, and never "*/".
std::string CommentSafe(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '/' && !out.empty() && out.back() == '*') out += ' ';
    out += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return out;
}

}  // namespace

bool IsCIdentifier(const std::string& name) {
  if (name.empty() || !IsLetter(name[0])) return false;
  if (!std::all_of(name.begin(), name.end(), [](char c) { return IsLetter(c) || IsDigit(c); }))
    return false;
  return std::find(kKeywords.begin(), kKeywords.end(), name) == kKeywords.end();
}

std::string IdentifierFor(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  for (char& c : name)
    if (!IsLetter(c) && !IsDigit(c)) c = '_';
  if (!IsCIdentifier(name)) name = "raw_" + name;
  return name;
}

std::string MakeHeader(TRawBytes bytes, const TRawInfo& info, const std::string& name,
                       const std::string& sourceName) {
  const std::string macro = Upper(name);
  std::string out;
  out.reserve(bytes.size * 6 + 1024);
  out += "/* " + name + ": the Visual RAW file " + CommentSafe(sourceName) +
         ", written by pallarizer-cli export-c. */\n";
  out += "#ifndef " + macro + "_H\n#define " + macro + "_H\n\n#include <stdint.h>\n\n";
  out += "#define " + macro + "_WIDTH " + Number(info.width) + "\n";
  out += "#define " + macro + "_HEIGHT " + Number(info.height) + "\n";
  out += "#define " + macro + "_SIZE " + Number(static_cast<std::int64_t>(bytes.size)) + "\n";
  out += "/* 1: RLE layout (row offset table, then run bytes); 0: packed, two pixels a byte. */\n";
  out += "#define " + macro + "_RLE " + std::string(info.layout == rlRLE ? "1" : "0") + "\n\n";
  out += "static const uint8_t " + name + "[" + macro + "_SIZE] = {";
  constexpr std::size_t kPerLine = 12;
  for (std::size_t i = 0; i < bytes.size; ++i) {
    out += i % kPerLine == 0 ? "\n    " : " ";
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X,", bytes.data[i]);
    out += hex;
  }
  out += "\n};\n\n#endif /* " + macro + "_H */\n";
  return out;
}

}  // namespace pz
