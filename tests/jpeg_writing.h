// Test JPEGs written with libjpeg into memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

// After <cstddef> and <cstdio>: jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace jpeg_writing {

// The JPEG of width x height pixels whose samples (components a pixel, in the input
// colour space, rows top to bottom) are stored in the stored colour space at quality;
// adjust, when given, sets what else the test wants before the compression starts.
inline std::vector<std::uint8_t> Compress(
    std::vector<std::uint8_t> samples, int width, int height, int components, J_COLOR_SPACE input,
    J_COLOR_SPACE stored, int quality,
    const std::function<void(jpeg_compress_struct&)>& adjust = {}) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = components;
  info.in_color_space = input;
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, stored);
  jpeg_set_quality(&info, quality, TRUE);
  if (adjust) adjust(info);
  jpeg_start_compress(&info, TRUE);
  const std::size_t rowBytes = std::size_t(width) * std::size_t(components);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = samples.data() + info.next_scanline * rowBytes;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<std::uint8_t> bytes(out, out + size);
  std::free(out);
  return bytes;
}

}  // namespace jpeg_writing
