// The presets, each as its library's own source and documents lay out the bytes
// (docs/layouts.md gives the table with what each grey's value is).
#include "core/presets.h"

namespace pz {

namespace {

// The RAM presets of Waveshare's drivers: which plane each driver sends first follows its
// waveform table, so it differs from driver to driver, not by controller.
TPreset WaveshareRam(const char* name, const char* driver, bool highFirst, bool inverted) {
  // plane-order follows highFirst: true sends the high bit of every code first, false the low bit.
  // For grey 2, binary 10, the first plane then holds a 1 under high-low and a 0 under low-high.
  std::vector<TPresetSetting> settings{
      {"to", "c"}, {"pack", "planes"}, {"plane-order", highFirst ? "high-low" : "low-high"}};
  // Entry i of codes is the code written for grey i, with 0 black and 3 white. Reversed, grey g
  // becomes 3 - g, which flips both bits, so each plane comes out as its complement. The usage
  // text for inverted names the low plane first whatever highFirst says, so the two flags must not
  // both be true; the calls in the table keep to this.
  if (inverted) settings.push_back({"codes", "3,2,1,0"});
  return {name, "Waveshare e-Paper (c/lib/e-Paper)", driver,
          inverted ? "the first NAME_PLANE_SIZE bytes as the first RAM write (not L), the rest "
                     "as the second (not H)"
          : highFirst
              ? "the first NAME_PLANE_SIZE bytes as the first RAM write (H), the rest as the "
                "second (L)"
              : "the first NAME_PLANE_SIZE bytes as the first RAM write (L), the rest as the "
                "second (H)",
          settings};
}

// LVGL's images in C with their descriptor; the I formats' palette in code order.
TPreset Lvgl(const char* name, bool v8, const char* format, const char* colorFormat,
             const char* pack, const char* codes) {
  // v8 has to steer the target here and the library name and usage call below together, since the
  // two major versions differ in both descriptor and function name.
  std::vector<TPresetSetting> settings{
      {"to", v8 ? "lvgl8-c" : "lvgl9-c"}, {"pack", pack}, {"color-format", colorFormat}};
  // Null stands for no codes option. It has to be left out rather than stored, because WithOptions
  // reads the first character of each value.
  if (codes != nullptr) settings.push_back({"codes", codes});
  return {name, v8 ? "LVGL 8.3, 8.4" : "LVGL 9.5", format,
          v8 ? "lv_img_set_src(img, &NAME);" : "lv_image_set_src(img, &NAME);", settings};
}

// Spells each preset's settings as command-line text, so the text shown cannot drift from the
// settings applied. The framebuf-gs2 entry gives "--to micropython --pack 2bpp --pixel-order
// lsb-first".
std::vector<TPreset> WithOptions(std::vector<TPreset> presets) {
  // The text is appended to, so options must start empty, as the table leaves it. The space goes
  // in only once something is there, which avoids a leading one, and a setting with an empty value
  // becomes a bare "--option".
  for (TPreset& preset : presets)
    for (const TPresetSetting& setting : preset.settings)
      preset.options += std::string(preset.options.empty() ? "" : " ") + "--" + setting.option +
                        (*setting.value ? std::string(" ") + setting.value : "");
  return presets;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so references and
// pointers into it, such as those from FindPreset, stay valid.
const std::vector<TPreset>& Presets() {
  // Names must be unique, as FindPreset stops at the first match. The codes at 1 bit a pixel split
  // the greys in the middle: "0,0,1,1" makes the two lighter ones 1, "1,1,0,0" the two darker.
  // Inkplate's "0,5,10,15" give levels 0, 2, 5 and 7 after its shift by one. A stride-align of 2
  // matters at odd byte counts: 10 pixels at 2 bits need 3 bytes, which drawImage_4G's formula
  // rounds to 4.
  static const std::vector<TPreset> presets = WithOptions({
      {"framebuf-gs2",
       "MicroPython framebuf",
       "GS2_HMSB (lsb-first despite its name)",
       "fb = framebuf.FrameBuffer(bytearray(DATA), WIDTH, HEIGHT, framebuf.GS2_HMSB)",
       {{"to", "micropython"}, {"pack", "2bpp"}, {"pixel-order", "lsb-first"}}},
      {"framebuf-mono-hlsb",
       "MicroPython framebuf",
       "MONO_HLSB (msb-first), 1 white",
       "fb = framebuf.FrameBuffer(bytearray(DATA), WIDTH, HEIGHT, framebuf.MONO_HLSB)",
       {{"to", "micropython"}, {"pack", "1bpp"}, {"codes", "0,0,1,1"}}},
      {"framebuf-mono-hmsb",
       "MicroPython framebuf",
       "MONO_HMSB (lsb-first), 1 white",
       "fb = framebuf.FrameBuffer(bytearray(DATA), WIDTH, HEIGHT, framebuf.MONO_HMSB)",
       {{"to", "micropython"},
        {"pack", "1bpp"},
        {"pixel-order", "lsb-first"},
        {"codes", "0,0,1,1"}}},
      {"framebuf-mono-vlsb",
       "MicroPython framebuf",
       "MONO_VLSB (pages of 8 rows, bit 0 at the top), 1 white",
       "fb = framebuf.FrameBuffer(bytearray(DATA), WIDTH, HEIGHT, framebuf.MONO_VLSB)",
       {{"to", "micropython"},
        {"pack", "1bpp"},
        {"scan", "pages"},
        {"pixel-order", "lsb-first"},
        {"codes", "0,0,1,1"}}},
      {"waveshare-pico-4gray",
       "Waveshare Pico e-Paper drivers (4.2\", 3.7\", 2.7\", 2.7\" V2), MicroPython",
       "their 4-grey frame: GS2_HMSB, black 0, dark grey 2, light grey 1, white 3",
       "fb = framebuf.FrameBuffer(bytearray(DATA), WIDTH, HEIGHT, framebuf.GS2_HMSB)",
       {{"to", "micropython"},
        {"pack", "2bpp"},
        {"pixel-order", "lsb-first"},
        {"codes", "0,2,1,3"}}},
      Lvgl("lvgl8-i2", true,
           "LV_IMG_CF_INDEXED_2BIT: the palette in code order, then 2 bits a pixel, msb-first",
           "i2", "2bpp", nullptr),
      Lvgl("lvgl8-i1", true,
           "LV_IMG_CF_INDEXED_1BIT: the palette (black, white), then 1 bit a pixel, msb-first, "
           "1 white",
           "i1", "1bpp", "0,0,1,1"),
      Lvgl("lvgl8-a2", true,
           "LV_IMG_CF_ALPHA_2BIT: opacity 0, 85, 170, 255 in the image's recolour, black ink 3",
           "a2", "2bpp", "3,2,1,0"),
      Lvgl("lvgl9-i2", false,
           "LV_COLOR_FORMAT_I2: the palette in code order, then 2 bits a pixel, msb-first", "i2",
           "2bpp", nullptr),
      Lvgl("lvgl9-i1", false,
           "LV_COLOR_FORMAT_I1: the palette (black, white), then 1 bit a pixel, msb-first, "
           "1 white",
           "i1", "1bpp", "0,0,1,1"),
      Lvgl("lvgl9-a2", false,
           "LV_COLOR_FORMAT_A2: opacity 0, 85, 170, 255 in the image's recolour, black ink 3", "a2",
           "2bpp", "3,2,1,0"),
      Lvgl("lvgl9-l8", false, "LV_COLOR_FORMAT_L8: a byte a pixel, 0 black .. 255 white", "l8",
           "8bpp", nullptr),
      {"gxepd2-4g-pixmap",
       "GxEPD2_4G 1.0.9 (Arduino)",
       "drawGreyPixmap(pixmap, 2, ...): rows of (w + 3) / 4 bytes",
       "display.drawGreyPixmap(NAME, 2, x, y, NAME_WIDTH, NAME_HEIGHT);",
       {{"to", "c"}, {"pack", "2bpp"}}},
      {"gxepd2-4g-image",
       "GxEPD2_4G 1.0.9 (Arduino)",
       "writeImage_4G / drawImage_4G(bitmap, 2, ...): rows of 2 * ((w + 7) / 8) bytes",
       "display.drawImage_4G(NAME, 2, x, y, NAME_WIDTH, NAME_HEIGHT);",
       {{"to", "c"}, {"pack", "2bpp"}, {"stride-align", "2"}}},
      {"gxepd2-4g-ram",
       "GxEPD2_4G 1.0.9 (Arduino), its 15 4-grey drivers",
       "the two planes as the drivers send them: the first RAM (0x10 UC81xx, 0x26 SSD16xx) "
       "H, the second (0x13 / 0x24) L",
       "the first NAME_PLANE_SIZE bytes to the first RAM, the rest to the second",
       {{"to", "c"}, {"pack", "planes"}, {"plane-order", "high-low"}}},
      {"gxepd2-bw",
       "GxEPD2 1.6.9 (Arduino)",
       "writeImage: 1 bit a pixel, msb-first, 1 white",
       "display.writeImage(NAME, x, y, NAME_WIDTH, NAME_HEIGHT);",
       {{"to", "c"}, {"pack", "1bpp"}, {"codes", "0,0,1,1"}}},
      {"waveshare-4gray",
       "Waveshare e-Paper (Raspberry Pi / Jetson C and Python)",
       "the picture for the 4-grey display functions: rows of ceil(w / 4) bytes, 0 black .. 3 "
       "white",
       "the driver's 4-grey display function, given NAME",
       {{"to", "c"}, {"pack", "2bpp"}}},
      WaveshareRam("waveshare-epd2in7-ram", "EPD_2in7", true, false),
      WaveshareRam("waveshare-epd4in2-ram", "EPD_4in2", true, false),
      WaveshareRam("waveshare-epd3in7-ram", "EPD_3in7", false, false),
      WaveshareRam("waveshare-epd4in2v2-ram", "EPD_4in2_V2", false, false),
      WaveshareRam("waveshare-epd5in83v2-ram", "EPD_5in83_V2", false, false),
      WaveshareRam("waveshare-epd2in7v2-ram", "EPD_2in7_V2", false, true),
      WaveshareRam("waveshare-epd2in9v2-ram", "EPD_2in9_V2", false, true),
      WaveshareRam("waveshare-epd4in26-ram", "EPD_4in26", false, true),
      WaveshareRam("waveshare-epd7in5v2-ram", "EPD_7in5_V2", false, true),
      WaveshareRam("waveshare-epd13in3k-ram", "EPD_13in3k", false, true),
      {"adafruit-gfx-bitmap",
       "Adafruit GFX 1.12",
       "drawBitmap: 1 bit a pixel, msb-first, a set bit drawn in the colour given (1 ink)",
       "display.drawBitmap(x, y, NAME, NAME_WIDTH, NAME_HEIGHT, EPD_BLACK);",
       {{"to", "c"}, {"pack", "1bpp"}, {"codes", "1,1,0,0"}}},
      {"xbm",
       "u8g2 2.36 drawXBM, Adafruit GFX 1.12 drawXBitmap",
       "XBM text: NAME_width, NAME_height, NAME_bits[], 1 bit a pixel, lsb-first, 1 ink",
       "u8g2.drawXBM(x, y, NAME_width, NAME_height, NAME_bits);",
       {{"to", "xbm"}, {"pack", "1bpp"}, {"pixel-order", "lsb-first"}, {"codes", "1,1,0,0"}}},
      {"circuitpython-bitmap4",
       "CircuitPython displayio",
       "Bitmap(w, h, 4), msb-first rows of whole bytes, with Palette(4) of 0x000000, 0x555555, "
       "0xAAAAAA, 0xFFFFFF",
       "bitmaptools.readinto(bitmap, file, bits_per_pixel=2, element_size=1, "
       "reverse_pixels_in_element=True)",
       {{"to", "bin"}, {"pack", "2bpp"}}},
      {"inkplate-3bit",
       "Inkplate (3-bit mode)",
       "drawBitmap3Bit: 4 bits a pixel, the first in the high nibble, nibble >> 1 the level "
       "0 (black) .. 7 (white)",
       "display.drawBitmap3Bit(x, y, NAME, NAME_WIDTH, NAME_HEIGHT);",
       {{"to", "c"}, {"pack", "4bpp"}, {"codes", "0,5,10,15"}}},
      {"m5epd-4bpp",
       "M5EPD",
       "pushImage at 4 bits a pixel: the first in the high nibble, 15 black .. 0 white",
       "canvas.pushImage(x, y, NAME_WIDTH, NAME_HEIGHT, NAME);",
       {{"to", "c"}, {"pack", "4bpp"}, {"codes", "15,10,5,0"}}},
      {"png2",
       "any PNG reader; e-paper firmwares that read 2-bit PNGs",
       "grey PNG of 2 bits a pixel: values 0..3 read as 0, 85, 170, 255",
       "the file itself",
       {{"to", "png"}}},
      {"png2-palette",
       "e-paper firmwares that read indexed PNGs; LVGL's LVGLImage.py keeps a 4-entry palette",
       "indexed PNG of 2 bits a pixel, 4 entries in code order: entry i is grey i",
       "the file itself",
       {{"to", "png-palette"}}},
  });
  return presets;
}

// The match is exact, case included, and compares characters, not pointers. The result points into
// the shared table, so the caller must not free it.
const TPreset* FindPreset(std::string_view name) {
  // Bound by reference on purpose: the address of a copy would dangle after the return.
  for (const TPreset& preset : Presets())
    if (name == preset.name) return &preset;
  return nullptr;
}

// Works from the layout alone, so it also serves layouts set without a preset. An empty string,
// not null, means no framebuf constant fits. The codes given to the greys play no part.
const char* FramebufFormatOf(const TLayout& layout) {
  // FrameBuffer, as the presets call it, gets only a width and a height and takes rows from the
  // top left, each padded to a whole byte. Any other arrangement would be read skewed or turned,
  // even with a matching pack.
  if (layout.scan == TScan::kColumns || layout.origin != TOrigin::kTopLeft ||
      layout.rowPadding != TRowPadding::kByte || layout.strideAlign != 1)
    return "";
  const bool lsb = layout.pixelOrder == TPixelOrder::kLsbFirst;
  // Pages have to be settled before the switch, which looks only at pack and bit order and would
  // call a paged 1-bit layout MONO_HMSB, a format of horizontal rows.
  if (layout.scan == TScan::kPages) return layout.pack == TPack::k1bpp && lsb ? "MONO_VLSB" : "";
  switch (layout.pack) {
    // The constants' suffixes do not tell the bit order: GS2_HMSB has the first pixel in the low
    // bits, GS4_HMSB in the high ones. Pixels 0, 1, 2, 3 make the byte 0xE4 here; msb-first they
    // would make 0x1B, which no constant describes.
    case TPack::k2bpp:
      return lsb ? "GS2_HMSB" : "";
    // Both orders exist at 1 bit: a lone first pixel set is 0x01 in MONO_HMSB and 0x80 in
    // MONO_HLSB.
    case TPack::k1bpp:
      return lsb ? "MONO_HMSB" : "MONO_HLSB";
    // Pixels 1 and 2 must make 0x12, the first in the high nibble.
    case TPack::k4bpp:
      return lsb ? "" : "GS4_HMSB";
    // With one pixel to a byte there is no order within it, so lsb is not asked.
    case TPack::k8bpp:
      return "GS8";
    // A pack added later also ends here, and gets no constant until it has its own case.
    default:
      return "";
  }
}

}  // namespace pz
