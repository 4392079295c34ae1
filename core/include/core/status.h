// What can go wrong, as values, and the texts the programs show for it: the statuses' texts
// stand in pallarizer.h's list, the others here (the window's own boxes are ui/boxes.h's). They are
// the system's own and must stay byte for byte as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "core/pixels.h"
#include "pallarizer.h"

namespace pz {

// The statuses of the C API's list (pallarizer.h says what each means), by their C++ names.
enum class TCode {
  kOk = PZ_OK,
  kRefused = PZ_INCOMPLETE_ROW_TABLE,
  kTooShort = PZ_TOO_SHORT,
  kOutOfResources = PZ_PICTURE_TOO_LARGE,
  kOutOfMemory = PZ_NO_WORKING_MEMORY,
  kMemoryStream = PZ_NO_MEMORY_FOR_FILE,
  kIntOverflow = PZ_FORMAT_OVERFLOW,
  kRangeError = PZ_OUT_OF_RANGE,
  kListIndex = PZ_NOT_IN_PALETTE,
  kTooManyColors = PZ_TOO_MANY_COLORS,
  kNotALevel = PZ_NOT_A_LEVEL,
  kWriteError = PZ_WRITE_FAILED,
  kCancelled = PZ_CANCELLED,
  kInvalidArgument = PZ_INVALID_ARGUMENT,
  // Failures the library never returns and the programs around it meet, so no status of the
  // C API: a file that cannot be opened, made or read, a clipboard picture that cannot be
  // taken, and failures worded where they happen.
  kOpenError = 100,
  kCreateError,
  kReadError,
  kUnsupportedClipboard,
  kFailed
};

// A status of the list: its number, its C name and its text.
struct TStatusEntry {
  int number;
  const char* name;
  const char* text;
};

#define PZ_STATUS_ENTRY_(name, number, text) TStatusEntry{number, "PZ_" #name, text},
inline constexpr TStatusEntry kStatuses[] = {PZ_STATUSES(PZ_STATUS_ENTRY_)};
#undef PZ_STATUS_ENTRY_

// Every number is its place in the list, so that a code finds its entry at once.
constexpr bool NumberedInOrder() {
  for (std::size_t i = 0; i < std::size(kStatuses); ++i)
    if (kStatuses[i].number != static_cast<int>(i)) return false;
  return true;
}
static_assert(NumberedInOrder());

// Whether number is a status of the list.
constexpr bool IsStatus(int number) {
  return number >= 0 && static_cast<std::size_t>(number) < std::size(kStatuses);
}

// The text of a status of the list, without the detail some failures add.
constexpr const char* StatusText(TCode code) {
  const int number = static_cast<int>(code);
  return IsStatus(number) ? kStatuses[static_cast<std::size_t>(number)].text : "Unknown status";
}

struct TStatus {
  TCode code = TCode::kOk;
  std::string text;    // empty for kOk
  std::string reason;  // why, where the text alone does not say: the pixel cap

  bool Ok() const { return code == TCode::kOk; }
};

inline TStatus Ok() {
  return {};
}

// The list's texts by the names the code uses for them. The window's refusal of an RLE
// file that ends inside its row offset table is kRefusalText.
inline constexpr const char* kRefusalText = StatusText(TCode::kRefused);
inline constexpr const char* kTooShortText = StatusText(TCode::kTooShort);
inline constexpr const char* kOutOfResourcesText = StatusText(TCode::kOutOfResources);
inline constexpr const char* kOutOfMemoryText = StatusText(TCode::kOutOfMemory);
inline constexpr const char* kMemoryStreamText = StatusText(TCode::kMemoryStream);
inline constexpr const char* kIntOverflowText = StatusText(TCode::kIntOverflow);
inline constexpr const char* kRangeErrorText = StatusText(TCode::kRangeError);
inline constexpr const char* kWriteErrorText = StatusText(TCode::kWriteError);
inline constexpr const char* kAbortText = StatusText(TCode::kCancelled);

// Texts of no status of the list.
// info's judgement of a header that cannot be a picture; the size follows it.
inline constexpr char kNotVisualRawText[] = "does not look like a Visual RAW file";
// Why a picture over kMaxPixels is refused; the window shows the text alone.
inline constexpr char kPixelCapReason[] = "a picture holds at most 2^26 = 67108864 pixels";
static_assert(PZ_MAX_PIXELS == 67108864, "kPixelCapReason names the cap");
inline constexpr char kReadErrorText[] = "Stream read error";
inline constexpr char kUnsupportedClipboardText[] = "Unsupported clipboard format";
// After a picture's name: its colours are counted without their alpha.
inline constexpr char kTransparencyIgnoredText[] =
    "has transparency, which the colour count ignores as Save RAW does; --reduce lays it over "
    "the background";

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

// A status with its text from the list.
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
