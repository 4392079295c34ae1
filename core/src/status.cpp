/*
 * Builds the message texts and TStatus values that report failures. Messages about too many
 * colours or a pixel that is not a level embed StatusText, the same wording Fail puts in a status
 * given only a code. Both shorter ways to a failure end in the two-argument Fail.
 */
#include "core/status.h"

#include <cstdio>

namespace pz {

std::string ListIndexText(long long index) {
  return "List index out of bounds (" + std::to_string(index) + ")";
}

std::string TooManyColorsText(std::size_t count) {
  return "The current bitmap has " + std::to_string(count) + " unique colors. " +
         StatusText(TCode::kTooManyColors) +
         " Please reduce number of colors in your favourite image editing software, and try "
         "again.";
}

std::string FewColorsText(std::size_t count) {
  return "The current bitmap only has " + std::to_string(count) +
         " unique colors. The Tevarin unit support 4 colors. Feel free to use more colors to "
         "improve display of your graphics.";
}

// The lowest byte is printed first and bits above the low 24 are dropped: 0x00112233 gives
// "332211".
std::string HexColor(TColor color) {
  const auto c = static_cast<std::uint32_t>(color);
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return text;
}

std::string NotALevelText(std::int32_t x, std::int32_t y, TColor color) {
  return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + HexColor(color) +
         ", " + StatusText(TCode::kNotALevel);
}

std::string OpenErrorText(const std::string& fileName) {
  return "Cannot open file " + fileName;
}

std::string CreateErrorText(const std::string& fileName) {
  return "Cannot create file " + fileName;
}

// Adds a full stop only when the last byte sorts after '.', so a closing "!" or ")" stays bare,
// while letters, digits and "?" gain one. The unsigned cast keeps UTF-8 bytes from 0x80 up from
// comparing as negative where char is signed.
std::string ErrorDisplayText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

// Code and text are those of any kOutOfResources failure; only reason tells the cap apart.
TStatus OverThePixelCap() {
  TStatus status = Fail(TCode::kOutOfResources);
  status.reason = kPixelCapReason;
  return status;
}

TStatus Fail(TCode code) {
  return Fail(code, StatusText(code));
}

TStatus Fail(TCode code, std::string text) {
  return {code, std::move(text), {}};
}

}  // namespace pz
