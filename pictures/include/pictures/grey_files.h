// Visual RAW files as grey pictures of one byte a pixel, and grey pictures written in the
// formats written here without Qt: a quarter of the memory of a bitmap on the way in, PNG
// files of two or four bits a pixel (or 8-bit grey) and PGM files on the way out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/image.h"
#include "platform/host.h"

namespace pictures {

// Decodes as LoadRaw does, pixel for pixel, into grey bytes instead of a bitmap: out is
// kGrey8, the four grey levels and white (255) where the file reaches no pixel, of the
// header's dimensions; null pixels when the file makes no raster. False, out null, when
// the loader refused the file (it showed its refusal box). Raises what LoadRaw raises.
bool LoadRawGrey(const std::string& fileName, platform::THost& host, pz::TImage& out);

// What DecodeRawToOwnFormat decoded.
struct TDecodedPicture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool raster = false;     // false: no pixels, and nothing was written
  std::int64_t white = 0;  // pixels the file does not reach
};

using TWrite = std::function<void(const void* data, std::size_t size)>;

// Decodes the Visual RAW file fileName as LoadRawGrey does and writes the picture through
// write in format ("png" or "pgm": WriteOwnFormat's bytes of LoadRawGrey's picture) a row
// at a time, never whole in memory. The file is walked once without drawing first (a
// PNG's sample rows drawn then), so write is called only for a file that decodes. False
// when the loader refused the file (it showed why); raises what LoadRawGrey raises, what
// write raises and "<failure>: the PNG encoder failed".
bool DecodeRawToOwnFormat(const std::string& fileName, const std::string& format,
                          platform::THost& host, const std::string& failure, const TWrite& write,
                          TDecodedPicture& picture);

// The screen a written Visual RAW file shows, as decode writes it. Raises the loader's
// errors, and platform::Error when the file is refused or holds no pixels.
pz::TImage DecodedScreen(const std::string& rawFile, platform::THost& host);

// True for grey pixels holding nothing but the four grey levels and white.
bool IsRawGrey(const pz::TPixelView& grey);

// Writes such pixels through write as an indexed PNG of 2 bits a pixel, or 4 when white is
// left: deflated at zlib's default level, or stored when it is noise that does not
// shrink. Raises what write raises; false when libpng failed.
bool WriteRawGreyPng(const pz::TPixelView& grey, const TWrite& write);

// Grey pixels in the formats written here rather than by Qt: decoded pictures as PNGs of
// 2 or 4 bits a pixel, other grey ones as 8-bit PNGs with one filter at zlib's fastest
// level (Qt tries every filter at its default) and as PGMs in one piece (the bytes Qt's
// writer makes, without its 16 KiB writes). format is "png" or "pgm"; false, with nothing
// written, for the others. Raises what write raises, and "<failure>: the PNG encoder
// failed".
bool WriteOwnFormat(const pz::TPixelView& grey, const std::string& format,
                    const std::string& failure, const TWrite& write);

// The same into fileName, as a Visual RAW file is written (through platform::TSaveFile):
// the file appears only complete, a failure leaves an existing file untouched and no file
// behind. False, with nothing done, for a format not written here.
bool WriteOwnFormatFile(const pz::TPixelView& grey, const std::string& format,
                        const std::string& fileName);

}  // namespace pictures
