#include "pictures/grey_files.h"

#include <cstring>

#include "core/decode.h"
#include "core/format.h"
#include "pictures/picture.h"
#include "pictures/png_writer.h"
#include "platform/errors.h"
#include "platform/raw_files.h"
#include "platform/save_file.h"

namespace pictures {

namespace {

// The pictures written here: grey ones, as PNG or PGM.
bool IsOwnFormat(const pz::TPixelView& grey, const std::string& format) {
  return grey.format == pz::TPixelFormat::kGrey8 && (format == "png" || format == "pgm");
}

}  // namespace

bool LoadRawGrey(const std::string& fileName, platform::THost& host, pz::TImage& out) {
  pz::TGreyImageSink sink(out, false, kQtRowAlignment);
  if (platform::LoadRaw(fileName, sink, host)) return true;
  out = {};
  return false;
}

pz::TImage DecodedScreen(const std::string& rawFile, platform::THost& host) {
  pz::TImage screen;
  if (!LoadRawGrey(rawFile, host, screen) || screen.Null())
    throw platform::Error("Cannot preview " + rawFile + ": it does not decode to a picture");
  return screen;
}

bool IsRawGrey(const pz::TPixelView& grey) {
  if (grey.format != pz::TPixelFormat::kGrey8) return false;
  for (std::int32_t y = 0; y < grey.height; ++y) {
    const std::uint8_t* line = grey.Row(y);
    std::uint32_t known = 1;
    for (std::int32_t x = 0; x < grey.width; ++x) known &= pz::IsGreyOrWhite(line[x]);
    if (!known) return false;
  }
  return true;
}

bool WriteRawGreyPng(const pz::TPixelView& grey, const TWrite& write) {
  bool white = false;
  const auto width = static_cast<std::size_t>(grey.width);
  for (std::int32_t y = 0; y < grey.height && !white; ++y)
    white = std::memchr(grey.Row(y), pz::kWhiteByte, width) != nullptr;
  return WriteGreyPng(
      grey.width, grey.height, white, [&](int y, std::uint8_t*) { return grey.Row(y); },
      [&](const std::uint8_t* data, std::size_t size) { write(data, size); });
}

bool WriteOwnFormat(const pz::TPixelView& grey, const std::string& format,
                    const std::string& failure, const TWrite& write) {
  if (!IsOwnFormat(grey, format)) return false;
  bool written = true;
  if (format == "png" && IsRawGrey(grey)) {
    written = WriteRawGreyPng(grey, write);
  } else if (format == "png") {
    written = WriteGrey8Png(
        grey.width, grey.height, [&](int y, std::uint8_t*) { return grey.Row(y); },
        [&](const std::uint8_t* data, std::size_t size) { write(data, size); });
  } else {  // pgm
    const std::string header =
        "P5\n" + std::to_string(grey.width) + " " + std::to_string(grey.height) + "\n255\n";
    write(header.data(), header.size());
    const auto width = static_cast<std::size_t>(grey.width);
    if (static_cast<std::size_t>(grey.stride) == width)
      write(grey.pixels, width * static_cast<std::size_t>(grey.height));
    else
      for (std::int32_t y = 0; y < grey.height; ++y) write(grey.Row(y), width);
  }
  if (!written) throw platform::Error(failure + ": the PNG encoder failed");
  return true;
}

bool WriteOwnFormatFile(const pz::TPixelView& grey, const std::string& format,
                        const std::string& fileName) {
  if (!IsOwnFormat(grey, format)) return false;
  platform::TSaveFile saveFile(fileName);
  WriteOwnFormat(grey, format, "Cannot write " + fileName,
                 [&](const void* data, std::size_t size) { saveFile.Write(data, size); });
  saveFile.Commit();
  return true;
}

}  // namespace pictures
