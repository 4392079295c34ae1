#include "core/c_header.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string_view>

namespace pz {

namespace {

// The keywords of C23 and C++23 (C++'s alternative operator spellings included), GNU C's
// asm, and the names the compilers' GNU modes predefine as macros or a C++ program cannot
// give an array at file scope. Keywords that start with '_' are reserved anyway.
constexpr std::string_view kTaken[] = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
    "case", "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept",
    "const", "consteval", "constexpr", "constinit", "const_cast", "continue", "co_await",
    "co_return", "co_yield", "decltype", "default", "delete", "do", "double", "dynamic_cast",
    "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if",
    "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr",
    "operator", "or", "or_eq", "private", "protected", "public", "register", "reinterpret_cast",
    "requires", "restrict", "return", "short", "signed", "sizeof", "static", "static_assert",
    "static_cast", "struct", "switch", "template", "this", "thread_local", "throw", "true", "try",
    "typedef", "typeid", "typename", "typeof", "typeof_unqual", "union", "unsigned", "using",
    "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
    // Not keywords, but taken all the same.
    "linux", "unix", "i386", "main", "std", "import", "module", "errno"};

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A number as C source; negative ones in parentheses so the macro stays one operand.
std::string Number(std::int64_t value) {
  return value < 0 ? "(" + std::to_string(value) + ")" : std::to_string(value);
}

// What <stdint.h> puts before _MIN, _MAX, _WIDTH and _C in its macros: INT8, UINT_LEAST16,
// INT_FAST32, INTMAX, UINTPTR, SIZE, ...
bool IsStdintStem(std::string_view s) {
  for (const std::string_view other : {"PTRDIFF", "SIG_ATOMIC", "SIZE", "WCHAR", "WINT"})
    if (s == other) return true;
  if (s.starts_with('U')) s.remove_prefix(1);
  if (!s.starts_with("INT")) return false;
  s.remove_prefix(3);
  if (s == "MAX" || s == "PTR") return true;
  for (const std::string_view kind : {"_LEAST", "_FAST"})
    if (s.starts_with(kind)) s.remove_prefix(kind.size());
  return !s.empty() && std::all_of(s.begin(), s.end(), IsDigit);
}

// INT8_MAX, SIZE_WIDTH, UINT64_C, ...
bool IsStdintMacro(std::string_view name) {
  for (const std::string_view suffix : {"_MIN", "_MAX", "_WIDTH", "_C"})
    if (name.ends_with(suffix) && IsStdintStem(name.substr(0, name.size() - suffix.size())))
      return true;
  return false;
}

// Whether name is a C identifier: a letter or '_', then letters, digits or '_'.
bool IsCIdentifier(const std::string& name) {
  return !name.empty() && IsLetter(name[0]) &&
         std::all_of(name.begin(), name.end(), [](char c) { return IsLetter(c) || IsDigit(c); });
}

}  // namespace

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string CommentSafe(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // "/*" within a comment is a warning, "*/" ends it.
    if ((c == '/' && out.ends_with('*')) || (c == '*' && out.ends_with('/'))) out += ' ';
    const bool encodingMark = (c == ':' || c == '=') && out.ends_with("coding");
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte >= 0x20 && byte < 0x7F && !encodingMark) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    }
  }
  return out;
}

std::string NameProblem(const std::string& name) {
  if (!IsCIdentifier(name)) return "is not a C identifier";
  if (std::find(std::begin(kTaken), std::end(kTaken), name) != std::end(kTaken))
    return "is a keyword of C or C++, or a name the compilers take for themselves";
  // NAME ending in '_' would make macros such as NAME__WIDTH.
  if (name[0] == '_' || name.find("__") != std::string::npos || name.back() == '_')
    return "is reserved: it starts or ends with '_' or holds '__'";
  if (name.ends_with("_t")) return "ends in _t, as type names do";
  if (IsStdintMacro(name)) return "is a macro of <stdint.h>";
  if (IsStdintStem(Upper(name)))
    return "gives the macro " + Upper(name) + "_WIDTH, which <stdint.h> defines";
  return {};
}

TStatus CheckArrayName(const std::string& name) {
  const std::string problem = NameProblem(name);
  if (problem.empty()) return Ok();
  return Fail(TCode::kInvalidArgument, "name: '" + name + "' " + problem);
}

std::string IdentifierFor(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  const std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  std::string name;
  for (const char c : base) {
    if ((IsLetter(c) && c != '_') || IsDigit(c))
      name += c;
    else if (!name.empty() && name.back() != '_')
      name += '_';  // one '_' for a run of others, none in front
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  if (name.empty()) return "raw";
  if (IsDigit(name[0]) || !NameProblem(name).empty()) name = "raw_" + name;
  while (!NameProblem(name).empty()) name += "_raw";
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
