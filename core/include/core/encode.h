// Encoding a picture into a Visual RAW file, in memory or into any byte sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/census.h"
#include "core/format.h"
#include "core/pixels.h"
#include "core/status.h"

namespace pz {

// Where encoded bytes go. A failed write ends the encoding with the status it returns.
class TByteSink {
 public:
  virtual ~TByteSink() = default;
  virtual TStatus Write(const std::uint8_t* data, std::size_t size) = 0;
  // A sink that can go back (a file) overwrites bytes it has received: an RLE file's row
  // table is then written after the rows, which need not be held in memory meanwhile.
  virtual bool CanRewrite() const { return false; }
  virtual TStatus Rewrite(std::size_t offset, const std::uint8_t* data, std::size_t size);
};

// Bytes gathered in memory; kOutOfResources when they cannot grow.
class TMemorySink : public TByteSink {
 public:
  TStatus Write(const std::uint8_t* data, std::size_t size) override;
  std::vector<std::uint8_t> bytes;
};

// Writes the picture in the given layout, each pixel's colour index being its position in
// palette, which has four entries (Save RAW's, BuildPalette, or the levels palette). The
// packed filler is PackedFillerIndex(palette) unless packedFiller (0..3) says otherwise.
// An RLE file is encoded whole before its first byte goes out, unless the sink can
// rewrite: it then gets the rows as they are made, and bytes of a failed encoding. Fails with
// kListIndex for a colour the palette lacks, kMemoryStream when the RLE buffers cannot grow, and
// what the sink returns.
TStatus SaveRaw(const TPixelView& view, const TColorList& palette, TRawLayout layout,
                TByteSink& sink, int packedFiller = -1);

// The same into memory.
TStatus EncodeRaw(const TPixelView& view, const TColorList& palette, TRawLayout layout,
                  std::vector<std::uint8_t>& file, int packedFiller = -1);

// Save RAW as the command line does it without a window: the census, the colour-count
// rule (more than four colours: kTooManyColors with the census's text) and the palette.
// count, when given, receives the number of colours.
TStatus EncodeWithCensus(const TPixelView& view, TRawLayout layout, TByteSink& sink,
                         std::size_t* count = nullptr, const TProgress& progress = {});

// With the levels palette: every pixel one of the four greys, grey i at index i.
TStatus EncodeWithLevels(const TPixelView& view, TRawLayout layout, TByteSink& sink);

// The vector units the saver's kernels may use. Every kernel writes the same bytes; a
// narrower choice than the processor's lets one machine test them all.
enum class TVectorUnits { kPlain, kAvx2, kAvx512, kWidest };
// "plain", "avx2", "avx512" or "widest"; false for anything else.
bool ParseVectorUnits(const std::string& name, TVectorUnits& units);
// Takes effect for the saves (and dithers) that follow.
void SetVectorUnits(TVectorUnits units);
// Whether AVX2 is allowed and the processor has it: the dither's loops use it then.
bool Avx2Allowed();
// The kernels saves use now: "pixels=NAME runs=NAME", NAME one of plain, avx2, avx512,
// avx512-vbmi2.
std::string KernelsInUse();

}  // namespace pz
