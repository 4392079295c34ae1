// The sRGB table and encoder that the dithers and the reduce pipeline share (light.cpp):
// inline here because both read them for every pixel.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace pz {

// The linear light of each sRGB byte, and the luminance of each grey byte.
extern const std::array<float, 256> kLinear;
extern const std::array<float, 256> kGreyLuminance;

inline float LuminanceOf(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return 0.2126f * kLinear[r] + 0.7152f * kLinear[g] + 0.0722f * kLinear[b];
}

// From linear light to the nearest 8-bit sRGB value: a coarse table gives a start, the
// boundaries between the codes the answer.
class TEncoder {
 public:
  TEncoder();
  std::uint8_t operator()(float l) const {
    l = std::clamp(l, 0.f, 1.f);
    auto k = start_[std::min(start_.size() - 1,
                             static_cast<std::size_t>(l * static_cast<float>(start_.size())))];
    while (bound_[k] <= l) ++k;
    return k;
  }

 private:
  std::array<float, 256> bound_{};  // bound_[k]: where k + 1 begins
  std::array<std::uint8_t, 16384> start_{};
};

inline const TEncoder& Encoder() {
  static const TEncoder encoder;
  return encoder;
}

}  // namespace pz
