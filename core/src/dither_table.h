// The dithers' table as the dither loops (greys.cpp) read it: the error-diffusion kernels'
// shape, their tap counts, and each kernel by its dither (dither_table.cpp).
#pragma once

#include <array>

#include "core/greys.h"

namespace pz {

// One error-diffusion weight: dx along the row's scan direction, dy rows down.
struct TTap {
  int dx;
  int dy;
  int weight;
};

constexpr int kMaxTaps = 12;
constexpr int kReach = 2;  // the farthest a tap reaches, sideways and down

struct TKernel {
  TDither dither;
  int divisor;  // a tap passes on weight / divisor of the error
  int taps;
  std::array<TTap, kMaxTaps> tap;
};

// The kernels' tap counts, each with a loop of its own compiled for it.
constexpr std::array<int, 6> kTapCounts = {3, 4, 6, 7, 10, 12};

// The error-diffusion kernel of a dither, or nullptr for one that has none.
const TKernel* KernelOf(TDither dither);

}  // namespace pz
