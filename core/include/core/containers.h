// The containers `export --to` writes around laid-out bytes (pz::ExportLayout) for a
// display library: LVGL's image descriptors in C and its .bin files (v8 and v9), and the
// XBM text that u8g2 and Adafruit GFX draw. Each takes the bytes and the shape the layout
// gave them, and refuses a layout or a size its format cannot hold. docs/layouts.md
// describes them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/layout.h"
#include "core/pixels.h"
#include "core/status.h"

namespace pz {

enum class TLvglVersion { k8, k9 };
// The colour formats written: indexed 1 and 2 bits, alpha 2 bits, 8-bit luminance (v9).
enum class TLvglFormat { kI1, kI2, kA2, kL8 };

// The names --color-format takes; Parse returns false for one it does not know.
const char* NameOf(TLvglFormat value);
bool Parse(const std::string& name, TLvglFormat& value);

// The format the layout's bits a pixel give when none is asked for: 1 I1, 2 I2, 8 L8;
// false for any other.
bool LvglFormatFor(const TLayoutShape& shape, TLvglFormat& format);

// The four greys as a palette shows them, dark to bright (000000 535353 A6A6A6 F9F9F9, or
// the panel's own).
using TPaletteGreys = std::array<TColor, 4>;
TPaletteGreys DefaultPaletteGreys();

// An indexed container's palette in code order: entry v is the grey whose code is v, so
// the library shows each pixel as its grey. Where greys share a value (one bit a pixel),
// black or white takes its entry before a middle grey; an entry no grey has gets the grey
// at its place on the scale (entry 0 black, the last white).
std::vector<TColor> PaletteInCodeOrder(const std::uint8_t codes[4], int entries,
                                       const TPaletteGreys& greys);

struct TLvglImage {
  TLvglVersion version = TLvglVersion::k9;
  TLvglFormat format = TLvglFormat::kI2;
  TPaletteGreys greys = DefaultPaletteGreys();  // the I formats' palette
};

// Whether the layout's bytes can be the image's rows: kInvalidArgument with the reason
// when the bits a pixel are not the format's, the pixels are not msb-first in rows that
// start on a new byte, v8's rows carry extra bytes, or a side (v8: 2047, v9: 65535) or
// v9's stride is more than the header holds.
TStatus CheckLvglImage(const TLvglImage& image, const TLayout& layout, const TLayoutShape& shape);

// The .bin file: the header (v8: 4 bytes, v9: 12), the palette as B, G, R, A, the rows.
// Fails as CheckLvglImage; kInvalidArgument when bytes are not the shape's size,
// kOutOfResources without memory.
TStatus MakeLvglBin(const TLvglImage& image, const std::vector<std::uint8_t>& bytes,
                    const TLayout& layout, const TLayoutShape& shape,
                    std::vector<std::uint8_t>& file);

// The C file: NAME_map[] with the palette and the rows, and the descriptor NAME
// (lv_img_dsc_t for v8, lv_image_dsc_t for v9) that points at it. name must pass
// CheckArrayName. Fails as MakeLvglBin.
TStatus MakeLvglC(const TLvglImage& image, const std::vector<std::uint8_t>& bytes,
                  const TLayout& layout, const TLayoutShape& shape, const std::string& name,
                  const std::string& sourceName, std::string& text);

// The XBM text: NAME_width, NAME_height and NAME_bits[], one bit a pixel, the first pixel
// of a byte in its lowest bit, rows starting on a new byte, 1 drawn. kInvalidArgument
// for another layout or bytes that are not the shape's size. name must pass CheckArrayName.
TStatus MakeXbm(const std::vector<std::uint8_t>& bytes, const TLayout& layout,
                const TLayoutShape& shape, const std::string& name, std::string& text);

// Whether an attribute for the C header names PROGMEM outside its quotes: the header then
// defines it as nothing where no one else does, so that it builds on a host too.
bool NamesProgmem(const std::string& attribute);

}  // namespace pz
