#include "pictures/own_reader.h"

#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/format.h"
#include "pictures/png_codec.h"
#include "pictures/signatures.h"
#include "platform/errors.h"

namespace pictures {

TPicture NewPicture(std::int32_t width, std::int32_t height, pz::TPixelFormat format) {
  TPicture picture;
  if (width <= 0 || height <= 0 || std::int64_t{width} * height > pz::kMaxPixels) return picture;
  // Rows of whole 32-bit words, as Qt lays out its images and wants those it is handed;
  // the bytes that round a row up are 0, as writers of BMP files copy them out.
  const std::size_t used = pz::RowBytes(format, static_cast<std::size_t>(width));
  const std::size_t stride = (used + 3) / 4 * 4;
  void* block = pz::AllocateLarge(stride * static_cast<std::size_t>(height));
  if (block == nullptr) return picture;
  auto* rows = static_cast<std::uint8_t*>(block);
  if (stride != used)
    for (std::int32_t y = 0; y < height; ++y)
      std::memset(rows + static_cast<std::size_t>(y) * stride + used, 0, stride - used);
  picture.pixels = std::shared_ptr<const void>(
      block, [](const void* p) { pz::FreeLarge(const_cast<void*>(p)); });
  picture.view = {rows, width, height, static_cast<std::ptrdiff_t>(stride), format};
  return picture;
}

namespace {

// Qt's PGM and PPM reader refuses longer sides.
constexpr std::int64_t kPnmSideLimit = 32767;

std::uint8_t* Row(const TPicture& picture, std::int32_t y) {
  return const_cast<std::uint8_t*>(picture.view.pixels) + y * picture.view.stride;
}

// PNG

std::uint32_t BigEndian32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// True when the chunks run whole to an IEND that ends the file, with no critical chunk
// but the four every reader knows and no EXIF (Qt may turn the picture as it says).
// libpng checks what is in them.
bool PngChunksReadable(const std::uint8_t* bytes, std::size_t size) {
  std::size_t at = sizeof kPngSignature;
  for (;;) {
    if (size - at < 12) return false;
    const std::uint32_t length = BigEndian32(bytes + at);
    if (length > 0x7FFF'FFFF || size - at - 12 < length) return false;
    const std::uint8_t* type = bytes + at + 4;
    at += 12 + std::size_t{length};
    const auto is = [type](const char* name) { return std::memcmp(type, name, 4) == 0; };
    if (is("IEND")) return at == size;
    bool exif = true;
    for (int i = 0; i < 4; ++i) exif = exif && (type[i] | 0x20) == "exif"[i];
    if (exif) return false;
    const bool critical = (type[0] & 0x20) == 0;
    if (critical && !is("IHDR") && !is("PLTE") && !is("IDAT")) return false;
  }
}

// How libpng's rows become the picture's pixels.
struct TPngLayout {
  std::int32_t width = 0;
  std::int32_t height = 0;
  pz::TPixelFormat format = pz::TPixelFormat::kBgra32;
  int passes = 1;
  // Palettes, and greys of fewer than 8 bits, which Qt holds as palettes: read one
  // index a pixel, then looked up.
  bool indexed = false;
  int colourCount = 0;
  std::uint8_t colours[256][4] = {};  // blue, green, red, alpha
  // 16 bits a sample (big-endian, as libpng gives them): 1 a pixel for grey, else blue,
  // green, red and alpha; narrowed to the picture's bytes by pz::Narrow16.
  bool wide = false;
  int wideSamples = 0;
  // A grey or RGB picture's tRNS: pixels of this stored blue, green and red (grey: all
  // three) are transparent. Their colour stays as stored, the one the census counts.
  bool keyed = false;
  std::uint16_t key[3] = {};
};

// The layout of a PNG of this header, the transforms that make it and the bytes of a row
// they give; false for a kind this does not read. Qt 6 keeps gAMA, sRGB and iCCP as the
// image's colour space and leaves the pixels as stored; so does this.
bool LayoutOf(const TPngHeader& header, TUse use, TPngLayout& layout, TPngTransforms& transforms,
              std::size_t& rowBytes) {
  const std::uint32_t width = header.width;
  const std::uint32_t height = header.height;
  const int depth = header.depth;
  const TPngColour type = header.colour;
  if (width == 0 || height == 0 || width > kQtPngSideLimit || height > kQtPngSideLimit ||
      std::int64_t{width} * height > pz::kMaxPixels || depth > 16)
    return false;
  layout.width = static_cast<std::int32_t>(width);
  layout.height = static_cast<std::int32_t>(height);
  layout.wide = depth == 16;
  if (header.transparency && (type == TPngColour::kGrey || type == TPngColour::kRgb)) {
    if (!header.keyed) return false;
    layout.keyed = true;
    const bool grey = type == TPngColour::kGrey;
    layout.key[0] = grey ? header.keyGrey : header.keyBlue;
    layout.key[1] = grey ? header.keyGrey : header.keyGreen;
    layout.key[2] = grey ? header.keyGrey : header.keyRed;
  }
  switch (type) {
    case TPngColour::kGrey:
      if (layout.wide) {
        // As Qt's Grayscale16 comes out of ToPicture: grey bytes to be reduced, else colours.
        layout.wideSamples = 1;
        if (use == TUse::kReduce && !layout.keyed) layout.format = pz::TPixelFormat::kGrey8;
        break;
      }
      if (depth == 8 && !layout.keyed) {
        layout.format = pz::TPixelFormat::kGrey8;
        break;
      }
      // Qt's palette of the greys is no ramp 0, 1, 2...: ToPicture never takes it for grey.
      // A transparent grey (tRNS) is a colour of the palette with alpha 0.
      layout.indexed = true;
      layout.colourCount = 1 << depth;
      for (int i = 0; i < layout.colourCount; ++i) {
        const auto grey = static_cast<std::uint8_t>(i * 255 / (layout.colourCount - 1));
        std::uint8_t* colour = layout.colours[i];
        colour[0] = colour[1] = colour[2] = grey;
        colour[3] = layout.keyed && layout.key[0] == i ? 0 : 0xFF;
      }
      break;
    case TPngColour::kPalette: {
      const int count = header.paletteCount;
      if (count < 1 || count > 256) return false;
      const int alphaCount = header.transparency ? header.alphaCount : 0;
      if (alphaCount < 0 || alphaCount > count) return false;
      layout.indexed = true;
      layout.colourCount = count;
      // Grey for ToPicture as Qt judges it: Qt holds palettes of 2, 4 and 8 bits as
      // Indexed8, grey when its colours are exactly the ramp 0, 1, 2..., and 1-bit ones
      // as Mono, never grey; any alpha below 255 is transparency.
      bool ramp = use == TUse::kReduce && depth > 1;
      for (int i = 0; i < count; ++i) {
        const TPngRgb& entry = header.palette[i];
        const std::uint8_t alpha = i < alphaCount ? header.alphas[i] : 0xFF;
        std::uint8_t* colour = layout.colours[i];
        colour[0] = entry.blue;
        colour[1] = entry.green;
        colour[2] = entry.red;
        colour[3] = alpha;
        ramp = ramp && entry.red == i && entry.green == i && entry.blue == i && alpha == 0xFF;
      }
      // Qt makes the greys Grayscale8 through the picture's colour space, whose primaries
      // (from an ICC profile) may move them.
      if (ramp && header.colourSpace) return false;
      if (ramp) layout.format = pz::TPixelFormat::kGrey8;  // each index its own grey
      break;
    }
    case TPngColour::kRgb:
      transforms.bgr = true;
      transforms.filler = true;
      transforms.fillerValue = layout.wide ? 0xFFFF : 0xFF;
      layout.wideSamples = 4;
      break;
    case TPngColour::kRgbAlpha:
      transforms.bgr = true;
      layout.wideSamples = 4;
      break;
    case TPngColour::kGreyAlpha:
      transforms.greyToRgb = true;  // blue, green, red the same
      layout.wideSamples = 4;
      break;
    default:
      return false;
  }
  transforms.packing = layout.indexed && depth < 8;
  rowBytes = std::size_t{width} * (layout.wide ? 2u * static_cast<std::size_t>(layout.wideSamples)
                                   : layout.indexed
                                       ? 1u
                                       : static_cast<std::size_t>(pz::PixelBytes(layout.format)));
  return true;
}

// The bytes of a row of 16-bit samples libpng read (TPngLayout::wide) in the picture's
// format, each sample narrowed; the tRNS key compared before that, at 16 bits.
void NarrowRow(const TPngLayout& layout, const std::uint8_t* wide, std::uint8_t* out) {
  const auto sample = [wide](std::size_t i) {
    return static_cast<std::uint16_t>(wide[2 * i] << 8 | wide[2 * i + 1]);
  };
  const auto width = static_cast<std::size_t>(layout.width);
  for (std::size_t x = 0; x < width; ++x) {
    if (layout.wideSamples == 1) {
      const std::uint16_t v = sample(x);
      if (layout.format == pz::TPixelFormat::kGrey8) {
        out[x] = pz::Narrow16(v);
        continue;
      }
      out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = pz::Narrow16(v);
      out[4 * x + 3] = layout.keyed && v == layout.key[0] ? 0 : 0xFF;
      continue;
    }
    bool transparent = layout.keyed;
    for (std::size_t c = 0; c < 4; ++c) {
      const std::uint16_t v = sample(4 * x + c);
      if (c < 3) transparent = transparent && v == layout.key[c];
      out[4 * x + c] = pz::Narrow16(v);
    }
    if (transparent) out[4 * x + 3] = 0;
  }
}

// Alpha 0 for the pixels of an RGB row of bytes (blue, green, red, alpha) whose colour is
// the tRNS key.
void KeyRow(const TPngLayout& layout, std::uint8_t* bgra) {
  for (std::size_t x = 0; x < static_cast<std::size_t>(layout.width); ++x, bgra += 4)
    if (bgra[0] == layout.key[0] && bgra[1] == layout.key[1] && bgra[2] == layout.key[2])
      bgra[3] = 0;
}

// Reads the rows into picture, then the chunks after them to the end (their checksums
// too). 16-bit rows go through wide (one row of them, or all rows of an interlaced
// picture, whose passes fill each row in turn).
bool ReadPngRows(TPngDecoder& decoder, const TPngLayout& layout, const TPicture& picture,
                 std::uint8_t* wide, std::size_t wideRowBytes) {
  const auto wideRow = [&](std::int32_t y) {
    return wide + (layout.passes > 1 ? static_cast<std::size_t>(y) * wideRowBytes : 0);
  };
  const bool read = decoder.ReadRows(
      [&](int, std::int32_t y) { return layout.wide ? wideRow(y) : Row(picture, y); },
      [&](int, std::int32_t y) {
        if (layout.wide && layout.passes == 1) NarrowRow(layout, wideRow(y), Row(picture, y));
        return true;
      });
  if (!read || !decoder.ReadEnd()) return false;
  if (layout.wide && layout.passes > 1)
    for (std::int32_t y = 0; y < layout.height; ++y) NarrowRow(layout, wideRow(y), Row(picture, y));
  if (layout.keyed && !layout.wide && !layout.indexed)
    for (std::int32_t y = 0; y < layout.height; ++y) KeyRow(layout, Row(picture, y));
  return true;
}

// Turns the indexes at the start of each row into colours, from the right so that no
// index is overwritten before it is read. False for an index beyond the palette, whose
// colour libpng and Qt may tell differently.
bool LookUpColours(const TPngLayout& layout, const TPicture& picture) {
  const bool grey = layout.format == pz::TPixelFormat::kGrey8;
  for (std::int32_t y = 0; y < layout.height; ++y) {
    std::uint8_t* row = Row(picture, y);
    for (auto x = static_cast<std::size_t>(layout.width); x-- > 0;) {
      const std::uint8_t index = row[x];
      if (index >= layout.colourCount) return false;
      if (!grey) std::memcpy(row + 4 * x, layout.colours[index], 4);
    }
  }
  return true;
}

// A PNG in memory, up to its header; any complaint leaves it to Qt.
class TPngReader {
 public:
  TPngReader(const std::uint8_t* bytes, std::size_t size)
      : bytes_(bytes), size_(size), decoder_(bytes, size, {kQtPngSideLimit, pz::kMaxPixels}) {}

  // False for a file in doubt.
  bool Open(TUse use, TPngLayout& layout) {
    if (!PngChunksReadable(bytes_, size_)) return false;
    TPngHeader header;
    TPngTransforms transforms;
    std::size_t rowBytes = 0;
    std::size_t rowBytesRead = 0;
    return decoder_.Open(header) == TPngOpen::kRead &&
           LayoutOf(header, use, layout, transforms, rowBytes) &&
           decoder_.Start(transforms, rowBytesRead, layout.passes) && rowBytesRead == rowBytes &&
           !decoder_.Complained();
  }
  TPngDecoder& Decoder() { return decoder_; }
  bool Complained() const { return decoder_.Complained(); }

 private:
  const std::uint8_t* bytes_;
  std::size_t size_;
  TPngDecoder decoder_;
};

bool ReadPng(const std::uint8_t* bytes, std::size_t size, TUse use, TPicture& out) {
  TPngReader reader(bytes, size);
  TPngLayout layout;
  if (!reader.Open(use, layout)) return false;
  TPicture picture = NewPicture(layout.width, layout.height, layout.format);
  if (picture.Null()) throw platform::Error(pz::TCode::kOutOfResources);
  picture.moreThan8Bits = layout.wide;
  // 16-bit rows: one, or all of them for the passes of an interlaced picture.
  const std::size_t wideRowBytes =
      layout.wide ? 2 * static_cast<std::size_t>(layout.wideSamples * layout.width) : 0;
  const std::size_t wideRows = layout.passes > 1 ? static_cast<std::size_t>(layout.height) : 1;
  const std::unique_ptr<void, void (*)(void*)> wide(
      layout.wide ? pz::AllocateLarge(wideRowBytes * wideRows) : nullptr, pz::FreeLarge);
  if (layout.wide && wide == nullptr) throw platform::Error(pz::TCode::kOutOfResources);
  if (!ReadPngRows(reader.Decoder(), layout, picture, static_cast<std::uint8_t*>(wide.get()),
                   wideRowBytes) ||
      reader.Complained())
    return false;
  if (layout.indexed && !LookUpColours(layout, picture)) return false;
  out = std::move(picture);
  return true;
}

// Pictures of at most four colours, one row at a time

// The census of a picture of at most four colours, taken as its rows come, each pixel
// given the index of its colour there.
class TFewColourCensus {
 public:
  // Indexes for width pixels of blue, green, red and alpha bytes; false for a fifth colour.
  bool Take(const std::uint8_t* bgra, std::size_t width, std::uint8_t* indexes) {
    // Colours already met, without a branch a pixel: noise changes colour at random.
    std::uint32_t found = 1;
    for (std::size_t x = 0; x < width; ++x)
      indexes[x] = static_cast<std::uint8_t>(pz::IndexAmongFour(Key(bgra + 4 * x), keys_, found));
    return found != 0 || TakeNew(width, indexes, [bgra](std::size_t x) { return bgra + 4 * x; });
  }

  // The same for width grey bytes, a byte to a byte.
  bool TakeGreys(const std::uint8_t* greys, std::size_t width, std::uint8_t* indexes) {
    if (!colours_.empty()) {
      // The greys met; places not taken yet repeat the first, and the first match counts.
      std::uint8_t g[4];
      for (std::size_t k = 0; k < 4; ++k)
        g[k] = static_cast<std::uint8_t>(colours_[k < colours_.size() ? k : 0] & 0xFF);
      std::uint8_t found = 1;
      for (std::size_t x = 0; x < width; ++x) indexes[x] = pz::IndexAmongFour(greys[x], g, found);
      if (found != 0) return true;
    }
    return TakeNew(width, indexes, [greys](std::size_t x) { return kGreyPixels[greys[x]].data(); });
  }
  const pz::TColorList& Colours() const { return colours_; }

 private:
  // The blue, green, red and alpha bytes of each grey.
  static constexpr auto kGreyPixels = [] {
    std::array<std::array<std::uint8_t, 4>, 256> pixels{};
    for (std::size_t g = 0; g < 256; ++g)
      pixels[g] = {std::uint8_t(g), std::uint8_t(g), std::uint8_t(g), 0xFF};
    return pixels;
  }();

  // A row with a colour not met before, whose pixel x's blue, green, red and alpha bytes
  // pixelAt(x) points at: in order, as the census counts them.
  template <class PixelAt>
  bool TakeNew(std::size_t width, std::uint8_t* indexes, PixelAt pixelAt) {
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint8_t* pixel = pixelAt(x);
      const std::uint32_t key = Key(pixel);
      std::size_t k = 0;
      while (k < colours_.size() && keys_[k] != key) ++k;
      if (k == colours_.size()) {
        if (k == 4) return false;
        keys_[k] = key;
        colours_.push_back(static_cast<pz::TColor>(std::uint32_t{pixel[2]} |
                                                   std::uint32_t{pixel[1]} << 8 |
                                                   std::uint32_t{pixel[0]} << 16));
      }
      indexes[x] = static_cast<std::uint8_t>(k);
    }
    return true;
  }

  // A pixel's blue, green and red as one number (alpha masked off); no pixel's is ~0, the
  // keys not yet met.
  static std::uint32_t Key(const std::uint8_t* pixel) {
    constexpr std::uint32_t kColour =
        std::endian::native == std::endian::little ? 0x00FF'FFFF : 0xFFFF'FF00;
    std::uint32_t key = 0;
    std::memcpy(&key, pixel, 4);
    return key & kColour;
  }

  std::uint32_t keys_[4] = {~0u, ~0u, ~0u, ~0u};
  pz::TColorList colours_;
};

// The rows of a picture read one at a time, their colours where they hold indexes, and the
// indexes of their colours in the census before they are packed four a byte.
struct TRowBuffers {
  explicit TRowBuffers(std::int32_t width) try
      : row(4 * static_cast<std::size_t>(width)),
        colours(row.size()),
        indexes(static_cast<std::size_t>(width)) {
  } catch (const std::bad_alloc&) {
    throw platform::Error(pz::TCode::kOutOfResources);
  }
  std::vector<std::uint8_t> row;
  std::vector<std::uint8_t> colours;
  std::vector<std::uint8_t> indexes;

  // Counts the row's pixels (grey bytes or colours) by census into row y of picture.
  bool Count(TFewColourCensus& census, const std::uint8_t* pixels, bool greys,
             const TPicture& picture, std::int32_t y) {
    const std::size_t width = indexes.size();
    if (!(greys ? census.TakeGreys(pixels, width, indexes.data())
                : census.Take(pixels, width, indexes.data())))
      return false;
    pz::PackIndex2(indexes.data(), width, Row(picture, y));
    return true;
  }
};

// Colours (blue, green, red, alpha) for width indexes; false for an index beyond the palette.
bool ColoursOfIndexes(const TPngLayout& layout, const std::uint8_t* indexes, std::uint8_t* bgra) {
  for (std::size_t x = 0; x < static_cast<std::size_t>(layout.width); ++x) {
    if (indexes[x] >= layout.colourCount) return false;
    std::memcpy(bgra + 4 * x, layout.colours[indexes[x]], 4);
  }
  return true;
}

// Reads the rows of a PNG that is not interlaced one at a time into buffers, each counted
// by census into its row of picture, then the chunks after them to the end. False where
// ReadPngRows and LookUpColours are, and for a fifth colour.
bool ReadPngRowsCounted(TPngDecoder& decoder, const TPngLayout& layout, TRowBuffers& buffers,
                        TFewColourCensus& census, const TPicture& picture) {
  const bool greys = layout.format == pz::TPixelFormat::kGrey8 && !layout.indexed;
  const bool read =
      decoder.ReadRows([&](int, std::int32_t) { return buffers.row.data(); },
                       [&](int, std::int32_t y) {
                         const std::uint8_t* pixels = buffers.row.data();
                         if (layout.indexed) {
                           if (!ColoursOfIndexes(layout, pixels, buffers.colours.data()))
                             return false;
                           pixels = buffers.colours.data();
                         }
                         return buffers.Count(census, pixels, greys, picture, y);
                       });
  return read && decoder.ReadEnd();
}

bool ReadFewColoursPng(const std::uint8_t* bytes, std::size_t size, TFewColours& out) {
  TPngReader reader(bytes, size);
  TPngLayout layout;
  // 16-bit pictures are read whole, with the warning that goes with them.
  if (!reader.Open(TUse::kColours, layout) || layout.passes != 1 || layout.wide) return false;
  TPicture picture = NewPicture(layout.width, layout.height, pz::TPixelFormat::kIndex2);
  if (picture.Null()) throw platform::Error(pz::TCode::kOutOfResources);
  TRowBuffers buffers(layout.width);
  TFewColourCensus census;
  if (!ReadPngRowsCounted(reader.Decoder(), layout, buffers, census, picture) ||
      reader.Complained())
    return false;
  out = {std::move(picture), census.Colours()};
  return true;
}

// PGM and PPM

// Reads a header number as Qt's reader takes it: after white space and comments ('#' to
// the end of the line), digits, then one character that ends the number and is skipped.
// False where Qt might read otherwise: anything but white space after the digits
// (Qt reads on through a comment there), more digits than an int surely holds.
bool ReadPnmNumber(const std::uint8_t* bytes, std::size_t size, std::size_t& at,
                   std::int64_t& value) {
  for (;;) {
    if (at == size) return false;
    if (IsPnmSpace(bytes[at])) {
      ++at;
    } else if (bytes[at] == '#') {
      const void* end = std::memchr(bytes + at, '\n', size - at);
      if (end == nullptr) return false;
      at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - bytes) + 1;
    } else {
      break;
    }
  }
  value = 0;
  int digits = 0;
  for (; at < size && bytes[at] >= '0' && bytes[at] <= '9'; ++at) {
    if (++digits > 9) return false;
    value = value * 10 + (bytes[at] - '0');
  }
  if (digits == 0 || at == size || !IsPnmSpace(bytes[at])) return false;
  ++at;
  return true;
}

// A P5 or P6 header of 8 bits that Qt reads as this does, or of 16 (a maximum above 255,
// each sample scaled by pz::ScaleSample); at is then where the pixels start, which the
// file holds whole.
struct TPnmHeader {
  bool colour = false;
  bool wide = false;
  std::uint32_t maximum = 255;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::size_t at = 2;
  std::size_t rowBytes = 0;
};

bool ReadPnmHeader(const std::uint8_t* bytes, std::size_t size, TPnmHeader& header) {
  header.colour = bytes[1] == '6';
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t maximum = 0;
  if (!ReadPnmNumber(bytes, size, header.at, width) ||
      !ReadPnmNumber(bytes, size, header.at, height) ||
      !ReadPnmNumber(bytes, size, header.at, maximum))
    return false;
  if (maximum < 255 || maximum > 65535 || width < 1 || height < 1 || width > kPnmSideLimit ||
      height > kPnmSideLimit || width * height > pz::kMaxPixels)
    return false;
  header.width = static_cast<std::int32_t>(width);
  header.height = static_cast<std::int32_t>(height);
  header.wide = maximum > 255;
  header.maximum = static_cast<std::uint32_t>(maximum);
  header.rowBytes =
      static_cast<std::size_t>(width) * (header.colour ? 3u : 1u) * (header.wide ? 2u : 1u);
  return (size - header.at) / header.rowBytes >= static_cast<std::size_t>(height);
}

// A PPM row's red, green, blue as blue, green, red, alpha.
void BgraOfRgb(const std::uint8_t* in, std::size_t width, std::uint8_t* out) {
  for (std::size_t x = 0; x < width; ++x, in += 3, out += 4) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    out[3] = 0xFF;
  }
}

// A row of big-endian 16-bit samples, scaled; false for a sample above the maximum,
// which readers may take otherwise.
bool NarrowSamples(const std::uint8_t* in, std::size_t count, std::uint32_t maximum,
                   std::uint8_t* out) {
  std::uint32_t above = 0;
  for (std::size_t i = 0; i < count; ++i, in += 2) {
    const std::uint32_t v = std::uint32_t{in[0]} << 8 | in[1];
    above |= v > maximum;
    out[i] = pz::ScaleSample(v, maximum);
  }
  return above == 0;
}

// P5 and P6: Qt makes Grayscale8 and RGB32, which ToPicture keeps for either use.
bool ReadPnm(const std::uint8_t* bytes, std::size_t size, TPicture& out) {
  TPnmHeader header;
  if (!ReadPnmHeader(bytes, size, header)) return false;
  TPicture picture =
      NewPicture(header.width, header.height,
                 header.colour ? pz::TPixelFormat::kBgra32 : pz::TPixelFormat::kGrey8);
  if (picture.Null()) throw platform::Error(pz::TCode::kOutOfResources);
  picture.moreThan8Bits = header.wide;
  const auto width = static_cast<std::size_t>(header.width);
  std::vector<std::uint8_t> narrowed;
  try {
    if (header.wide) narrowed.resize(width * (header.colour ? 3 : 1));
  } catch (const std::bad_alloc&) {
    throw platform::Error(pz::TCode::kOutOfResources);
  }
  const std::uint8_t* in = bytes + header.at;
  for (std::int32_t y = 0; y < header.height; ++y, in += header.rowBytes) {
    const std::uint8_t* samples = in;
    if (header.wide) {
      if (!NarrowSamples(in, narrowed.size(), header.maximum, narrowed.data())) return false;
      samples = narrowed.data();
    }
    if (header.colour)
      BgraOfRgb(samples, width, Row(picture, y));
    else
      std::memcpy(Row(picture, y), samples, width);
  }
  out = std::move(picture);
  return true;
}

bool ReadFewColoursPnm(const std::uint8_t* bytes, std::size_t size, TFewColours& out) {
  TPnmHeader header;
  // 16-bit pictures are read whole, with the warning that goes with them.
  if (!ReadPnmHeader(bytes, size, header) || header.wide) return false;
  TPicture picture = NewPicture(header.width, header.height, pz::TPixelFormat::kIndex2);
  if (picture.Null()) throw platform::Error(pz::TCode::kOutOfResources);
  TRowBuffers buffers(header.width);
  TFewColourCensus census;
  const auto width = static_cast<std::size_t>(header.width);
  const std::uint8_t* in = bytes + header.at;
  for (std::int32_t y = 0; y < header.height; ++y, in += header.rowBytes) {
    const std::uint8_t* pixels = in;
    if (header.colour) {
      BgraOfRgb(in, width, buffers.row.data());
      pixels = buffers.row.data();
    }
    if (!buffers.Count(census, pixels, !header.colour, picture, y)) return false;
  }
  out = {std::move(picture), census.Colours()};
  return true;
}

}  // namespace

bool MayBeOwnFormat(const std::uint8_t* head, std::size_t size) {
  const TFileKind kind = FileKindOf(head, size);
  return kind == TFileKind::kPng || kind == TFileKind::kPnm;
}

bool ReadOwnFormat(const std::uint8_t* bytes, std::size_t size, TUse use, TPicture& out) {
  const TFileKind kind = FileKindOf(bytes, size);
  if (kind == TFileKind::kPnm) return ReadPnm(bytes, size, out);
  return kind == TFileKind::kPng && ReadPng(bytes, size, use, out);
}

bool ReadFewColours(const std::uint8_t* bytes, std::size_t size, TFewColours& out) {
  const TFileKind kind = FileKindOf(bytes, size);
  if (kind == TFileKind::kPnm) return ReadFewColoursPnm(bytes, size, out);
  return kind == TFileKind::kPng && ReadFewColoursPng(bytes, size, out);
}

pz::TColorList SavePaletteOf(const TFewColours& few, const pz::TColorList& palette) {
  pz::TColorList greys(palette.size(), pz::clInvalid);
  for (std::size_t k = 0; k < few.colours.size(); ++k)
    for (std::size_t i = 0; i < palette.size(); ++i)
      if (palette[i] == few.colours[k]) greys[i] = pz::GreyLevel(static_cast<int>(k));
  return greys;
}

}  // namespace pictures
