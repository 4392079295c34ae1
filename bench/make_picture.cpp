// Writes the whole-process benchmarks' pictures: a side x side PGM of the four grey
// levels a Visual RAW file decodes to, in bands or at random; and, when asked, the same
// picture as 2-bit grey samples (level index 0 to 3, four pixels a byte, the first in the
// high bits), which ImageMagick reads with -size SIDExSIDE -depth 2 gray:FILE. Its own
// -depth 2 of the PGM would not do: it truncates 0x53 to 0, leaving three levels.
//   make_picture SIDE bands|noise OUTPUT.pgm [OUTPUT.gray2]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: make_picture SIDE bands|noise OUTPUT.pgm [OUTPUT.gray2]\n");
    return 2;
  }
  const long side = std::strtol(argv[1], nullptr, 10);
  const bool noise = std::string(argv[2]) == "noise";
  if (side <= 0 || side > 16384) return 2;
  const std::uint8_t greys[] = {0x00, 0x53, 0xA6, 0xF9};
  std::FILE* out = std::fopen(argv[3], "wb");
  if (!out) return 1;
  std::FILE* gray2 = argc == 5 ? std::fopen(argv[4], "wb") : nullptr;
  if (argc == 5 && !gray2) return 1;
  std::fprintf(out, "P5\n%ld %ld\n255\n", side, side);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(side));
  std::vector<std::uint8_t> packed(static_cast<std::size_t>((side + 3) / 4));
  std::uint32_t state = 12345;
  for (long y = 0; y < side; ++y) {
    for (long x = 0; x < side; ++x) {
      state = state * 1664525u + 1013904223u;  // a fixed sequence: the same picture each run
      const auto level =
          noise ? (state >> 30) : static_cast<std::uint32_t>((x / 200 + y / 300) % 4);
      row[static_cast<std::size_t>(x)] = greys[level];
      auto& byte = packed[static_cast<std::size_t>(x / 4)];
      byte = static_cast<std::uint8_t>((x % 4 == 0 ? 0 : byte) | level << (6 - 2 * (x % 4)));
    }
    if (std::fwrite(row.data(), 1, row.size(), out) != row.size()) return 1;
    if (gray2 && std::fwrite(packed.data(), 1, packed.size(), gray2) != packed.size()) return 1;
  }
  if (gray2 && std::fclose(gray2) != 0) return 1;
  return std::fclose(out) == 0 ? 0 : 1;
}
