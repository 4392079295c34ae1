// Light: the sRGB table the dithers read, the encoder back to sRGB bytes, and the
// luminance of a colour.
#include "core/light.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/greys.h"
#include "light_internal.h"

namespace pz {

namespace {

std::array<float, 256> MakeLinearTable() {
  std::array<float, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i)
    table[i] = static_cast<float>(SrgbToLinear(static_cast<double>(i) / 255.0));
  return table;
}

// The luminance of each grey byte, worked out once.
std::array<float, 256> MakeGreyLuminanceTable() {
  std::array<float, 256> table{};
  for (std::uint32_t v = 0; v < table.size(); ++v) table[v] = LuminanceOf(v, v, v);
  return table;
}

}  // namespace

// In this order: the second is made from the first.
const std::array<float, 256> kLinear = MakeLinearTable();
const std::array<float, 256> kGreyLuminance = MakeGreyLuminanceTable();

TEncoder::TEncoder() {
  for (int k = 0; k < 255; ++k)
    bound_[static_cast<std::size_t>(k)] = static_cast<float>(SrgbToLinear((k + 0.5) / 255));
  bound_[255] = 2;  // above everything clamped
  for (std::size_t i = 0; i < start_.size(); ++i) {
    const float l = static_cast<float>(i) / static_cast<float>(start_.size());
    std::uint8_t k = 0;
    while (k < 255 && bound_[k] <= l) ++k;
    start_[i] = k;
  }
}

float Linear(int srgb) {
  return kLinear[static_cast<std::size_t>(std::clamp(srgb, 0, 255))];
}

float Luminance(TColor color) {
  const auto c = static_cast<std::uint32_t>(color);
  return LuminanceOf(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

}  // namespace pz
