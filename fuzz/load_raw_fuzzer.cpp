// libFuzzer target: any bytes as a Visual RAW file, through the loader and the
// inspection. The loader must end in a bitmap of grey levels, a refusal, or one of the
// platform's errors; the inspection must describe every file the loader accepts.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 8) {
    const std::int64_t pixels =
        std::int64_t{codec::LittleEndian32(data)} * codec::LittleEndian32(data + 4);
    if (pixels > fuzzing::kMaxFuzzPixels) return 0;
  }
  static const fuzzing::ScratchFile scratch;
  scratch.Write(data, size);

  std::optional<codec::TRawInfo> info;
  try {
    info = codec::InspectRaw(scratch.Name());
  } catch (const platform::Exception&) {
  }
  if (info) {
    using fuzzing::Require;
    Require(info->fileSize == static_cast<std::int64_t>(size));
    Require(info->runBytes >= 0 && info->runBytes <= info->fileSize);
    Require(info->layout == codec::rlRLE || info->runBytes == 0);
  }

  platform::TUnattendedHost host;
  try {
    const auto bitmap = codec::LoadRaw(scratch.Name(), host);
    // Whatever the loader reads, the inspection reads too, and sees the same header.
    fuzzing::Require(info.has_value());
    if (!bitmap) {
      fuzzing::Require(info->layout == codec::rlRLE);  // only RLE files are refused
      return 0;
    }
    fuzzing::Require(bitmap->Width() == info->width && bitmap->Height() == info->height);
    for (platform::TColor c : bitmap->Pixels())
      if (c != platform::clWhite) fuzzing::IndexOfGrey(c);
  } catch (const platform::Exception&) {
  }
  return 0;
}
