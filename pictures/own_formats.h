// What the readers of own_reader.h share across their files: a PNG opened up to its rows
// (own_png.cpp), a PGM or PPM header and rows (own_pnm.cpp), and the rows of a picture; the
// few-colour readers (few_colours.cpp) read through them. For the files of pictures/ only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/format.h"
#include "core/reduce.h"
#include "pictures/own_reader.h"
#include "pictures/picture.h"
#include "pictures/png_codec.h"
#include "pictures/signatures.h"
#include "platform/file_stream.h"

namespace pictures::own {

inline std::uint8_t* Row(const pz::TImage& picture, std::int32_t y) {
  return picture.Pixels() + y * picture.view.stride;
}

// PNG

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

// A PNG in memory, up to its header; any complaint leaves it to Qt.
class TPngReader {
 public:
  TPngReader(const std::uint8_t* bytes, std::size_t size)
      : bytes_(bytes), size_(size), decoder_(bytes, size, {kQtPngSideLimit, pz::kMaxPixels}) {}

  // False for a file in doubt.
  bool Open(TUse use, TPngLayout& layout);
  TPngDecoder& Decoder() { return decoder_; }
  bool Complained() const { return decoder_.Complained(); }

 private:
  const std::uint8_t* bytes_;
  std::size_t size_;
  TPngDecoder decoder_;
};

// Reads a PNG the way ReadOwnFormat does.
bool ReadPng(const std::uint8_t* bytes, std::size_t size, TUse use, pz::TImage& out,
             bool& moreThan8Bits);

// PGM and PPM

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

// False for a header Qt may read otherwise, or pixels the file does not hold whole: a file
// of fileSize bytes (0: size) of which bytes are the first size, of at most cap pixels.
bool ReadPnmHeader(const std::uint8_t* bytes, std::size_t size, TPnmHeader& header,
                   std::uint64_t fileSize = 0, std::int64_t cap = pz::kMaxPixels);

// A PPM row's red, green, blue as blue, green, red, alpha.
void BgraOfRgb(const std::uint8_t* in, std::size_t width, std::uint8_t* out);

// Reads a PGM or PPM the way ReadOwnFormat does.
bool ReadPnm(const std::uint8_t* bytes, std::size_t size, pz::TImage& out, bool& moreThan8Bits);

// A PGM, PPM or PNG file reduced as its rows are read, into levels as pz::Reduce gives
// them for the picture ReadPnm or ReadPng would give (up to pz::kMaxReadPixels); false,
// levels untouched, for a file they might read otherwise or that ends in doubt. Raises
// OverTheReadCap for a picture beyond kMaxReadPixels, and what reading the file raises.
bool ReducePnm(platform::TFileReadStream& file, const pz::TReduceOptions& options,
               pz::TImage& levels);
bool ReducePng(platform::TFileReadStream& file, const pz::TReduceOptions& options,
               pz::TImage& levels);
// The same of a JPEG file of 8-bit grey or colour, not progressive, that libjpeg reads
// without a complaint (jpeg_rows.cpp); upright by its EXIF orientation with kUpright.
bool ReduceJpeg(platform::TFileReadStream& file, Orientation orientation,
                const pz::TReduceOptions& options, pz::TImage& levels);

}  // namespace pictures::own
