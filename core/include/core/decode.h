// Decoding a Visual RAW file, from bytes in memory, into a raster someone else owns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/format.h"
#include "core/image.h"
#include "core/pixels.h"
#include "core/status.h"

namespace pz {

// Where decoded pixels go: rows of 1- or 4-byte pixels, and the value each of the four
// colour indexes is stored as, then the value of pixels the file does not reach. Made by
// GreyTarget or ColorTarget.
struct TRasterTarget {
  std::uint8_t* pixels = nullptr;  // row 0; null when there is no raster
  std::ptrdiff_t stride = 0;       // bytes from one row to the next
  int pixelBytes = 1;              // 1 or 4
  std::uint32_t values[5] = {};
};

// Rows of one byte a pixel, stride bytes apart: the four greys 0x00 0x53 0xA6 0xF9 and 0xFF
// where the file draws nothing, or with indexes the colour indexes 0..3 and 255.
TRasterTarget GreyTarget(std::uint8_t* pixels, std::ptrdiff_t stride, bool indexes = false);

// The four greys and white, as TColor pixels.
TRasterTarget ColorTarget(TColor* pixels, std::int32_t width);

class TPixelSink {
 public:
  virtual ~TPixelSink() = default;
  // Called once, with the header's dimensions once they passed CheckRasterSize. With a
  // raster (HasRaster), the sink points target at its width x height pixels, of which
  // the decoder then writes every one; without, it leaves target.pixels null. A failure
  // (kOutOfResources when the memory cannot be had) ends the decoding with it.
  virtual TStatus Begin(std::int32_t width, std::int32_t height, TRasterTarget& target) = 0;
  // With a raster, whether row y is drawn into it. A sink that takes its rows one at a time
  // (RowDone) may point every row at one line (stride 0) and leave out those it has no use
  // for; their pixels are then not drawn at all.
  virtual bool Draws(std::int32_t /*y*/) { return true; }
  // With a raster, after row y is complete, rows in order: drawn of its pixels come from
  // the file, the rest are white. What it raises ends the decoding; a decoding that fails
  // later may have handed over rows already.
  virtual void RowDone(std::int32_t /*y*/, std::int32_t /*drawn*/) {}
};

// Decodes file into sink, pixel for pixel as the window's Load RAW draws it. Fails with
// kTooShort (no header), kOutOfResources (size), kRangeError (a height the row table
// cannot have), kRefused (an RLE file that ends inside its row table), kIntOverflow
// (where the format's 32-bit sums overflow), kCancelled (progress said stop; it is asked
// every kProgressBatch RLE run bytes) and what the sink returns.
TStatus DecodeRaw(TRawBytes file, TPixelSink& sink, const TProgress& progress = {});

// The sink of a decode into grey bytes: greys 0x00 0x53 0xA6 0xF9 (0xFF where the file
// draws nothing; kGrey8), or with indexes 0..3 (255 where it draws nothing; kIndex8), rows
// padded to rowAlignment bytes. out's view has the header's dimensions, also when the file
// makes no raster (null pixels then).
class TGreyImageSink : public TPixelSink {
 public:
  TGreyImageSink(TImage& out, bool indexes, std::size_t rowAlignment)
      : out_(out), indexes_(indexes), rowAlignment_(rowAlignment) {}
  TStatus Begin(std::int32_t width, std::int32_t height, TRasterTarget& target) override;

 private:
  TImage& out_;
  bool indexes_;
  std::size_t rowAlignment_;
};

// Decodes into out through a TGreyImageSink.
TStatus DecodeGreys(TRawBytes file, TImage& out, bool indexes = false, std::size_t rowAlignment = 1,
                    const TProgress& progress = {});

}  // namespace pz
