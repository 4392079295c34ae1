// A picture's bytes in the layout a panel's driver expects, the texts that carry them (C,
// MicroPython), and the test pattern that tells a user which layout their panel has.
// docs/layouts.md draws each layout bit by bit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/decode.h"
#include "core/format.h"
#include "core/status.h"

namespace pz {

// Four pixels a byte, two planes of eight a byte, eight, two or one pixel a byte. The
// numbers are the C API's (PZ_PACK_*).
enum class TPack { k2bpp, kPlanes, k1bpp, k4bpp, k8bpp };
enum class TPixelOrder { kMsbFirst, kLsbFirst };  // which pixel takes a byte's high bits
// What a line is: a row, a column, or a page of rows whose bytes each hold a column of it
// (8 rows a page at one bit a pixel).
enum class TScan { kRows, kColumns, kPages };
enum class TOrigin { kTopLeft, kTopRight, kBottomLeft, kBottomRight };  // the first pixel
enum class TPlaneOrder { kLowHigh, kHighLow };  // which bit of the code the first plane has
enum class TRowPadding { kByte, kNone };        // whether every line starts on a new byte

struct TLayout {
  TPack pack = TPack::k2bpp;
  TPixelOrder pixelOrder = TPixelOrder::kMsbFirst;
  TScan scan = TScan::kRows;
  TOrigin origin = TOrigin::kTopLeft;
  // The code of black, dark grey, light grey, white: within the pack's range (CodeMax),
  // each of 0..3 once with 2bpp and planes.
  std::uint8_t codes[4] = {0, 1, 2, 3};
  TPlaneOrder planeOrder = TPlaneOrder::kLowHigh;
  TRowPadding rowPadding = TRowPadding::kByte;
  int strideAlign = 1;  // with row padding: each line's bytes a multiple of this
};

// The largest --stride-align.
constexpr int kMaxStrideAlign = 1024;

// The sizes a layout gives a picture. A line is a row, or a column when scanning columns.
struct TLayoutShape {
  std::int64_t lines = 0;
  std::int64_t lineLength = 0;  // pixels, with a page's rows below the picture
  int bitsPerPixel = 2;         // in each plane
  int pageRows = 0;             // with kPages: the rows of a page (8 / bitsPerPixel)
  int planes = 1;
  std::int64_t lineBytes = 0;  // with row padding; 0 without
  std::int64_t planeBytes = 0;
  std::int64_t size = 0;  // planes * planeBytes
};

// Whether codes holds each of 0..3 once.
bool CodesArePermutation(const std::uint8_t codes[4]);

// The largest code a pack holds: 3, but 1 for 1bpp, 15 for 4bpp and 255 for 8bpp.
int CodeMax(TPack pack);

// The codes a pack takes when none are given: the four greys spread evenly over its range
// (0,1,2,3; 4bpp 0,5,10,15; 8bpp 0,85,170,255; 1bpp 0,0,1,1, the dark half 0), or with
// invert each CodeMax minus that.
void DefaultCodes(TPack pack, bool invert, std::uint8_t codes[4]);

// Whether the codes fit the pack: a permutation of 0..3 for 2bpp and planes, each at most
// CodeMax for the others.
bool CodesFit(TPack pack, const std::uint8_t codes[4]);

// The greys of a picture that share a code with another of its greys: the panel shows
// them alike.
struct TSharedCodes {
  std::int64_t pixels = 0;  // of those greys
  std::string greys;        // "black and dark grey share 0, light grey and white share 1"
};
TSharedCodes SharedCodes(const std::uint8_t* indexes, std::int32_t width, std::int32_t height,
                         const std::uint8_t codes[4]);

// The option names as the command line, the headers and the docs spell them; Parse*
// return false for a name they do not know.
const char* NameOf(TPack value);
const char* NameOf(TPixelOrder value);
const char* NameOf(TScan value);
const char* NameOf(TOrigin value);
const char* NameOf(TPlaneOrder value);
const char* NameOf(TRowPadding value);
bool Parse(const std::string& name, TPack& value);
bool Parse(const std::string& name, TPixelOrder& value);
bool Parse(const std::string& name, TScan& value);
bool Parse(const std::string& name, TOrigin& value);
bool Parse(const std::string& name, TPlaneOrder& value);
bool Parse(const std::string& name, TRowPadding& value);
// "A,B,C,D", each a digit 0..3, all four different.
bool ParseCodes(const std::string& text, std::uint8_t codes[4]);
// The same for pack: as above for 2bpp and planes; for the others four decimal numbers
// 0..CodeMax(pack), any of them alike.
bool ParseCodes(const std::string& text, TPack pack, std::uint8_t codes[4]);

// kInvalidArgument for codes that do not fit the pack, a stride alignment out of
// 1..kMaxStrideAlign or with lines that run on, or a picture without pixels;
// kOutOfResources for more than 4 * kMaxPixels bytes.
TStatus ShapeOf(const TLayout& layout, std::int32_t width, std::int32_t height,
                TLayoutShape& shape);

// The picture's colour indexes (width * height bytes, 0..3, row after row from the top
// left) laid out: the first plane, then the second. Bits no pixel takes (padding, the
// rows of the last page below the picture) are 0. Fails as
// ShapeOf, kInvalidArgument for an index above 3, kOutOfResources without memory.
TStatus ExportLayout(const std::uint8_t* indexes, std::int32_t width, std::int32_t height,
                     const TLayout& layout, std::vector<std::uint8_t>& bytes);

// A file decoded into colour indexes for an export: kInvalidArgument with its reason when
// it has no pixels or pixels that no run draws (they have no grey, hence no code).
TStatus DecodeForExport(TRawBytes file, TImage& picture);

// Why text cannot stand before the array's declaration, or "": it must be one line of
// printable ASCII whose brackets and quotes pair up, without a comment, a trigraph or
// digraph, and without '#', '\\', ';', '{' or '}' outside quotes. So it cannot make the
// line a directive, join it to the next or end the declaration; whether the compiler
// knows its words (PROGMEM, __attribute__((aligned(4)))) is the firmware's business.
std::string AttributeProblem(const std::string& text);

// The refusal every front end gives: kInvalidArgument with "attribute: " and the reason
// (the command line spells it "--attribute: ..."), or Ok.
TStatus CheckAttribute(const std::string& text);

// The bytes as a C header (include guard, NAME_WIDTH, NAME_HEIGHT, NAME_SIZE and the
// layout's parameters as macros, then `attribute static const uint8_t name[]`) and as a
// MicroPython module (WIDTH, HEIGHT, DATA as bytes). name must pass NameProblem and
// attribute AttributeProblem.
std::string MakeLayoutHeader(const std::vector<std::uint8_t>& bytes, std::int32_t width,
                             std::int32_t height, const TLayout& layout, const std::string& name,
                             const std::string& attribute, const std::string& sourceName);
// With framebufFormat (a preset's, FramebufFormatOf), the module also defines FORMAT, the
// name of MicroPython's framebuf constant: getattr(framebuf, FORMAT).
std::string MakeMicroPython(const std::vector<std::uint8_t>& bytes, std::int32_t width,
                            std::int32_t height, const TLayout& layout,
                            const std::string& sourceName, const std::string& framebufFormat = "");

// The test pattern's colour indexes, width * height bytes: an arrow pointing right along
// row 2 from the left edge, a one-pixel staircase below it at the left edge, and the
// four greys as columns across the lower half, column i marked by i + 1 dots.
// kInvalidArgument for a size that makes no raster, kOutOfResources past kMaxPixels.
TStatus MakeTestPattern(std::int32_t width, std::int32_t height,
                        std::vector<std::uint8_t>& indexes);

}  // namespace pz
