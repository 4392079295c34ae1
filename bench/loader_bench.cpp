// Decoding speed of both layouts, for pictures of a screen's size and larger.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec/loader.h"

namespace {

// Converting to unsigned first makes the shifts pick out the two's complement bytes, lowest first.
void PutLe32(std::vector<std::uint8_t>& out, std::int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(std::uint32_t(v) >> (8 * i)));
}

// A side x side picture of stripes 5 pixels wide, so RLE rows hold many runs.
std::vector<std::uint8_t> MakeFile(std::int32_t side, bool rle) {
  std::vector<std::uint8_t> out;
  PutLe32(out, side);
  PutLe32(out, side);
  const auto index = [](std::int32_t x, std::int32_t y) { return ((x + y) / 5) & 3; };
  if (rle) {
    std::vector<std::uint8_t> runs;
    for (std::int32_t y = 0; y < side; ++y) {
      // Each table entry is the distance from itself to its row's first run: the rest of the
      // table, 4 * side - 4 * y bytes, plus the runs gathered so far. With side 320, row 0 gets
      // 1280 and row 1 gets 64 + 1280 - 4 = 1340.
      PutLe32(out, std::int32_t(runs.size()) + 4 * side - 4 * y);
      for (std::int32_t x = 0; x < side;) {
        // A run ends with its row or at 63 pixels, since the count has six bits above the two-bit
        // index: 63 * 4 + 3 = 255 just fills the byte.
        std::int32_t n = 1;
        while (x + n < side && n < 63 && index(x + n, y) == index(x, y)) ++n;
        runs.push_back(std::uint8_t(n * 4 + index(x, y)));
        x += n;
      }
    }
    out.insert(out.end(), runs.begin(), runs.end());
  } else {
    const std::int64_t pixels = std::int64_t{side} * side;
    // Two pixels share a byte, the first in the low four bits. An odd last pixel is paired with 0.
    for (std::int64_t p = 0; p < pixels; p += 2) {
      const auto at = [&](std::int64_t q) {
        return q < pixels ? index(std::int32_t(q % side), std::int32_t(q / side)) : 0;
      };
      out.push_back(std::uint8_t(at(p) + 16 * at(p + 1)));
    }
  }
  return out;
}

void BM_LoadRaw(benchmark::State& state) {
  const auto side = std::int32_t(state.range(0));
  const bool rle = state.range(1) != 0;
  std::string name = "/tmp/pallarizer-bench-XXXXXX";
  // mkstemp writes the unique name into the string itself, which LoadRaw and remove then use.
  const int fd = ::mkstemp(name.data());
  const std::vector<std::uint8_t> bytes = MakeFile(side, rle);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::abort();
  ::close(fd);
  platform::TUnattendedHost host;
  for (auto _ : state) benchmark::DoNotOptimize(codec::LoadRaw(name, host));
  state.SetItemsProcessed(state.iterations() * side * side);
  state.SetLabel(rle ? "rle" : "packed");
  std::remove(name.c_str());
}

BENCHMARK(BM_LoadRaw)->ArgsProduct({{320, 2048}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
