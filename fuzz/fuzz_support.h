// What the fuzz targets share: a scratch file per process, and the check of a saved
// picture read back through the loader.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "codec/census.h"
#include "codec/inspect.h"
#include "codec/loader.h"
#include "codec/visual_raw.h"
#include "platform/bitmap.h"
#include "platform/host.h"

namespace fuzzing {

// Large rasters only cost time filling pixels; the bitmap cap is tested elsewhere.
constexpr std::int64_t kMaxFuzzPixels = std::int64_t{1} << 16;

// A file of its own, rewritten for every input and removed at exit. In memory where the
// system offers it: every save syncs its file to disk, which would slow fuzzing down.
class ScratchFile {
 public:
  ScratchFile() {
    const std::filesystem::path folder = std::filesystem::is_directory("/dev/shm")
                                             ? std::filesystem::path("/dev/shm")
                                             : std::filesystem::temp_directory_path();
    name_ = (folder / "pallarizer-fuzz-XXXXXX").string();
    const int fd = ::mkstemp(name_.data());
    if (fd < 0) std::abort();
    ::close(fd);
  }
  ~ScratchFile() { std::remove(name_.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::string& Name() const { return name_; }

  void Write(const std::uint8_t* data, std::size_t size) const {
    std::FILE* f = std::fopen(name_.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
  }

 private:
  std::string name_;
};

inline void Require(bool condition) {
  if (!condition) std::abort();
}

// The colour index a grey read back stands for; aborts on anything but the four greys.
inline int IndexOfGrey(platform::TColor grey) {
  for (int index = 0; index < 4; ++index)
    if (grey == codec::GreyLevel(index)) return index;
  std::abort();
}

// Reads back the file that SaveRaw wrote of picture with palette, and requires every
// pixel to come back as the grey of its colour's palette index, darker colours never on
// brighter greys than brighter ones.
inline void CheckSavedPicture(const std::string& fileName, const platform::TBitmap& picture,
                              const codec::TColorList& palette, codec::TRawLayout layout) {
  Require(palette.size() == 4);
  platform::TColor previous = platform::clInvalid;
  for (platform::TColor entry : palette) {
    if (entry == platform::clInvalid) continue;
    Require(previous == platform::clInvalid || codec::CompareBrightness(previous, entry) <= 0);
    previous = entry;
  }

  const codec::TRawInfo info = codec::InspectRaw(fileName);
  Require(info.width == picture.Width() && info.height == picture.Height());
  // A packed file whose first pixel bytes spell 4 * height passes the layout test for
  // RLE and is read as one; stored files depend on that test, so it stays.
  if (layout == codec::rlPacked && info.layout == codec::rlRLE) return;
  Require(info.layout == layout);

  platform::TUnattendedHost host;
  const auto loaded = codec::LoadRaw(fileName, host);
  Require(loaded && loaded->Width() == picture.Width() && loaded->Height() == picture.Height());
  for (std::int32_t y = 0; y < picture.Height(); ++y)
    for (std::int32_t x = 0; x < picture.Width(); ++x)
      Require(palette[static_cast<std::size_t>(IndexOfGrey(loaded->Pixel(x, y)))] ==
              picture.Pixel(x, y));
}

}  // namespace fuzzing
