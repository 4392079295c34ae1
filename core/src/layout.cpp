#include "core/layout.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "core/c_header.h"
#include "core/containers.h"

namespace pz {

namespace {

template <class T, std::size_t N>
bool ParseName(const std::string& name, const char* const (&names)[N], T& value) {
  for (std::size_t i = 0; i < N; ++i)
    if (name == names[i]) {
      value = static_cast<T>(i);
      return true;
    }
  return false;
}

constexpr const char* kPackNames[] = {"2bpp", "planes", "1bpp", "4bpp", "8bpp"};
constexpr const char* kPixelOrderNames[] = {"msb-first", "lsb-first"};
constexpr const char* kScanNames[] = {"rows", "columns", "pages"};
constexpr const char* kOriginNames[] = {"top-left", "top-right", "bottom-left", "bottom-right"};
constexpr const char* kPlaneOrderNames[] = {"low-high", "high-low"};
constexpr const char* kRowPaddingNames[] = {"byte", "none"};

// The layout in words, one line each, for the comments of both texts.
std::vector<std::string> Describe(const TLayout& layout, const TLayoutShape& shape) {
  const bool planes = layout.pack == TPack::kPlanes;
  const bool msb = layout.pixelOrder == TPixelOrder::kMsbFirst;
  const bool columns = layout.scan == TScan::kColumns;
  const bool pages = layout.scan == TScan::kPages;
  std::vector<std::string> lines;
  static constexpr const char* kPackWords[] = {
      ": two bits a pixel, four pixels a byte",
      ": two planes of one bit a pixel, eight pixels a byte",
      ": one bit a pixel, eight pixels a byte", ": four bits a pixel, two pixels a byte",
      ": a byte a pixel"};
  lines.push_back(std::string("pack ") + NameOf(layout.pack) +
                  kPackWords[static_cast<int>(layout.pack)]);
  lines.push_back(std::string("pixel order ") + NameOf(layout.pixelOrder) + ": the first pixel" +
                  " of a byte in its " + (msb ? "highest" : "lowest") + " bit" +
                  (shape.bitsPerPixel == 1 ? "" : "s"));
  const std::string pageRows = std::to_string(shape.pageRows);
  lines.push_back(std::string("scan ") + NameOf(layout.scan) + ", origin " + NameOf(layout.origin) +
                  ": " +
                  (pages ? "pages of " + pageRows + " rows, a byte a column of a page's " +
                               pageRows + " pixels, page after page"
                   : columns ? "column after column"
                             : "row after row") +
                  " from the " + NameOf(layout.origin) + " corner");
  char codes[128];
  std::snprintf(codes, sizeof codes,
                "codes %d,%d,%d,%d: black %d, dark grey %d, light grey %d, white %d",
                layout.codes[0], layout.codes[1], layout.codes[2], layout.codes[3], layout.codes[0],
                layout.codes[1], layout.codes[2], layout.codes[3]);
  lines.push_back(codes);
  if (planes)
    lines.push_back(std::string("plane order ") + NameOf(layout.planeOrder) + ": the " +
                    (layout.planeOrder == TPlaneOrder::kLowHigh ? "low" : "high") +
                    " bit of each code in the first plane (" + std::to_string(shape.planeBytes) +
                    " bytes), the other bit in the second");
  const std::string line = pages ? "page" : columns ? "column" : "row";
  lines.push_back(std::string("row padding ") + NameOf(layout.rowPadding) + ": " +
                  (layout.rowPadding == TRowPadding::kByte
                       ? "every " + line + " starts on a new byte"
                       : line + "s run on without a gap"));
  if (layout.strideAlign > 1)
    lines.push_back("stride align " + std::to_string(layout.strideAlign) + ": every " + line +
                    " takes a multiple of " + std::to_string(layout.strideAlign) + " bytes (" +
                    std::to_string(shape.lineBytes) + ")");
  return lines;
}

}  // namespace

bool CodesArePermutation(const std::uint8_t codes[4]) {
  unsigned seen = 0;
  for (int i = 0; i < 4; ++i)
    if (codes[i] <= 3) seen |= 1u << codes[i];
  return seen == 0xF;
}

int CodeMax(TPack pack) {
  switch (pack) {
    case TPack::k1bpp:
      return 1;
    case TPack::k4bpp:
      return 15;
    case TPack::k8bpp:
      return 255;
    default:
      return 3;
  }
}

void DefaultCodes(TPack pack, bool invert, std::uint8_t codes[4]) {
  const int max = CodeMax(pack);
  for (int grey = 0; grey < 4; ++grey) {
    // 1bpp: the dark half is 0, the light half 1.
    const int code = pack == TPack::k1bpp ? grey / 2 : grey * max / 3;
    codes[grey] = static_cast<std::uint8_t>(invert ? max - code : code);
  }
}

bool CodesFit(TPack pack, const std::uint8_t codes[4]) {
  if (pack == TPack::k2bpp || pack == TPack::kPlanes) return CodesArePermutation(codes);
  return std::all_of(codes, codes + 4, [&](std::uint8_t code) { return code <= CodeMax(pack); });
}

TSharedCodes SharedCodes(const std::uint8_t* indexes, std::int32_t width, std::int32_t height,
                         const std::uint8_t codes[4]) {
  static constexpr const char* kGreys[] = {"black", "dark grey", "light grey", "white"};
  TSharedCodes shared;
  bool anyAlike = false;
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) anyAlike |= codes[i] == codes[j];
  if (!anyAlike) return shared;  // then no picture's greys can share one
  std::int64_t count[4] = {};
  const std::int64_t pixels = std::int64_t{width} * height;
  for (std::int64_t i = 0; i < pixels; ++i)
    if (indexes[i] <= 3) ++count[indexes[i]];
  bool told[4] = {};
  for (int grey = 0; grey < 4; ++grey) {
    if (told[grey] || count[grey] == 0) continue;
    std::vector<int> alike{grey};
    for (int other = grey + 1; other < 4; ++other)
      if (count[other] > 0 && codes[other] == codes[grey]) alike.push_back(other);
    if (alike.size() == 1) continue;
    std::string names;
    for (std::size_t i = 0; i < alike.size(); ++i) {
      const int each = alike[i];
      told[each] = true;
      shared.pixels += count[each];
      names += std::string(i == 0 ? "" : i + 1 == alike.size() ? " and " : ", ") + kGreys[each];
    }
    shared.greys +=
        (shared.greys.empty() ? "" : ", ") + names + " share " + std::to_string(codes[grey]);
  }
  return shared;
}

const char* NameOf(TPack value) {
  return kPackNames[static_cast<int>(value)];
}
const char* NameOf(TPixelOrder value) {
  return kPixelOrderNames[static_cast<int>(value)];
}
const char* NameOf(TScan value) {
  return kScanNames[static_cast<int>(value)];
}
const char* NameOf(TOrigin value) {
  return kOriginNames[static_cast<int>(value)];
}
const char* NameOf(TPlaneOrder value) {
  return kPlaneOrderNames[static_cast<int>(value)];
}
const char* NameOf(TRowPadding value) {
  return kRowPaddingNames[static_cast<int>(value)];
}
bool Parse(const std::string& name, TPack& value) {
  return ParseName(name, kPackNames, value);
}
bool Parse(const std::string& name, TPixelOrder& value) {
  return ParseName(name, kPixelOrderNames, value);
}
bool Parse(const std::string& name, TScan& value) {
  return ParseName(name, kScanNames, value);
}
bool Parse(const std::string& name, TOrigin& value) {
  return ParseName(name, kOriginNames, value);
}
bool Parse(const std::string& name, TPlaneOrder& value) {
  return ParseName(name, kPlaneOrderNames, value);
}
bool Parse(const std::string& name, TRowPadding& value) {
  return ParseName(name, kRowPaddingNames, value);
}

bool ParseCodes(const std::string& text, std::uint8_t codes[4]) {
  if (text.size() != 7) return false;
  std::uint8_t parsed[4];
  for (int i = 0; i < 4; ++i) {
    const char digit = text[static_cast<std::size_t>(2 * i)];
    if (digit < '0' || digit > '3') return false;
    if (i < 3 && text[static_cast<std::size_t>(2 * i + 1)] != ',') return false;
    parsed[i] = static_cast<std::uint8_t>(digit - '0');
  }
  if (!CodesArePermutation(parsed)) return false;
  std::copy(parsed, parsed + 4, codes);
  return true;
}

bool ParseCodes(const std::string& text, TPack pack, std::uint8_t codes[4]) {
  if (pack == TPack::k2bpp || pack == TPack::kPlanes) return ParseCodes(text, codes);
  std::uint8_t parsed[4];
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0 && (at >= text.size() || text[at++] != ',')) return false;
    int value = 0;
    std::size_t digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 4; ++at, ++digits)
      value = value * 10 + (text[at] - '0');
    if (digits == 0 || value > CodeMax(pack)) return false;
    parsed[i] = static_cast<std::uint8_t>(value);
  }
  if (at != text.size()) return false;
  std::copy(parsed, parsed + 4, codes);
  return true;
}

TStatus ShapeOf(const TLayout& layout, std::int32_t width, std::int32_t height,
                TLayoutShape& shape) {
  if (!CodesFit(layout.pack, layout.codes))
    return Fail(TCode::kInvalidArgument,
                layout.pack == TPack::k2bpp || layout.pack == TPack::kPlanes
                    ? "the codes are not 0, 1, 2 and 3 in some order"
                    : "a code is above " + std::to_string(CodeMax(layout.pack)) + ", the largest " +
                          NameOf(layout.pack) + " holds");
  if (layout.strideAlign < 1 || layout.strideAlign > kMaxStrideAlign)
    return Fail(TCode::kInvalidArgument,
                "the stride alignment is not 1 to " + std::to_string(kMaxStrideAlign) + " bytes");
  if (layout.strideAlign > 1 && layout.rowPadding == TRowPadding::kNone)
    return Fail(TCode::kInvalidArgument, "lines that run on cannot start at a stride alignment");
  if (!HasRaster(width, height)) return Fail(TCode::kInvalidArgument, "the picture has no pixels");
  PZ_RETURN_IF_FAILED(CheckRasterSize(width, height));
  static constexpr int kBits[] = {2, 1, 1, 4, 8};
  shape.bitsPerPixel = kBits[static_cast<int>(layout.pack)];
  shape.planes = layout.pack == TPack::kPlanes ? 2 : 1;
  shape.pageRows = 0;
  if (layout.scan == TScan::kPages) {
    shape.pageRows = 8 / shape.bitsPerPixel;
    shape.lines = (height + shape.pageRows - 1) / shape.pageRows;
    shape.lineLength = std::int64_t{width} * shape.pageRows;
  } else {
    const bool columns = layout.scan == TScan::kColumns;
    shape.lines = columns ? width : height;
    shape.lineLength = columns ? height : width;
  }
  const std::int64_t lineBits = shape.lineLength * shape.bitsPerPixel;
  if (layout.rowPadding == TRowPadding::kByte) {
    const std::int64_t align = layout.strideAlign;
    shape.lineBytes = ((lineBits + 7) / 8 + align - 1) / align * align;
    shape.planeBytes = shape.lines * shape.lineBytes;
  } else {
    shape.lineBytes = 0;
    shape.planeBytes = (shape.lines * lineBits + 7) / 8;
  }
  shape.size = shape.planes * shape.planeBytes;
  if (shape.size > 4 * kMaxPixels) return Fail(TCode::kOutOfResources);
  return Ok();
}

// Every layout is this one walk: the scan's k-th pixel of line l is a picture pixel that
// the origin mirrors (a page's pixels go down each column of it, then across); its code
// goes whole or bit by bit into each plane, at bit offset l * (padded line bits) + k * bits,
// counted from the high or the low end of a byte.
TStatus ExportLayout(const std::uint8_t* indexes, std::int32_t width, std::int32_t height,
                     const TLayout& layout, std::vector<std::uint8_t>& bytes) {
  TLayoutShape shape;
  PZ_RETURN_IF_FAILED(ShapeOf(layout, width, height, shape));
  try {
    bytes.assign(static_cast<std::size_t>(shape.size), 0);
  } catch (const std::bad_alloc&) {
    return Fail(TCode::kOutOfResources);
  }
  const int bits = shape.bitsPerPixel;
  const std::int64_t lineBits = shape.lineBytes > 0 ? shape.lineBytes * 8 : shape.lineLength * bits;
  const bool columns = layout.scan == TScan::kColumns;
  const bool pages = layout.scan == TScan::kPages;
  const bool right = layout.origin == TOrigin::kTopRight || layout.origin == TOrigin::kBottomRight;
  const bool bottom =
      layout.origin == TOrigin::kBottomLeft || layout.origin == TOrigin::kBottomRight;
  const int firstPlaneBit = layout.planeOrder == TPlaneOrder::kLowHigh ? 0 : 1;
  for (std::int64_t line = 0; line < shape.lines; ++line)
    for (std::int64_t k = 0; k < shape.lineLength; ++k) {
      std::int64_t x = columns ? line : k;
      std::int64_t y = columns ? k : line;
      if (pages) {
        x = k / shape.pageRows;
        y = line * shape.pageRows + k % shape.pageRows;
        if (y >= height) continue;  // the last page's rows below the picture
      }
      if (right) x = width - 1 - x;
      if (bottom) y = height - 1 - y;
      const std::uint8_t index = indexes[y * width + x];
      if (index > 3)
        return Fail(TCode::kInvalidArgument,
                    "a colour index above 3 at " + std::to_string(x) + "," + std::to_string(y));
      const int code = layout.codes[index];
      const std::int64_t bit = line * lineBits + k * bits;
      const int shift = layout.pixelOrder == TPixelOrder::kMsbFirst
                            ? 8 - bits - static_cast<int>(bit % 8)
                            : static_cast<int>(bit % 8);
      for (int plane = 0; plane < shape.planes; ++plane) {
        const int value = shape.planes == 1 ? code : (code >> (plane ^ firstPlaneBit)) & 1;
        bytes[static_cast<std::size_t>(plane * shape.planeBytes + bit / 8)] |=
            static_cast<std::uint8_t>(value << shift);
      }
    }
  return Ok();
}

TStatus DecodeForExport(TRawBytes file, TImage& picture) {
  PZ_RETURN_IF_FAILED(DecodeGreys(file, picture, true));
  if (picture.Null())
    return Fail(TCode::kInvalidArgument, "the picture has no pixels (" +
                                             std::to_string(picture.view.width) + " x " +
                                             std::to_string(picture.view.height) + ")");
  const std::span<const std::uint8_t> bytes = picture.Bytes();
  const auto undrawn = std::count(bytes.begin(), bytes.end(), 255);
  if (undrawn > 0)
    return Fail(TCode::kInvalidArgument,
                std::to_string(undrawn) +
                    " pixels are drawn by no run of the file, so they have none of the four "
                    "greys; decode the file and encode it again to give them one");
  return Ok();
}

std::string AttributeProblem(const std::string& text) {
  for (char c : text)
    if (c < 0x20 || c >= 0x7F) return "holds a character that is not printable ASCII";
  if (text.find("/*") != std::string::npos || text.find("*/") != std::string::npos ||
      text.find("//") != std::string::npos)
    return "holds a comment";
  // C99's trigraphs (??= is '#') and the digraphs of '#', '{' and '}'; <: and :> too, as
  // brackets this walk would not see.
  for (const char* mark : {"??", "%:", "<%", "%>", "<:", ":>"})
    if (text.find(mark) != std::string::npos)
      return std::string("holds '") + mark + "', which C reads as another character";
  std::string open;  // the brackets not yet closed, innermost last
  char quote = 0;    // the quote of the literal the walk is in
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == '\\')
        ++i;  // the escaped character
      else if (c == quote)
        quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(' || c == '[') {
      open += c;
    } else if (c == ')' || c == ']') {
      if (open.empty() || open.back() != (c == ')' ? '(' : '['))
        return "has brackets that do not pair up";
      open.pop_back();
    } else if (c == '#' || c == '\\' || c == ';' || c == '{' || c == '}') {
      // A directive, a line joined to the next, the end of a declaration or a block.
      return std::string("holds '") + c + "' outside quotes";
    }
  }
  if (quote != 0) return "has a quote that is not closed";
  if (!open.empty()) return "has brackets that do not pair up";
  return {};
}

TStatus CheckAttribute(const std::string& text) {
  const std::string problem = AttributeProblem(text);
  if (problem.empty()) return Ok();
  return Fail(TCode::kInvalidArgument, "attribute: " + problem);
}

std::string MakeLayoutHeader(const std::vector<std::uint8_t>& bytes, std::int32_t width,
                             std::int32_t height, const TLayout& layout, const std::string& name,
                             const std::string& attribute, const std::string& sourceName) {
  TLayoutShape shape;
  ShapeOf(layout, width, height, shape);
  const std::string macro = Upper(name);
  const auto define = [&](const std::string& what, std::int64_t value) {
    return "#define " + macro + "_" + what + " " + std::to_string(value) + "\n";
  };
  std::string out;
  out.reserve(bytes.size() * 6 + 2048);
  out += "/* " + name + ": the picture of the Visual RAW file " + CommentSafe(sourceName) +
         ", written by pallarizer-cli export.\n";
  for (const std::string& line : Describe(layout, shape)) out += " * " + line + "\n";
  out += " */\n";
  out += "#ifndef " + macro + "_H\n#define " + macro + "_H\n\n#include <stdint.h>\n\n";
  if (NamesProgmem(attribute))
    out +=
        "/* PROGMEM keeps the array in an AVR's flash; elsewhere it is plain const data. */\n"
        "#ifdef __AVR__\n#include <avr/pgmspace.h>\n#endif\n"
        "#ifndef PROGMEM\n#define PROGMEM\n#endif\n\n";
  out += define("WIDTH", width) + define("HEIGHT", height) + define("SIZE", shape.size);
  const bool twoBits = layout.pack == TPack::k2bpp || layout.pack == TPack::kPlanes;
  out += twoBits ? "/* 2: four pixels a byte; 1: two planes, eight pixels a byte each. */\n"
                 : "/* The bits of a pixel, in one plane: 1, 4 or 8. */\n";
  out += define("BITS_PER_PIXEL", shape.bitsPerPixel) + define("PLANES", shape.planes);
  out += define("PLANE_SIZE", shape.planeBytes);
  out += "/* The low bit of each code in the first plane (0) or in the second (1). */\n";
  out += define("HIGH_BIT_FIRST", layout.planeOrder == TPlaneOrder::kHighLow);
  out += "/* 1: a byte's first pixel in its high bits; 0: in its low bits. */\n";
  out += define("MSB_FIRST", layout.pixelOrder == TPixelOrder::kMsbFirst);
  out += "/* 1: column after column; 0: row after row. The first pixel is at the origin. */\n";
  out += define("SCAN_COLUMNS", layout.scan == TScan::kColumns);
  out += define("ORIGIN_RIGHT",
                layout.origin == TOrigin::kTopRight || layout.origin == TOrigin::kBottomRight);
  out += define("ORIGIN_BOTTOM",
                layout.origin == TOrigin::kBottomLeft || layout.origin == TOrigin::kBottomRight);
  if (layout.scan == TScan::kPages) {
    out += "/* 1: pages of PAGE_ROWS rows, page after page; a byte holds a column of a page. */\n";
    out += define("SCAN_PAGES", 1) + define("PAGE_ROWS", shape.pageRows);
    out += "/* Bytes a page takes. */\n";
  } else {
    out += "/* Bytes a row (a column when scanning columns) takes; 0: lines run on. */\n";
  }
  out += define("LINE_BYTES", shape.lineBytes);
  if (layout.strideAlign > 1) {
    out += "/* Each line's bytes are rounded up to a multiple of this. */\n";
    out += define("STRIDE_ALIGN", layout.strideAlign);
  }
  out += "/* The code of each grey. */\n";
  out += define("CODE_BLACK", layout.codes[0]) + define("CODE_DARK_GREY", layout.codes[1]) +
         define("CODE_LIGHT_GREY", layout.codes[2]) + define("CODE_WHITE", layout.codes[3]);
  out += "\n";
  if (!attribute.empty()) out += attribute + " ";
  out += "static const uint8_t " + name + "[" + macro + "_SIZE] = {";
  constexpr std::size_t kPerLine = 12;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out += i % kPerLine == 0 ? "\n    " : " ";
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X,", bytes[i]);
    out += hex;
  }
  out += "\n};\n\n#endif /* " + macro + "_H */\n";
  return out;
}

std::string MakeMicroPython(const std::vector<std::uint8_t>& bytes, std::int32_t width,
                            std::int32_t height, const TLayout& layout,
                            const std::string& sourceName, const std::string& framebufFormat) {
  TLayoutShape shape;
  ShapeOf(layout, width, height, shape);
  std::string out;
  out.reserve(bytes.size() * 4 + 2048);
  out += "# The picture of the Visual RAW file " + CommentSafe(sourceName) +
         ", written by pallarizer-cli export.\n";
  out += "# DATA holds " + std::to_string(shape.size) + " bytes, laid out as follows.\n";
  for (const std::string& line : Describe(layout, shape)) out += "# " + line + "\n";
  out += "\nWIDTH = " + std::to_string(width) + "\nHEIGHT = " + std::to_string(height) + "\n";
  if (!framebufFormat.empty())
    out += "FORMAT = '" + framebufFormat + "'  # framebuf's constant: getattr(framebuf, FORMAT)\n";
  out += "\n";
  // Adjacent literals make one bytes object, which a frozen module keeps in flash.
  out += "DATA = (";
  constexpr std::size_t kPerLine = 16;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % kPerLine == 0) out += i == 0 ? "\n    b'" : "'\n    b'";
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", bytes[i]);
    out += hex;
  }
  out += "'\n)\n";
  return out;
}

TStatus MakeTestPattern(std::int32_t width, std::int32_t height,
                        std::vector<std::uint8_t>& indexes) {
  if (!HasRaster(width, height))
    return Fail(TCode::kInvalidArgument, "a test pattern needs a width and a height above 0");
  PZ_RETURN_IF_FAILED(CheckRasterSize(width, height));
  try {
    indexes.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 3);
  } catch (const std::bad_alloc&) {
    return Fail(TCode::kOutOfResources);
  }
  const auto set = [&](std::int64_t x, std::int64_t y, std::uint8_t index) {
    if (x >= 0 && x < width && y >= 0 && y < height)
      indexes[static_cast<std::size_t>(y * width + x)] = index;
  };
  // The arrow: a shaft along row 2 from the left edge to the middle, its head at the end.
  const std::int64_t shaftRow = std::min<std::int64_t>(2, (height - 1) / 2);
  const std::int64_t shaft = std::max<std::int64_t>(1, (width + 1) / 2);
  for (std::int64_t x = 0; x < shaft; ++x) set(x, shaftRow, 0);
  for (std::int64_t d = 1; d <= shaftRow && shaft - 1 - d > 0; ++d) {
    set(shaft - 1 - d, shaftRow - d, 0);
    set(shaft - 1 - d, shaftRow + d, 0);
  }
  // The greys as columns across the lower half; above them, a staircase from row 5.
  const std::int64_t bandTop = height / 2;
  constexpr std::int64_t kStairTop = 5;
  const std::int64_t steps = std::min<std::int64_t>({width, bandTop - kStairTop, 32});
  for (std::int64_t k = 0; k < steps; ++k) set(k, kStairTop + k, 0);
  const std::int64_t dotRow = bandTop + (height - bandTop) / 2;
  for (std::int64_t i = 0; i < 4; ++i) {
    const std::int64_t left = i * width / 4, right = (i + 1) * width / 4;
    for (std::int64_t y = bandTop; y < height; ++y)
      for (std::int64_t x = left; x < right; ++x) set(x, y, static_cast<std::uint8_t>(i));
    // i + 1 dots, white on the dark greys and black on the light ones.
    for (std::int64_t d = 0; d <= i && left + 1 + 2 * d < right; ++d)
      set(left + 1 + 2 * d, dotRow, i < 2 ? 3 : 0);
  }
  return Ok();
}

}  // namespace pz
