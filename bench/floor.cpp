// The whole-process floor of a decode: allocate a raster of 4-byte pixels, fill it, copy
// it into a second one. Nothing a decode of that picture does can take less.
//   floor SIDE
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const long side = std::strtol(argv[1], nullptr, 10);
  if (side <= 0 || side > 16384) return 2;
  const auto count = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
  std::vector<std::uint32_t> first(count, 0xFFFFFFu);
  const std::unique_ptr<std::uint32_t[]> second(new std::uint32_t[count]);  // not filled
  std::memcpy(second.get(), first.data(), count * sizeof(std::uint32_t));
  // Keep the copy observable so that it is made.
  std::printf("%u\n", second[count / 2]);
  return 0;
}
