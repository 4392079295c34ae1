/*
 * Draws test pictures from pixel positions alone and saves them as raw files, each on its first
 * request. Bitmaps and file names stay in static maps keyed by the arguments, so later calls get
 * the same object back. RawFile takes its pixels from Picture and writes into a per-process
 * folder, which also holds the scratch names and is deleted at normal exit. The maps take no lock,
 * so calls must come one at a time.
 */
#include "bench/pictures.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <tuple>

#include "platform/raw_files.h"

namespace bench {

namespace {

// A fixed scramble of the pixel position: the same pictures in every run.
std::uint32_t Scramble(std::uint32_t p) {
  // Xor-shifts and odd multipliers are each reversible, so no two positions collide; they also
  // carry high bits down to the low two, which choose the grey in Picture.
  p ^= p >> 16;
  p *= 0x7FEB352Du;
  p ^= p >> 15;
  p *= 0x846CA68Bu;
  p ^= p >> 16;
  return p;
}

// Every 2^20 pixels in a row hold 2^20 different colours, in scrambled order: each step
// (odd multiplier, right xor-shift) maps 20-bit numbers one to one, and so does the last
// odd multiplier on 24 bits.
platform::TColor ManyColours(std::uint32_t p) {
  constexpr std::uint32_t kMask = (1u << 20) - 1;
  // The mask applies to the product, and wrapping at 2^32 leaves its low 20 bits exact.
  std::uint32_t k = (p & kMask) * 0x2C1B3u & kMask;
  k ^= k >> 11;
  k = k * 0x7A3B5u & kMask;
  k ^= k >> 9;
  return static_cast<platform::TColor>(k * 0x9E3779u & 0xFFFFFFu);
}

std::string Folder() {
  namespace fs = std::filesystem;
  const fs::path shm = "/dev/shm";
  const fs::path base =
      fs::is_directory(shm) && ::access(shm.c_str(), W_OK) == 0 ? shm : fs::temp_directory_path();
  return (base / ("pallarizer-bench-" + std::to_string(::getpid()))).string();
}

struct Files {
  // The member initializer of folder runs before this body, so the path is already set.
  Files() { std::filesystem::create_directories(folder); }
  ~Files() { std::filesystem::remove_all(folder); }
  std::string folder = Folder();
  std::map<std::tuple<std::int64_t, std::int64_t, int>, std::string> names;
};
Files& TheFiles() {
  static Files files;
  return files;
}

}  // namespace

const char* KindName(std::int64_t kind) {
  switch (kind) {
    case kBands:
      return "bands";
    case kNoise:
      return "noise";
    case kManyColours:
      return "2^20 colours, gradients";
    default:
      return "2^20 colours, scattered";
  }
}

pz::TColorList FourGreys() {
  return {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF};
}

const platform::TBitmap& Picture(std::int64_t side, std::int64_t kind) {
  static std::map<std::pair<std::int64_t, std::int64_t>, std::unique_ptr<platform::TBitmap>> made;
  auto& slot = made[{side, kind}];
  if (slot) return *slot;
  slot = std::make_unique<platform::TBitmap>();
  const auto s = static_cast<std::int32_t>(side);
  // The raster starts without defined contents, so the loops below must write every pixel.
  slot->SetSizeUninitialized(s, s);
  const pz::TColorList greys = FourGreys();
  for (std::int32_t y = 0; y < s; ++y) {
    platform::TColor* line = slot->ScanLine(y);
    for (std::int32_t x = 0; x < s; ++x) {
      const auto p = static_cast<std::uint32_t>(y) * static_cast<std::uint32_t>(s) +
                     static_cast<std::uint32_t>(x);
      // In bands, x = 450, y = 350 gives (2 + 1) % 4 = 3, white. In the gradients, x = 0x123, y =
      // 0x245 gives 0x094523: the low bytes, then bits 8 and 9 of both.
      if (kind == kBands)
        line[x] = greys[static_cast<std::size_t>((x / 200 + y / 300) % 4)];
      else if (kind == kNoise)
        line[x] = greys[Scramble(p) % 4];
      else if (kind == kManyColours)  // every 1024 x 1024 tile holds each colour once
        line[x] = (x & 0xFF) | (y & 0xFF) << 8 | ((x >> 8 & 3) | (y >> 8 & 3) << 2) << 16;
      else
        line[x] = ManyColours(p);
    }
  }
  return *slot;
}

const std::string& RawFile(std::int64_t side, std::int64_t kind, pz::TRawLayout layout) {
  Files& files = TheFiles();
  std::string& name = files.names[{side, kind, layout}];
  if (!name.empty()) return name;
  name = files.folder + "/" + std::to_string(side) + "-" + std::to_string(kind) + "-" +
         (layout == pz::rlRLE ? "rle" : "packed") + ".raw";
  const platform::TBitmap& picture = Picture(side, kind);
  // The palette is the four greys whatever the kind, so it fits only kBands and kNoise.
  platform::SaveRaw(name, picture, FourGreys(), layout);
  return name;
}

std::string ScratchName(const std::string& stem) {
  return TheFiles().folder + "/" + stem;
}

}  // namespace bench
