#include "pictures/png_reader.h"

#include <png.h>

#include <csetjmp>
#include <vector>

#include "pictures/signatures.h"
#include "platform/bitmap.h"
#include "platform/errors.h"

namespace pictures {

namespace {

std::uint32_t BigEndian32(const uchar* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | bytes[3];
}

struct TPngInput {
  QIODevice& device;
  std::string error;  // libpng's message, for the caller
};

void OnError(png_structp png, png_const_charp message) {
  static_cast<TPngInput*>(png_get_error_ptr(png))->error = message;
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

void ReadFromDevice(png_structp png, png_bytep data, png_size_t length) {
  auto* input = static_cast<TPngInput*>(png_get_io_ptr(png));
  if (input->device.read(reinterpret_cast<char*>(data), qint64(length)) != qint64(length))
    png_error(png, "Read Error");
}

// libpng reports errors by longjmp to here, so nothing in this function may need a
// destructor; the image and rows live in the caller. False on such an error.
bool Decode(png_structp png, png_infop info, QImage& image, std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (std::uint64_t{width} * height > std::uint64_t(platform::kMaxBitmapPixels)) {
    image = QImage();
    return true;  // the caller sees a null image of a size over the cap
  }
  const int depth = png_get_bit_depth(png, info);
  const int type = png_get_color_type(png, info);
  png_set_expand(png);  // palette to RGB, grey to 8 bits, tRNS to alpha
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  const bool wide = depth == 16;
  if (wide) {
    png_set_swap(png);  // QImage's 16-bit channels are in the machine's order
    png_set_filler(png, 0xFFFF, PNG_FILLER_AFTER);
  } else {
    png_set_bgr(png);  // ARGB32 is B, G, R, A in memory on a little-endian machine
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  image = QImage(int(width), int(height), wide ? QImage::Format_RGBA64 : QImage::Format_ARGB32);
  if (image.isNull()) return true;
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.scanLine(int(y));
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

bool IsPngBeyondQtsReader(QIODevice& device) {
  const QByteArray head = device.peek(24);
  const auto* bytes = reinterpret_cast<const uchar*>(head.constData());
  if (head.size() < 24 || FileKindOf(bytes, 24) != TFileKind::kPng || head.mid(12, 4) != "IHDR")
    return false;
  return BigEndian32(bytes + 16) > kQtPngSideLimit || BigEndian32(bytes + 20) > kQtPngSideLimit;
}

QImage ReadPngWithLibpng(QIODevice& device, const std::string& name) {
  TPngInput input{device, {}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &input, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    throw platform::EOutOfResources();
  }
  png_set_read_fn(png, &input, ReadFromDevice);
  const auto cap = static_cast<png_uint_32>(platform::kMaxBitmapPixels);
  png_set_user_limits(png, cap, cap);
  QImage image;
  std::vector<png_bytep> rows;
  const bool decoded = Decode(png, info, image, rows);
  const bool overTheCap =
      decoded && image.isNull() &&
      std::uint64_t{png_get_image_width(png, info)} * png_get_image_height(png, info) >
          std::uint64_t(platform::kMaxBitmapPixels);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!decoded)
    throw platform::Exception("Cannot read picture " + name +
                              ": Unable to read image data (libpng error: " + input.error + ")");
  if (overTheCap) throw platform::EOverThePixelCap();
  if (image.isNull()) throw platform::EOutOfResources();
  return image;
}

}  // namespace pictures
