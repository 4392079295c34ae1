// Writes the whole-process benchmarks' pictures: a side x side PGM of the four grey
// levels a Visual RAW file decodes to, in bands or at random.
//   make_picture SIDE bands|noise OUTPUT.pgm
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_picture SIDE bands|noise OUTPUT.pgm\n");
    return 2;
  }
  const long side = std::strtol(argv[1], nullptr, 10);
  const bool noise = std::string(argv[2]) == "noise";
  if (side <= 0 || side > 16384) return 2;
  const std::uint8_t greys[] = {0x00, 0x53, 0xA6, 0xF9};
  std::FILE* out = std::fopen(argv[3], "wb");
  if (!out) return 1;
  std::fprintf(out, "P5\n%ld %ld\n255\n", side, side);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(side));
  std::uint32_t state = 12345;
  for (long y = 0; y < side; ++y) {
    for (long x = 0; x < side; ++x) {
      state = state * 1664525u + 1013904223u;  // a fixed sequence: the same picture each run
      const auto level =
          noise ? (state >> 30) : static_cast<std::uint32_t>((x / 200 + y / 300) % 4);
      row[static_cast<std::size_t>(x)] = greys[level];
    }
    if (std::fwrite(row.data(), 1, row.size(), out) != row.size()) return 1;
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
