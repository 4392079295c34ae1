// The PNG files read without Qt: which kinds Qt would read as this does, and their rows
// through libpng (png_codec.h) into the picture's pixels.
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/format.h"
#include "own_formats.h"
#include "pictures/signatures.h"
#include "platform/errors.h"

namespace pictures::own {

namespace {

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

// The layout of a PNG of this header, the transforms that make it and the bytes of a row
// they give; false for a kind this does not read. Qt 6 keeps gAMA, sRGB and iCCP as the
// image's colour space and leaves the pixels as stored; so does this.
bool LayoutOf(const TPngHeader& header, TUse use, TPngLayout& layout, TPngTransforms& transforms,
              std::size_t& rowBytes, std::int64_t cap = pz::kMaxPixels) {
  const std::uint32_t width = header.width;
  const std::uint32_t height = header.height;
  const int depth = header.depth;
  const TPngColour type = header.colour;
  if (width == 0 || height == 0 || width > kQtPngSideLimit || height > kQtPngSideLimit ||
      std::int64_t{width} * height > cap || depth > 16)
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
bool ReadPngRows(TPngDecoder& decoder, const TPngLayout& layout, const pz::TImage& picture,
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
bool LookUpColours(const TPngLayout& layout, const pz::TImage& picture) {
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

// PngChunksReadable of a file, read chunk header by chunk header.
bool PngChunksReadable(platform::TFileReadStream& file) {
  std::int64_t at = sizeof kPngSignature;
  for (;;) {
    std::uint8_t chunk[8];
    file.Seek(at);
    if (file.Size() - at < 12 || file.Read(chunk, sizeof chunk) != sizeof chunk) return false;
    const std::uint32_t length = BigEndian32(chunk);
    if (length > 0x7FFF'FFFF || file.Size() - at - 12 < length) return false;
    const std::uint8_t* type = chunk + 4;
    at += 12 + std::int64_t{length};
    const auto is = [type](const char* name) { return std::memcmp(type, name, 4) == 0; };
    if (is("IEND")) return at == file.Size();
    bool exif = true;
    for (int i = 0; i < 4; ++i) exif = exif && (type[i] | 0x20) == "exif"[i];
    if (exif) return false;
    const bool critical = (type[0] & 0x20) == 0;
    if (critical && !is("IHDR") && !is("PLTE") && !is("IDAT")) return false;
  }
}

}  // namespace

bool ReducePng(platform::TFileReadStream& file, const pz::TReduceOptions& options,
               pz::TImage& levels) {
  if (!PngChunksReadable(file)) return false;
  file.Seek(0);
  TPngDecoder decoder(
      [&](std::uint8_t* data, std::size_t size) { return file.Read(data, size) == size; },
      {kQtPngSideLimit, pz::kMaxReadPixels});
  TPngHeader header;
  const TPngOpen opened = decoder.Open(header);
  if (opened == TPngOpen::kOverTheCap) throw platform::OverTheReadCap(header.width, header.height);
  TPngLayout layout;
  TPngTransforms transforms;
  std::size_t rowBytes = 0;
  std::size_t rowBytesRead = 0;
  if (opened != TPngOpen::kRead ||
      !LayoutOf(header, TUse::kReduce, layout, transforms, rowBytes, pz::kMaxReadPixels) ||
      !decoder.Start(transforms, rowBytesRead, layout.passes) || rowBytesRead != rowBytes ||
      decoder.Complained() || layout.passes != 1)
    return false;
  pz::TReduceRows reduce;
  if (!reduce.Start(layout.width, layout.height, options).Ok() || !reduce.Resamples()) return false;
  const auto width = static_cast<std::size_t>(layout.width);
  std::vector<std::uint8_t> read, pixels;
  try {
    read.resize(rowBytes);
    pixels.resize(width * static_cast<std::size_t>(pz::PixelBytes(layout.format)));
  } catch (const std::bad_alloc&) {
    throw platform::Error(pz::TCode::kOutOfResources);
  }
  const bool direct = !layout.wide && !layout.indexed;
  const pz::TPixelView row{direct ? read.data() : pixels.data(), layout.width, 1, 0, layout.format};
  const bool grey = layout.format == pz::TPixelFormat::kGrey8;
  bool rowsRight = true;
  const bool decoded =
      decoder.ReadRows([&](int, std::int32_t) { return read.data(); },
                       [&](int, std::int32_t) {
                         if (layout.wide) {
                           NarrowRow(layout, read.data(), pixels.data());
                         } else if (layout.indexed) {
                           for (std::size_t x = 0; x < width; ++x) {
                             const std::uint8_t index = read[x];
                             if (index >= layout.colourCount) return rowsRight = false;
                             if (grey)
                               pixels[x] = index;
                             else
                               std::memcpy(&pixels[4 * x], layout.colours[index], 4);
                           }
                         } else if (layout.keyed) {
                           KeyRow(layout, read.data());
                         }
                         return reduce.Take(row);
                       });
  if (!decoded || !rowsRight || !decoder.ReadEnd() || decoder.Complained()) return false;
  return reduce.Finish(&levels).Ok();
}

bool TPngReader::Open(TUse use, TPngLayout& layout) {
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

bool ReadPng(const std::uint8_t* bytes, std::size_t size, TUse use, pz::TImage& out,
             bool& moreThan8Bits) {
  TPngReader reader(bytes, size);
  TPngLayout layout;
  if (!reader.Open(use, layout)) return false;
  pz::TImage picture = pz::NewImage(layout.width, layout.height, layout.format, kQtRowAlignment);
  if (picture.Null()) throw platform::Error(pz::TCode::kOutOfResources);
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
  moreThan8Bits = layout.wide;
  return true;
}

}  // namespace pictures::own
