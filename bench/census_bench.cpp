// The colour census of a picture with a million distinct colours, and saving a large
// picture in both layouts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/census.h"
#include "codec/saver.h"

namespace {

using platform::TBitmap;
using platform::TColor;

// 1024 x 1024 pixels, every one a different colour.
TBitmap MillionColours() {
  TBitmap bitmap;
  bitmap.SetSize(1024, 1024);
  for (int y = 0; y < 1024; ++y)
    for (int x = 0; x < 1024; ++x) bitmap.SetPixel(x, y, TColor(y * 1024 + x) * 13 % 0x1000000);
  return bitmap;
}

void BM_CollectColorsMillionColours(benchmark::State& state) {
  const TBitmap bitmap = MillionColours();
  platform::TUnattendedHost host;
  for (auto _ : state) benchmark::DoNotOptimize(codec::CollectColors(bitmap, host));
  state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}
BENCHMARK(BM_CollectColorsMillionColours)->Unit(benchmark::kMillisecond);

// The yardstick for the census: one plain pass that reads every pixel and lets the host
// process messages, as the census does, and copies each colour into a list.
void BM_OnePassOverMillionColours(benchmark::State& state) {
  const TBitmap bitmap = MillionColours();
  platform::TUnattendedHost unattended;
  platform::THost& host = unattended;  // called through the interface, as the census does
  for (auto _ : state) {
    std::vector<TColor> colors;
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x) {
        colors.push_back(bitmap.Pixel(x, y));
        host.ProcessMessages();
      }
    benchmark::DoNotOptimize(colors.data());
  }
  state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}
BENCHMARK(BM_OnePassOverMillionColours)->Unit(benchmark::kMillisecond);

// 4096 x 2048 pixels of four colours in stretches of varying length.
void BM_SaveRaw(benchmark::State& state) {
  const auto layout = static_cast<codec::TRawLayout>(state.range(0));
  const codec::TColorList palette{0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF};
  TBitmap bitmap;
  bitmap.SetSize(4096, 2048);
  for (int y = 0; y < 2048; ++y)
    for (int x = 0; x < 4096; ++x)
      bitmap.SetPixel(x, y, palette[std::size_t((x / (1 + y % 90) + y) % 4)]);
  const std::string file =
      (std::filesystem::temp_directory_path() / ("census_bench_" + std::to_string(::getpid())))
          .string();
  for (auto _ : state)
    codec::SaveRaw(file, bitmap, bitmap.Width(), bitmap.Height(), palette, layout);
  std::filesystem::remove(file);
  state.SetItemsProcessed(state.iterations() * 4096 * 2048);
}
BENCHMARK(BM_SaveRaw)->Arg(codec::rlRLE)->Arg(codec::rlPacked)->Unit(benchmark::kMillisecond);

}  // namespace
