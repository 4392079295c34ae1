// The pictures and files the benchmarks measure, shared by the library's and the window's.
#pragma once

#include <cstdint>
#include <string>

#include "core/census.h"
#include "core/format.h"
#include "platform/bitmap.h"

namespace bench {

// Picture sizes by side: 1, 16 and 64 Mpx.
constexpr std::int64_t kSides[] = {1024, 4096, 8192};

enum Kind : std::int64_t {
  kBands,        // four greys in stretches of hundreds of pixels: long runs
  kNoise,        // four greys at random: a run byte per pixel or two
  kManyColours,  // 2^20 colours in smooth gradients, as photographs have them
  kScattered     // 2^20 colours at random places: a cache miss per pixel for any census
};
const char* KindName(std::int64_t kind);

// A side x side picture of the kind, made once and kept for the whole run.
const platform::TBitmap& Picture(std::int64_t side, std::int64_t kind);
// The palette of a four-grey picture.
pz::TColorList FourGreys();

// A Visual RAW file of Picture(side, kind), made once, in memory-backed storage where the
// system has it (so that a benchmark measures the code, not the disk).
const std::string& RawFile(std::int64_t side, std::int64_t kind, pz::TRawLayout layout);
// A scratch file name in the same place.
std::string ScratchName(const std::string& stem);

}  // namespace bench
