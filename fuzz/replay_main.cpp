// Runs a fuzz target without libFuzzer: every file given (or every file in a folder
// given), then a fixed number of deterministic mutations of them. Lets CTest exercise
// the target with any compiler.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Mutate(Bytes& b, std::mt19937& rng) {
  switch (rng() % 4) {
    case 0:  // flip a bit
      if (!b.empty()) b[rng() % b.size()] ^= std::uint8_t(1u << (rng() % 8));
      break;
    case 1:  // cut the tail
      if (!b.empty()) b.resize(rng() % b.size());
      break;
    case 2:  // append bytes
      for (unsigned n = rng() % 16; n > 0; --n) b.push_back(std::uint8_t(rng()));
      break;
    default:  // overwrite a byte with a boundary value
      if (!b.empty()) {
        static constexpr std::uint8_t kValues[] = {0x00, 0x01, 0x03, 0x04, 0x7F, 0x80, 0xFC, 0xFF};
        b[rng() % b.size()] = kValues[rng() % std::size(kValues)];
      }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Bytes> seeds;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path p(argv[i]);
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::directory_iterator(p))
        seeds.push_back(ReadAll(e.path()));
    } else {
      seeds.push_back(ReadAll(p));
    }
  }
  if (seeds.empty()) {
    std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
    return 2;
  }
  for (const Bytes& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());
  std::mt19937 rng(1);
  constexpr int kMutations = 3000;
  for (int i = 0; i < kMutations; ++i) {
    Bytes b = seeds[rng() % seeds.size()];
    for (unsigned n = 1 + rng() % 4; n > 0; --n) Mutate(b, rng);
    LLVMFuzzerTestOneInput(b.data(), b.size());
  }
  std::printf("%zu seeds and %d mutations ran cleanly\n", seeds.size(), kMutations);
  return 0;
}
