// What can go wrong, as values, and every text the programs show for it. The texts are
// the system's own and must stay byte for byte as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/pixels.h"

namespace pz {

// The same numbers as the PZ_ statuses of the C API.
enum class TCode {
  kOk = 0,
  kRefused = 1,          // an RLE file that ends inside its row offset table
  kTooShort = 2,         // fewer than 8 bytes: no header
  kOutOfResources = 3,   // a picture that cannot be made (size, memory)
  kOutOfMemory = 4,      // memory that cannot be had during a job
  kMemoryStream = 5,     // an encoding buffer that cannot grow
  kIntOverflow = 6,      // a 32-bit sum of the format that overflows
  kRangeError = 7,       // a value out of its range (a height the table cannot hold)
  kListIndex = 8,        // a colour the palette lacks, an empty palette
  kTooManyColors = 9,    // more than four colours for Save RAW
  kNotALevel = 10,       // a pixel that is none of the four greys, for the levels palette
  kWriteError = 11,      // a byte sink that failed
  kCancelled = 12,       // the progress callback said stop
  kInvalidArgument = 13  // a caller's mistake (a null pointer, a bad layout)
};

struct TStatus {
  TCode code = TCode::kOk;
  std::string text;    // empty for kOk
  std::string reason;  // why, where the text alone does not say: the pixel cap

  bool Ok() const { return code == TCode::kOk; }
};

inline TStatus Ok() {
  return {};
}

// The window's refusal of an RLE file that ends inside its row offset table.
inline constexpr char kRefusalText[] =
    "This is not a valid RLE compressed RAW file! Then why are you seeing this???";
inline constexpr char kTooShortText[] = "The file is too short to be a Visual RAW file.";
// info's judgement of a header that cannot be a picture; the size follows it.
inline constexpr char kNotVisualRawText[] = "does not look like a Visual RAW file";
inline constexpr char kOutOfResourcesText[] = "Out of system resources";
// Why a picture over kMaxPixels is refused; the window shows the text alone.
inline constexpr char kPixelCapReason[] = "a picture holds at most 2^26 = 67108864 pixels";
inline constexpr char kOutOfMemoryText[] = "Out of memory";
inline constexpr char kMemoryStreamText[] = "Out of memory while expanding memory stream";
inline constexpr char kIntOverflowText[] = "Integer overflow";
inline constexpr char kRangeErrorText[] = "Range check error";
inline constexpr char kWriteErrorText[] = "Stream write error";
inline constexpr char kReadErrorText[] = "Stream read error";
inline constexpr char kAbortText[] = "Operation aborted";
inline constexpr char kUnsupportedClipboardText[] = "Unsupported clipboard format";

// "List index out of bounds (4)".
std::string ListIndexText(long long index);
// The census's error (more than four colours) and warning (fewer).
std::string TooManyColorsText(std::size_t count);
std::string FewColorsText(std::size_t count);
// A pixel that is none of the four greys, where the levels palette needs them.
std::string NotALevelText(std::int32_t x, std::int32_t y, TColor color);
// "RRGGBB" of a pixel colour.
std::string HexColor(TColor color);
// "Cannot open file NAME", "Cannot create file NAME".
std::string OpenErrorText(const std::string& fileName);
std::string CreateErrorText(const std::string& fileName);
// What the error display shows for an error message: the message, with "." appended when
// its last character sorts after ".".
std::string ErrorDisplayText(const std::string& message);

// The window's boxes: captions and buttons.
inline constexpr char kWarningCaption[] = "Warning";
inline constexpr char kErrorCaption[] = "Error";
inline constexpr char kConfirmCaption[] = "Confirm";
inline constexpr char kYesButton[] = "&Yes";
inline constexpr char kNoButton[] = "&No";
inline constexpr char kOkButton[] = "OK";
inline constexpr char kCancelButton[] = "Cancel";
// Save RAW's question between the two layouts: "&Yes" saves RLE, "&No" packed, Cancel
// nothing.
inline constexpr char kLayoutQuestion[] =
    "Do you want the file RLE compressed? (select \"No\" for packed pixel format)";
// Save RAW of a picture without pixels: there is nothing a file could hold.
inline constexpr char kNoPictureText[] = "There is no picture to save.";

// A status with the text its code stands for (codes whose text needs no detail).
TStatus Fail(TCode code);
TStatus Fail(TCode code, std::string text);
// kOutOfResources for a picture over kMaxPixels, with kPixelCapReason.
TStatus OverThePixelCap();

}  // namespace pz

// Returns from the calling function when the status is a failure.
#define PZ_RETURN_IF_FAILED(expression)      \
  do {                                       \
    ::pz::TStatus pz_status_ = (expression); \
    if (!pz_status_.Ok()) return pz_status_; \
  } while (false)
