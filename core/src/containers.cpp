/*
 * Wraps pixel bytes that are already laid out into forms other programs read: an LVGL binary
 * image, C source for an LVGL image, and XBM text. Each maker first tests the layout's shape, then
 * that the byte count agrees with it, and clears its output only after both pass, so a refused
 * call leaves the caller's old content alone. The two LVGL makers share one check and one routine
 * for palette plus rows, which keeps the .bin data and the C array identical. An allocation
 * failure while the output is built comes back as kOutOfResources. A separate scanner looks for
 * the word PROGMEM in attribute text.
 */
#include "core/containers.h"

#include <cstdio>
#include <new>

#include "core/c_header.h"
#include "core/format.h"

namespace pz {

namespace {

// Indexed by the value of TLvglFormat, as are the tables in CfNumber and CfName, so the order must
// follow the enum. A new format means extending these tables and the loop bound in Parse together.
constexpr const char* kLvglFormatNames[] = {"i1", "i2", "a2", "l8"};

int BitsOf(TLvglFormat format) {
  switch (format) {
    case TLvglFormat::kI1:
      return 1;
    case TLvglFormat::kL8:
      return 8;
    default:
      return 2;
  }
}

// Zero for kA2 and kL8, which carry no palette: ImageData then writes the rows alone and MakeLvglC
// leaves out its note on the palette.
int PaletteEntries(TLvglFormat format) {
  switch (format) {
    case TLvglFormat::kI1:
      return 2;
    case TLvglFormat::kI2:
      return 4;
    default:
      return 0;
  }
}

// The numbers of lv_img_cf_t (v8) and lv_color_format_t (v9), and their names in C.
int CfNumber(const TLvglImage& image) {
  // -1 marks l8 as absent from v8. CheckLvglImage refuses negative numbers, so MakeLvglBin does
  // not get to cast one into header bits.
  constexpr int kV8[] = {7, 8, 12, -1};
  constexpr int kV9[] = {0x07, 0x08, 0x0C, 0x06};
  const int i = static_cast<int>(image.format);
  return image.version == TLvglVersion::k8 ? kV8[i] : kV9[i];
}

const char* CfName(const TLvglImage& image) {
  // The empty name belongs to l8 again; CheckLvglImage returns before a message would show it.
  constexpr const char* kV8[] = {"LV_IMG_CF_INDEXED_1BIT", "LV_IMG_CF_INDEXED_2BIT",
                                 "LV_IMG_CF_ALPHA_2BIT", ""};
  constexpr const char* kV9[] = {"LV_COLOR_FORMAT_I1", "LV_COLOR_FORMAT_I2", "LV_COLOR_FORMAT_A2",
                                 "LV_COLOR_FORMAT_L8"};
  const int i = static_cast<int>(image.format);
  return image.version == TLvglVersion::k8 ? kV8[i] : kV9[i];
}

const char* VersionName(TLvglVersion version) {
  return version == TLvglVersion::k8 ? "LVGL v8" : "LVGL v9";
}

TStatus Refuse(const std::string& why) {
  return Fail(TCode::kInvalidArgument, why);
}

// The headers state width, height and row size from the shape, so bytes of another length would
// contradict them.
TStatus CheckSize(const std::vector<std::uint8_t>& bytes, const TLayoutShape& shape) {
  if (static_cast<std::int64_t>(bytes.size()) != shape.size)
    return Refuse("the bytes are not the layout's " + std::to_string(shape.size));
  return Ok();
}

// Low byte first, so 300 (0x012C) becomes 2C 01. Bits above the sixteenth are dropped without
// notice: callers pass values CheckLvglImage has limited to 65535.
void PutLe16(std::vector<std::uint8_t>& out, std::int64_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// What follows the header in the .bin file and in NAME_map[]: the palette, then the rows.
TStatus ImageData(const TLvglImage& image, const std::vector<std::uint8_t>& bytes,
                  const TLayout& layout, std::vector<std::uint8_t>& data) {
  const int entries = PaletteEntries(image.format);
  try {
    data.clear();
    data.reserve(static_cast<std::size_t>(entries) * 4 + bytes.size());
    for (const TColor colour : PaletteInCodeOrder(layout.codes, entries, image.greys)) {
      const auto rgb = static_cast<std::uint32_t>(colour);
      // TColor keeps red in its lowest byte, so reading from the third byte downwards gives the B,
      // G, R order of the palette.
      data.push_back(static_cast<std::uint8_t>(rgb >> 16));  // blue
      data.push_back(static_cast<std::uint8_t>(rgb >> 8));   // green
      data.push_back(static_cast<std::uint8_t>(rgb));        // red
      data.push_back(0xFF);
    }
    data.insert(data.end(), bytes.begin(), bytes.end());
  } catch (const std::bad_alloc&) {
    return Fail(TCode::kOutOfResources);
  }
  return Ok();
}

// Bytes as C's list items, twelve a line, each line indented.
void AppendBytes(std::string& out, const std::vector<std::uint8_t>& bytes, const char* format) {
  constexpr std::size_t kPerLine = 12;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The separator goes before each item, so the list has no trailing comma: item 0 opens the
    // first line, item 12 ends that line with a comma and starts the next.
    out += i % kPerLine == 0 ? (i == 0 ? "\n    " : ",\n    ") : ", ";
    char hex[8];
    std::snprintf(hex, sizeof hex, format, bytes[i]);
    out += hex;
  }
  out += "\n";
}

}  // namespace

const char* NameOf(TLvglFormat value) {
  return kLvglFormatNames[static_cast<int>(value)];
}

// Matches the exact lower-case names; value keeps its old content when the result is false.
bool Parse(const std::string& name, TLvglFormat& value) {
  for (int i = 0; i < 4; ++i)
    if (name == kLvglFormatNames[i]) {
      value = static_cast<TLvglFormat>(i);
      return true;
    }
  return false;
}

// Two bits a pixel give kI2, so kA2 has to be asked for by name. Pixel order and row alignment are
// not looked at here; CheckLvglImage tests them.
bool LvglFormatFor(const TLayoutShape& shape, TLvglFormat& format) {
  if (shape.planes != 1) return false;
  switch (shape.bitsPerPixel) {
    case 1:
      format = TLvglFormat::kI1;
      return true;
    case 2:
      format = TLvglFormat::kI2;
      return true;
    case 8:
      format = TLvglFormat::kL8;
      return true;
    default:
      return false;
  }
}

TPaletteGreys DefaultPaletteGreys() {
  return {GreyLevel(0), GreyLevel(1), GreyLevel(2), GreyLevel(3)};
}

// Inverts codes, which maps a grey to its pixel value, into a table from pixel value to colour.
// With 4 entries and codes {3, 2, 1, 0}, entry 0 gets greys[3] and entry 3 gets greys[0]. Codes at
// or beyond entries are skipped.
std::vector<TColor> PaletteInCodeOrder(const std::uint8_t codes[4], int entries,
                                       const TPaletteGreys& greys) {
  std::vector<TColor> palette(static_cast<std::size_t>(entries), clInvalid);
  // When greys share a code the first one here keeps the entry, so the two extremes go before the
  // middle greys. With 2 entries and codes {0, 0, 1, 1}, entry 0 gets greys[0] and entry 1 gets
  // greys[3].
  for (const int grey : {0, 3, 1, 2}) {
    const int value = codes[grey];
    if (value < entries && palette[static_cast<std::size_t>(value)] == clInvalid)
      palette[static_cast<std::size_t>(value)] = greys[static_cast<std::size_t>(grey)];
  }
  // Values no grey maps to still need a colour: they are spread evenly over the greys. With 2
  // entries, value 1 takes greys[3]; with 4, value v takes greys[v]. The test on entries avoids a
  // division by zero.
  for (int value = 0; value < entries; ++value)
    if (palette[static_cast<std::size_t>(value)] == clInvalid)
      palette[static_cast<std::size_t>(value)] =
          greys[static_cast<std::size_t>(entries > 1 ? value * 3 / (entries - 1) : 0)];
  return palette;
}

TStatus CheckLvglImage(const TLvglImage& image, const TLayout& layout, const TLayoutShape& shape) {
  const std::string what = std::string(VersionName(image.version)) + " " + CfName(image);
  if (CfNumber(image) < 0)
    return Refuse(std::string(VersionName(image.version)) + " has no " + NameOf(image.format) +
                  " format");
  const int bits = BitsOf(image.format);
  if (shape.planes != 1 || shape.bitsPerPixel != bits)
    return Refuse(what + " takes " + std::to_string(bits) + " bit" + (bits > 1 ? "s" : "") +
                  " a pixel in one plane");
  // At 8 bits a pixel fills its byte, so the order of pixels within a byte does not matter.
  if ((bits < 8 && layout.pixelOrder != TPixelOrder::kMsbFirst) || shape.lineBytes == 0)
    return Refuse(what + " takes rows msb-first, each starting on a new byte");
  // Rounded up to whole bytes: 10 pixels of 2 bits are 20 bits, hence 3 bytes.
  const std::int64_t rowBytes = (shape.lineLength * bits + 7) / 8;
  // The header fields set these limits: 11 bits a side in v8, 16 in v9. A larger v8 width would
  // spill into the height bits.
  const std::int64_t maxSide = image.version == TLvglVersion::k8 ? 2047 : 65535;
  if (shape.lineLength > maxSide || shape.lines > maxSide)
    return Refuse(std::string(VersionName(image.version)) + " images are at most " +
                  std::to_string(maxSide) + " pixels wide and high; this one is " +
                  std::to_string(shape.lineLength) + " x " + std::to_string(shape.lines));
  // The v8 header has no stride field, so padded rows could not be described; v9 records lineBytes
  // as its stride.
  if (image.version == TLvglVersion::k8 && shape.lineBytes != rowBytes)
    return Refuse("LVGL v8 rows are " + std::to_string(rowBytes) + " bytes, not " +
                  std::to_string(shape.lineBytes));
  // Only v9 can get here with such rows: v8 ones were just held to rowBytes, at most 512 for 2047
  // pixels of 2 bits.
  if (shape.lineBytes > 65535)
    return Refuse("LVGL v9's stride is at most 65535 bytes, not " +
                  std::to_string(shape.lineBytes));
  return Ok();
}

TStatus MakeLvglBin(const TLvglImage& image, const std::vector<std::uint8_t>& bytes,
                    const TLayout& layout, const TLayoutShape& shape,
                    std::vector<std::uint8_t>& file) {
  PZ_RETURN_IF_FAILED(CheckLvglImage(image, layout, shape));
  PZ_RETURN_IF_FAILED(CheckSize(bytes, shape));
  std::vector<std::uint8_t> data;
  PZ_RETURN_IF_FAILED(ImageData(image, bytes, layout, data));
  try {
    file.clear();
    // 12 is the size of the v9 header; the v8 one takes 4.
    file.reserve(12 + data.size());
    if (image.version == TLvglVersion::k8) {
      // cf:5, always_zero:3, reserved:2, w:11, h:11, from the low bits.
      const std::uint32_t header = static_cast<std::uint32_t>(CfNumber(image)) |
                                   static_cast<std::uint32_t>(shape.lineLength) << 10 |
                                   static_cast<std::uint32_t>(shape.lines) << 21;
      // Written by shifts, so the host's byte order plays no part. An i1 image of 16 x 8 gives
      // 0x01004007, stored as 07 40 00 01.
      for (int shift = 0; shift < 32; shift += 8)
        file.push_back(static_cast<std::uint8_t>(header >> shift));
    } else {
      file.push_back(0x19);  // LV_IMAGE_HEADER_MAGIC
      file.push_back(static_cast<std::uint8_t>(CfNumber(image)));
      PutLe16(file, 0);  // flags
      PutLe16(file, shape.lineLength);
      PutLe16(file, shape.lines);
      PutLe16(file, shape.lineBytes);
      PutLe16(file, 0);  // reserved_2
    }
    file.insert(file.end(), data.begin(), data.end());
  } catch (const std::bad_alloc&) {
    return Fail(TCode::kOutOfResources);
  }
  return Ok();
}

// name is pasted unchanged into the declarations, so it must already be a usable C identifier;
// sourceName goes through CommentSafe because it lands inside a comment.
TStatus MakeLvglC(const TLvglImage& image, const std::vector<std::uint8_t>& bytes,
                  const TLayout& layout, const TLayoutShape& shape, const std::string& name,
                  const std::string& sourceName, std::string& text) {
  PZ_RETURN_IF_FAILED(CheckLvglImage(image, layout, shape));
  PZ_RETURN_IF_FAILED(CheckSize(bytes, shape));
  std::vector<std::uint8_t> data;
  PZ_RETURN_IF_FAILED(ImageData(image, bytes, layout, data));
  const bool v8 = image.version == TLvglVersion::k8;
  const std::string w = std::to_string(shape.lineLength), h = std::to_string(shape.lines);
  try {
    text.clear();
    // An item such as "0x00, " takes six characters; the rest is room for line breaks and the
    // fixed text.
    text.reserve(data.size() * 6 + 2048);
    text += "/* " + name + ": the picture of the Visual RAW file " + CommentSafe(sourceName) +
            ", written by pallarizer-cli export,\n * as an " + VersionName(image.version) +
            " image: " + CfName(image) + ", " + w + " x " + h + " pixels, rows of " +
            std::to_string(shape.lineBytes) + " bytes.\n";
    if (PaletteEntries(image.format) > 0)
      text += " * " + name +
              "_map starts with the palette (B, G, R, A): entry i for the pixels of value i.\n";
    text += " */\n\n";
    text +=
        "#ifdef LV_LVGL_H_INCLUDE_SIMPLE\n#include \"lvgl.h\"\n#else\n#include "
        "\"lvgl/lvgl.h\"\n#endif\n\n";
    // Empty fallbacks let the array declaration compile where the LVGL headers leave these macros
    // undefined.
    for (const char* attribute : {"LV_ATTRIBUTE_MEM_ALIGN", "LV_ATTRIBUTE_LARGE_CONST"})
      text += std::string("#ifndef ") + attribute + "\n#define " + attribute + "\n#endif\n";
    text += std::string("\n") + (v8 ? "" : "static ") +
            "const LV_ATTRIBUTE_MEM_ALIGN LV_ATTRIBUTE_LARGE_CONST uint8_t " + name + "_map[] = {";
    AppendBytes(text, data, "0x%02x");
    text += "};\n\n";
    if (v8) {
      text += "const lv_img_dsc_t " + name + " = {\n    .header.cf = " + CfName(image) +
              ",\n    .header.always_zero = 0,\n    .header.reserved = 0,\n    .header.w = " + w +
              ",\n    .header.h = " + h + ",\n    .data_size = " + std::to_string(data.size()) +
              ",\n    .data = " + name + "_map,\n};\n";
    } else {
      text += "const lv_image_dsc_t " + name +
              " = {\n    .header = {\n        .magic = LV_IMAGE_HEADER_MAGIC,\n        .cf = " +
              CfName(image) + ",\n        .flags = 0,\n        .w = " + w + ",\n        .h = " + h +
              ",\n        .stride = " + std::to_string(shape.lineBytes) +
              ",\n        .reserved_2 = 0,\n    },\n    .data_size = sizeof(" + name +
              "_map),\n    .data = " + name + "_map,\n    .reserved = NULL,\n};\n";
    }
  } catch (const std::bad_alloc&) {
    return Fail(TCode::kOutOfResources);
  }
  return Ok();
}

// Needs the opposite bit order to the LVGL formats below 8 bits: the leftmost pixel sits in the
// lowest bit. A row must have no padding, as the text states only width and height: 10 pixels mean
// exactly 2 bytes. Zero lineBytes is tested apart, since a width of 0 would satisfy the equation.
TStatus MakeXbm(const std::vector<std::uint8_t>& bytes, const TLayout& layout,
                const TLayoutShape& shape, const std::string& name, std::string& text) {
  if (shape.planes != 1 || shape.bitsPerPixel != 1 || layout.pixelOrder != TPixelOrder::kLsbFirst ||
      shape.lineBytes == 0 || shape.lineBytes != (shape.lineLength + 7) / 8)
    return Refuse(
        "an XBM holds one bit a pixel in one plane, lsb-first, each row starting on a new byte");
  PZ_RETURN_IF_FAILED(CheckSize(bytes, shape));
  try {
    text.clear();
    text.reserve(bytes.size() * 6 + 256);
    // Readers find the sizes by the first line: nothing may come before it.
    text += "#define " + name + "_width " + std::to_string(shape.lineLength) + "\n";
    text += "#define " + name + "_height " + std::to_string(shape.lines) + "\n";
    text += "static unsigned char " + name + "_bits[] = {";
    AppendBytes(text, bytes, "0x%02x");
    text += "};\n";
  } catch (const std::bad_alloc&) {
    return Fail(TCode::kOutOfResources);
  }
  return Ok();
}

// True when PROGMEM stands as a whole word outside string and character literals: "const PROGMEM"
// counts, MY_PROGMEM and section(".PROGMEM") do not. A quote left open hides the rest of the text.
bool NamesProgmem(const std::string& attribute) {
  constexpr std::string_view kWord = "PROGMEM";
  const auto wordChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  char quote = 0;
  for (std::size_t i = 0; i < attribute.size(); ++i) {
    const char c = attribute[i];
    if (quote != 0) {
      // Skips the escaped character, so that \" does not close the literal. A backslash at the
      // very end just moves i past the size and ends the loop.
      if (c == '\\')
        ++i;
      else if (c == quote)
        quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (attribute.compare(i, kWord.size(), kWord) == 0 &&
               (i == 0 || !wordChar(attribute[i - 1])) &&
               (i + kWord.size() == attribute.size() || !wordChar(attribute[i + kWord.size()]))) {
      return true;
    }
  }
  return false;
}

}  // namespace pz
