// The pictures of at most four colours read into indexes, a quarter of a byte a pixel: the
// census taken as the rows of a PNG, PGM or PPM come, the view pointing to its colours.
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/census.h"
#include "core/format.h"
#include "own_formats.h"
#include "pictures/signatures.h"
#include "platform/errors.h"

namespace pictures {

namespace {

using own::Row;
using own::TPngLayout;
using own::TPngReader;

// The census of a picture of at most four colours, taken as its rows come, each pixel
// given the index of its colour there.
class TFewColourCensus {
 public:
  // Indexes for width pixels of blue, green, red and alpha bytes; false for a fifth colour.
  bool Take(const std::uint8_t* bgra, std::size_t width, std::uint8_t* indexes) {
    // Colours already met, without a branch a pixel: noise changes colour at random.
    // The alphas and-ed in a local: a member would be stored at every pixel, since the
    // indexes written may alias it.
    std::uint32_t found = 1;
    std::uint8_t alphas = 0xFF;
    for (std::size_t x = 0; x < width; ++x) {
      indexes[x] = static_cast<std::uint8_t>(pz::IndexAmongFour(Key(bgra + 4 * x), keys_, found));
      alphas &= bgra[4 * x + 3];
    }
    alphas_ &= alphas;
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
  bool Transparent() const { return alphas_ != 0xFF; }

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
  std::uint8_t alphas_ = 0xFF;  // every alpha met, and-ed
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
             const pz::TImage& picture, std::int32_t y) {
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
                        TFewColourCensus& census, const pz::TImage& picture) {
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

// Fills out with the indexes read and the census of their colours. The view points to a
// table of the colours kept with its pixels, so that it lives as long as they do.
void Publish(pz::TImage&& indexes, const TFewColourCensus& census, TFewColours& out) {
  const pz::TColorList& colours = census.Colours();
  struct TIndexed {
    std::shared_ptr<const void> pixels;
    pz::TColor colours[4];
  };
  std::shared_ptr<TIndexed> held;
  try {
    held = std::make_shared<TIndexed>();
  } catch (const std::bad_alloc&) {
    throw platform::Error(pz::TCode::kOutOfResources);
  }
  held->pixels = std::move(indexes.memory);
  for (std::size_t k = 0; k < 4; ++k)
    held->colours[k] = k < colours.size() ? colours[k] : pz::clInvalid;
  indexes.view.colours = held->colours;
  indexes.memory = std::move(held);
  out = {std::move(indexes), colours, census.Transparent()};
}

bool ReadFewColoursPng(const std::uint8_t* bytes, std::size_t size, TFewColours& out) {
  TPngReader reader(bytes, size);
  TPngLayout layout;
  // 16-bit pictures are read whole, with the warning that goes with them.
  if (!reader.Open(TUse::kColours, layout) || layout.passes != 1 || layout.wide) return false;
  pz::TImage picture =
      pz::NewImage(layout.width, layout.height, pz::TPixelFormat::kIndex2, kQtRowAlignment);
  if (picture.Null()) throw platform::Error(pz::TCode::kOutOfResources);
  TRowBuffers buffers(layout.width);
  TFewColourCensus census;
  if (!ReadPngRowsCounted(reader.Decoder(), layout, buffers, census, picture) ||
      reader.Complained())
    return false;
  Publish(std::move(picture), census, out);
  return true;
}

bool ReadFewColoursPnm(const std::uint8_t* bytes, std::size_t size, TFewColours& out) {
  own::TPnmHeader header;
  // 16-bit pictures are read whole, with the warning that goes with them.
  if (!own::ReadPnmHeader(bytes, size, header) || header.wide) return false;
  pz::TImage picture =
      pz::NewImage(header.width, header.height, pz::TPixelFormat::kIndex2, kQtRowAlignment);
  if (picture.Null()) throw platform::Error(pz::TCode::kOutOfResources);
  TRowBuffers buffers(header.width);
  TFewColourCensus census;
  const auto width = static_cast<std::size_t>(header.width);
  const std::uint8_t* in = bytes + header.at;
  for (std::int32_t y = 0; y < header.height; ++y, in += header.rowBytes) {
    const std::uint8_t* pixels = in;
    if (header.colour) {
      own::BgraOfRgb(in, width, buffers.row.data());
      pixels = buffers.row.data();
    }
    if (!buffers.Count(census, pixels, !header.colour, picture, y)) return false;
  }
  Publish(std::move(picture), census, out);
  return true;
}

}  // namespace

bool ReadFewColours(const std::uint8_t* bytes, std::size_t size, TFewColours& out) {
  const TFileKind kind = FileKindOf(bytes, size);
  if (kind == TFileKind::kPnm) return ReadFewColoursPnm(bytes, size, out);
  return kind == TFileKind::kPng && ReadFewColoursPng(bytes, size, out);
}

}  // namespace pictures
