// The library's speed at 1, 16 and 64 Mpx, next to the floors it is judged by: a plain read
// of every pixel and a memcpy of the raster, measured in the same run. ./bench.sh turns
// the figures into ratios.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "bench/pictures.h"
#include "core/census.h"
#include "core/encode.h"
#include "platform/raster_memory.h"
#include "platform/raw_files.h"

namespace {

// As the programs do when they start.
const bool hugePages = (platform::UseHugePages(), true);

using bench::Picture;
using platform::TColor;

void SetPixels(benchmark::State& state, std::int64_t side) {
  state.SetItemsProcessed(state.iterations() * side * side);
}

// Floor: read every pixel once, nothing more.
void BM_FloorRead(benchmark::State& state) {
  const std::int64_t side = state.range(0);
  const auto& pixels = Picture(side, bench::kNoise).Pixels();
  for (auto _ : state) {
    std::uint32_t sum = 0;
    for (const TColor p : pixels) sum += static_cast<std::uint32_t>(p);
    benchmark::DoNotOptimize(sum);
  }
  SetPixels(state, side);
}

// Floor: copy the raster into another one that is already in memory.
void BM_FloorMemcpy(benchmark::State& state) {
  const std::int64_t side = state.range(0);
  const auto& pixels = Picture(side, bench::kNoise).Pixels();
  std::vector<TColor> copy(pixels.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), pixels.data(), pixels.size() * sizeof(TColor));
    benchmark::ClobberMemory();
  }
  SetPixels(state, side);
}

void BM_LoadRaw(benchmark::State& state) {
  const std::int64_t side = state.range(0);
  const auto layout = static_cast<pz::TRawLayout>(state.range(2));
  const std::string& file = bench::RawFile(side, state.range(1), layout);
  platform::TUnattendedHost host;
  for (auto _ : state) benchmark::DoNotOptimize(platform::LoadRaw(file, host));
  SetPixels(state, side);
}

void BM_Census(benchmark::State& state) {
  const std::int64_t side = state.range(0);
  const platform::TBitmap& picture = Picture(side, state.range(1));
  platform::TUnattendedHost host;
  for (auto _ : state) benchmark::DoNotOptimize(platform::CollectColors(picture, host));
  SetPixels(state, side);
}

// BuildPalette and SaveRaw of four greys at random: the most run bytes there can be.
void BM_Save(benchmark::State& state) {
  const std::int64_t side = state.range(0);
  const auto layout = static_cast<pz::TRawLayout>(state.range(1));
  const platform::TBitmap& picture = Picture(side, bench::kNoise);
  platform::TUnattendedHost host;
  const pz::TColorList census = platform::CollectColors(picture, host).colors;
  const std::string file = bench::ScratchName("save.raw");
  for (auto _ : state) {
    pz::TColorList palette = census;
    platform::BuildPalette(palette);
    platform::SaveRaw(file, picture, palette, layout);
  }
  SetPixels(state, side);
}

// The same save into memory with the kernels of each vector unit (0 plain, 1 AVX2, 2 the
// widest the processor has: AVX-512 and its run kernel where present).
void BM_SaveKernels(benchmark::State& state) {
  const std::int64_t side = state.range(0);
  const auto layout = static_cast<pz::TRawLayout>(state.range(1));
  const pz::TVectorUnits units[] = {pz::TVectorUnits::kPlain, pz::TVectorUnits::kAvx2,
                                    pz::TVectorUnits::kWidest};
  pz::SetVectorUnits(units[state.range(2)]);
  const platform::TBitmap& picture = Picture(side, bench::kNoise);
  const pz::TColorList palette = bench::FourGreys();
  std::vector<std::uint8_t> file;
  for (auto _ : state) {
    if (!pz::EncodeRaw(picture.View(), palette, layout, file).Ok()) std::abort();
    benchmark::DoNotOptimize(file.data());
  }
  state.SetLabel(pz::KernelsInUse());
  pz::SetVectorUnits(pz::TVectorUnits::kWidest);
  SetPixels(state, side);
}

// Picture(side, kNoise) as its grey indexes, a quarter of a byte a pixel, as the programs
// read pictures of at most four colours; made once per side.
const std::vector<std::uint8_t>& NoiseIndexes(std::int64_t side) {
  static std::map<std::int64_t, std::vector<std::uint8_t>> made;
  std::vector<std::uint8_t>& packed = made[side];
  if (packed.empty()) {
    const auto& pixels = Picture(side, bench::kNoise).Pixels();
    std::vector<std::uint8_t> indexes(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i)
      indexes[i] = static_cast<std::uint8_t>(pixels[i] / 0x555555);  // FourGreys()
    packed.resize(indexes.size() / 4);
    pz::PackIndex2(indexes.data(), indexes.size(), packed.data());
  }
  return packed;
}

pz::TPixelView NoiseIndexView(std::int64_t side) {
  return {NoiseIndexes(side).data(), static_cast<std::int32_t>(side),
          static_cast<std::int32_t>(side), static_cast<std::ptrdiff_t>(side / 4),
          pz::TPixelFormat::kIndex2};
}

// The same a byte a pixel, as --reduce saves its levels; made once per side.
pz::TPixelView NoiseIndex8View(std::int64_t side) {
  static std::map<std::int64_t, std::vector<std::uint8_t>> made;
  std::vector<std::uint8_t>& indexes = made[side];
  if (indexes.empty()) {
    const auto& pixels = Picture(side, bench::kNoise).Pixels();
    for (const TColor p : pixels) indexes.push_back(static_cast<std::uint8_t>(p / 0x555555));
  }
  return {indexes.data(), static_cast<std::int32_t>(side), static_cast<std::int32_t>(side),
          static_cast<std::ptrdiff_t>(side), pz::TPixelFormat::kIndex8};
}

// The census of those indexes.
void BM_IndexedCensus(benchmark::State& state) {
  const std::int64_t side = state.range(0);
  const pz::TPixelView view = NoiseIndexView(side);
  pz::TCensus census;
  for (auto _ : state) {
    if (!pz::CollectColors(view, census).Ok()) std::abort();
    benchmark::DoNotOptimize(census.colors.data());
  }
  SetPixels(state, side);
}

// Their save into memory with the census palette, two bits a pixel (bytes 0) or a byte
// (bytes 1).
void BM_IndexedSave(benchmark::State& state) {
  const std::int64_t side = state.range(0);
  const auto layout = static_cast<pz::TRawLayout>(state.range(1));
  const pz::TPixelView view = state.range(2) != 0 ? NoiseIndex8View(side) : NoiseIndexView(side);
  pz::TCensus census;
  if (!pz::CollectColors(view, census).Ok() || !pz::BuildPalette(census.colors).Ok()) std::abort();
  std::vector<std::uint8_t> file;
  for (auto _ : state) {
    if (!pz::EncodeRaw(view, census.colors, layout, file).Ok()) std::abort();
    benchmark::DoNotOptimize(file.data());
  }
  SetPixels(state, side);
}

// A fresh raster filled once: with huge pages (as bitmaps get them) and without.
void BM_FreshRaster(benchmark::State& state) {
  const std::int64_t side = state.range(0);
  const bool huge = state.range(1) != 0;
  const auto bytes = static_cast<std::size_t>(side * side) * sizeof(TColor);
  for (auto _ : state) {
    void* block = nullptr;
    if (huge) {
      block = platform::AllocateRaster(bytes);
    } else {
      block = std::aligned_alloc(platform::kHugePageSize, bytes);
      if (!block) std::abort();
      ::madvise(block, bytes, MADV_NOHUGEPAGE);
    }
    std::memset(block, 0xFF, bytes);
    benchmark::DoNotOptimize(block);
    benchmark::ClobberMemory();
    if (huge)
      platform::FreeRaster(block, bytes);
    else
      std::free(block);
  }
  SetPixels(state, side);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgName("side");
  for (const std::int64_t side : bench::kSides) b->Arg(side);
}

void SizesAnd(benchmark::internal::Benchmark* b, const char* name,
              std::initializer_list<std::int64_t> values) {
  b->ArgNames({"side", name});
  for (const std::int64_t side : bench::kSides)
    for (const std::int64_t v : values) b->Args({side, v});
}

BENCHMARK(BM_FloorRead)->Apply(Sizes);
BENCHMARK(BM_FloorMemcpy)->Apply(Sizes);
BENCHMARK(BM_LoadRaw)->Apply([](benchmark::internal::Benchmark* b) {
  b->ArgNames({"side", "kind", "layout"});
  for (const std::int64_t side : bench::kSides)
    for (const std::int64_t kind : {bench::kBands, bench::kNoise})
      for (const std::int64_t layout : {pz::rlPacked, pz::rlRLE}) b->Args({side, kind, layout});
});
BENCHMARK(BM_Census)->Apply([](benchmark::internal::Benchmark* b) {
  SizesAnd(b, "kind", {bench::kNoise, bench::kManyColours, bench::kScattered});
});
BENCHMARK(BM_Save)->Apply([](benchmark::internal::Benchmark* b) {
  SizesAnd(b, "layout", {pz::rlPacked, pz::rlRLE});
});
BENCHMARK(BM_SaveKernels)->Apply([](benchmark::internal::Benchmark* b) {
  b->ArgNames({"side", "layout", "units"});
  for (const std::int64_t layout : {pz::rlPacked, pz::rlRLE})
    for (const std::int64_t units : {0, 1, 2}) b->Args({4096, layout, units});
});
BENCHMARK(BM_IndexedCensus)->Apply(Sizes);
BENCHMARK(BM_IndexedSave)->Apply([](benchmark::internal::Benchmark* b) {
  b->ArgNames({"side", "layout", "bytes"});
  for (const std::int64_t side : bench::kSides)
    for (const std::int64_t layout : {pz::rlPacked, pz::rlRLE})
      for (const std::int64_t bytes : {0, 1}) b->Args({side, layout, bytes});
});
BENCHMARK(BM_FreshRaster)->Apply([](benchmark::internal::Benchmark* b) {
  SizesAnd(b, "huge", {0, 1});
});

}  // namespace
