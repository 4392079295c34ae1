// Checked 32-bit arithmetic: nothing in the codec wraps silently. Overflow raises
// "Integer overflow"; a value that does not fit where it is stored raises
// "Range check error".
#pragma once

#include <cstdint>
#include <limits>

#include "platform/errors.h"

namespace platform {

inline std::int32_t CheckedAdd(std::int32_t a, std::int32_t b) {
  std::int32_t r;
  if (__builtin_add_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}

inline std::int32_t CheckedSub(std::int32_t a, std::int32_t b) {
  std::int32_t r;
  if (__builtin_sub_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}

inline std::int32_t CheckedMul(std::int32_t a, std::int32_t b) {
  std::int32_t r;
  if (__builtin_mul_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}

// A 64-bit value (such as a stream position) stored into a 32-bit signed variable.
inline std::int32_t RangeCheckedInt32(std::int64_t v) {
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    throw ERangeError();
  return static_cast<std::int32_t>(v);
}

// A value stored into a byte.
inline std::uint8_t RangeCheckedByte(std::int64_t v) {
  if (v < 0 || v > 255) throw ERangeError();
  return static_cast<std::uint8_t>(v);
}

}  // namespace platform
