// sRGB's transfer curve: the one definition of light that the dithers and the reduce
// pipeline both work in.
#pragma once

#include <cmath>

namespace pz {

// An sRGB value 0..1 as linear light 0..1, and back.
inline double SrgbToLinear(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
inline double LinearToSrgb(double l) {
  return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
}

}  // namespace pz
