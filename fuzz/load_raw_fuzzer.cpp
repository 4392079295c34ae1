// libFuzzer target: any bytes as a Visual RAW file. The loader must end in a bitmap of
// grey levels, a refusal, or one of the platform's errors; nothing else.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "codec/loader.h"

namespace {

// One file, rewritten for every input and removed at exit.
struct ScratchFile {
  ScratchFile() {
    const int fd = ::mkstemp(name.data());
    if (fd < 0) std::abort();
    ::close(fd);
  }
  ~ScratchFile() { std::remove(name.c_str()); }
  std::string name = "/tmp/pallarizer-fuzz-XXXXXX";
};

// Large rasters only cost time filling white pixels; the cap itself is tested elsewhere.
constexpr std::int64_t kMaxFuzzPixels = std::int64_t{1} << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 8) {
    const std::int64_t pixels =
        std::int64_t{codec::LittleEndian32(data)} * codec::LittleEndian32(data + 4);
    if (pixels > kMaxFuzzPixels) return 0;
  }
  static const ScratchFile scratch;
  const std::string& file = scratch.name;
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
  platform::TUnattendedHost host;
  try {
    const auto bitmap = codec::LoadRaw(file, host);
    if (bitmap) {
      for (platform::TColor c : bitmap->Pixels()) {
        if (c != platform::clWhite && c != codec::GreyLevel(0) && c != codec::GreyLevel(1) &&
            c != codec::GreyLevel(2) && c != codec::GreyLevel(3))
          std::abort();
      }
    }
  } catch (const platform::Exception&) {
  }
  return 0;
}
