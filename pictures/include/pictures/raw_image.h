// Visual RAW files as Qt images of one byte per pixel, for the command-line tool: a
// quarter of the memory of a bitmap on the way in, and PNG files of two or four bits a
// pixel on the way out.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/host.h"
#include "platform/save_file.h"

namespace pictures {

struct TRawImage {
  bool refused = false;    // the loader showed its refusal box; there is no picture
  std::int32_t width = 0;  // the header's dimensions
  std::int32_t height = 0;
  // Format_Grayscale8: the four grey levels, and white (255) where the file reaches no
  // pixel. Null when the file makes no raster.
  QImage image;
};

// Decodes as LoadRaw does, pixel for pixel, into a grey image instead of a bitmap.
// Raises what LoadRaw raises, EOutOfResources also when Qt refuses the image.
TRawImage LoadRawImage(const std::string& fileName, platform::THost& host);

// True for a Format_Grayscale8 image holding nothing but the four grey levels and white.
bool IsRawGreyImage(const QImage& image);

// Writes such an image through write as an indexed PNG of 2 bits a pixel, or 4 when white
// is left: deflated at zlib's default level, or stored when it is noise that does not
// shrink. Raises what write raises; false when libpng failed.
bool WriteRawGreyPng(const QImage& image,
                     const std::function<void(const void* data, std::size_t size)>& write);

}  // namespace pictures
