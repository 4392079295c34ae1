// The one PNG decoder and the one PNG encoder, both over libpng a row at a time. libpng
// reports its errors by longjmp; that stays inside png_codec.cpp, and they come out here as
// values. Callbacks run between libpng's calls, so what they raise passes through; the
// bytes' own callbacks, which run inside libpng, have what they raise held and raised again
// once libpng has let go. No Qt here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace pictures {

// The colour types of a PNG's IHDR, by their numbers in the file.
enum class TPngColour : std::uint8_t {
  kGrey = 0,
  kRgb = 2,
  kPalette = 3,
  kGreyAlpha = 4,
  kRgbAlpha = 6,
};

struct TPngRgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// The longest side PNG holds (2^31 - 1); libpng's own default stops at a million, as Qt's
// reader leaves it (kQtPngSideLimit).
constexpr std::uint32_t kPngLongestSide = 0x7FFF'FFFF;

// How far a decoder reads: sides beyond side are libpng's error (in its words), and a
// picture of more than pixels pixels is TPngOpen::kOverTheCap.
struct TPngLimits {
  std::uint32_t side = 0;
  std::int64_t pixels = 0;
};

// What a PNG's header holds, and the chunks before its pixels that the readers judge by.
struct TPngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int depth = 0;
  TPngColour colour = TPngColour::kGrey;
  int paletteCount = 0;  // PLTE's colours, 0 without one
  TPngRgb palette[256];
  bool transparency = false;  // a tRNS chunk
  int alphaCount = 0;         // a palette's tRNS: the alphas of its first colours
  std::uint8_t alphas[256] = {};
  bool keyed = false;  // a grey or RGB picture's tRNS: the key that is transparent
  std::uint16_t keyGrey = 0;
  std::uint16_t keyRed = 0;
  std::uint16_t keyGreen = 0;
  std::uint16_t keyBlue = 0;
  bool colourSpace = false;  // an iCCP or cHRM chunk
};

// libpng's transforms, each when set, from the file's samples to the rows read.
struct TPngTransforms {
  bool expand = false;      // palettes to RGB, greys to 8 bits, tRNS to alpha
  bool scale16 = false;     // 16 bits a sample to 8
  bool greyToRgb = false;   // grey to red, green and blue
  bool stripAlpha = false;  // no alpha channel
  bool swap16 = false;      // 16-bit samples in the machine's order (little-endian)
  bool bgr = false;         // blue, green, red instead of red, green, blue
  bool filler = false;      // a fourth sample of fillerValue after the colour
  std::uint16_t fillerValue = 0;
  bool packing = false;  // samples below 8 bits one a byte
};

enum class TPngOpen { kRead, kNoMemory, kBroken, kOverTheCap };

// A PNG read from memory or from a stream, in steps: Open reads the header, Start sets the
// transforms, ReadRows reads every row, ReadEnd the chunks after them. After a step returns
// a failure, only the destructor is left.
class TPngDecoder {
 public:
  // Fills size bytes and returns true, or returns false at the end of the bytes.
  using TRead = std::function<bool(std::uint8_t* data, std::size_t size)>;
  // Where row y (of the pass) goes; an interlaced picture's passes fill each row in turn.
  using TRowAt = std::function<std::uint8_t*(int pass, std::int32_t y)>;
  // After row y of the pass is read; false stops the read.
  using TRowRead = std::function<bool(int pass, std::int32_t y)>;

  TPngDecoder(const std::uint8_t* bytes, std::size_t size, const TPngLimits& limits);
  TPngDecoder(TRead read, const TPngLimits& limits);
  ~TPngDecoder();
  TPngDecoder(const TPngDecoder&) = delete;
  TPngDecoder& operator=(const TPngDecoder&) = delete;

  TPngOpen Open(TPngHeader& header);
  // The rows' bytes and passes with the transforms; false on libpng's error.
  bool Start(const TPngTransforms& transforms, std::size_t& rowBytes, int& passes);
  // False on libpng's error or when rowRead stopped it.
  bool ReadRows(const TRowAt& rowAt, const TRowRead& rowRead = {});
  bool ReadEnd();

  // libpng's message for the error that ended a step.
  const std::string& Error() const { return error_; }
  // An error or a warning from libpng so far.
  bool Complained() const { return complained_; }

  struct TState;  // libpng's structs and the source, for the callbacks

 private:
  bool Failed();

  std::unique_ptr<TState> state_;
  std::string error_;
  bool complained_ = false;
};

// Where an encoder's bytes go; what it raises ends the write and is raised again.
using TPngWrite = std::function<void(const std::uint8_t* data, std::size_t size)>;
// Runs after each row is written; may be empty.
using TPngRowDone = std::function<void()>;
// Row y as the PNG holds it (packed, the first pixel in the high bits).
using TPngRow = std::function<const std::uint8_t*(std::int32_t y)>;

enum class TPngFilter { kLibpngsChoice, kNone, kSub };

// What an encoder writes: not interlaced, one IDAT chunk a MiB (instead of libpng's 8 KiB,
// which saves 12 bytes a chunk), sides up to kPngLongestSide.
struct TPngFormat {
  std::int32_t width = 0;
  std::int32_t height = 0;
  int depth = 8;
  TPngColour colour = TPngColour::kGrey;
  const TPngRgb* palette = nullptr;  // PLTE, for kPalette
  int paletteCount = 0;
  TPngFilter filter = TPngFilter::kLibpngsChoice;
  int level = -1;  // zlib's, or -1 for libpng's own
};

// An encoder handed its rows one at a time, for writers whose rows come from elsewhere
// (a decoder's): Start, Row for each of format's rows in turn, Finish. After a step returns
// false (libpng failed), only the destructor is left. What write raises is raised again by
// the step it ran in.
class TPngEncoder {
 public:
  TPngEncoder(const TPngFormat& format, TPngWrite write);
  ~TPngEncoder();
  TPngEncoder(const TPngEncoder&) = delete;
  TPngEncoder& operator=(const TPngEncoder&) = delete;

  bool Start();
  // A row as the PNG holds it (packed, the first pixel in the high bits).
  bool Row(const std::uint8_t* row);
  bool Finish();

  struct TState;  // libpng's structs and the bytes' way out, for the callbacks

 private:
  std::unique_ptr<TState> state_;
};

// Writes format's height rows, each from row. False when libpng failed.
bool WritePngRows(const TPngFormat& format, const TPngRow& row, const TPngWrite& write,
                  const TPngRowDone& rowDone = {});

}  // namespace pictures
