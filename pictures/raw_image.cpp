#include "pictures/raw_image.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <exception>

#include "core/decode.h"
#include "pictures/png_writer.h"
#include "platform/errors.h"
#include "platform/raw_files.h"
#include "platform/save_file.h"

namespace pictures {

namespace {

constexpr std::uint8_t kWhite = 0xFF;

using pz::GreyByte;

// Raster memory (huge pages for large pictures) handed to a QImage, freed with it.
struct TBlock {
  void* data;
  std::size_t bytes;
};
void FreeBlock(void* info) {
  auto* block = static_cast<TBlock*>(info);
  pz::FreeLarge(block->data);
  delete block;
}

// The loader's sink: a grey image of the header's size.
class TGreySink : public pz::TPixelSink {
 public:
  pz::TStatus Begin(std::int32_t width, std::int32_t height, pz::TRasterTarget& target) override {
    width_ = width;
    height_ = height;
    if (!pz::HasRaster(width, height)) return pz::Ok();
    const qsizetype bytesPerLine = (qsizetype{width} + 3) / 4 * 4;
    const auto bytes = static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(height);
    auto* block = new (std::nothrow) TBlock{pz::AllocateLarge(bytes), bytes};
    if (block == nullptr || block->data == nullptr) {
      delete block;
      return pz::Fail(pz::TCode::kOutOfResources);
    }
    QImage image(static_cast<uchar*>(block->data), width, height, bytesPerLine,
                 QImage::Format_Grayscale8, FreeBlock, block);
    if (image.isNull()) {
      FreeBlock(block);
      return pz::Fail(pz::TCode::kOutOfResources);
    }
    image_ = std::move(image);
    // The decoder writes every pixel through the block itself: scanLine() would detach.
    target.pixels = static_cast<std::uint8_t*>(block->data);
    target.stride = bytesPerLine;
    target.pixelBytes = 1;
    return pz::Ok();
  }

  TRawImage Result(bool refused) {
    TRawImage result;
    result.refused = refused;
    result.width = width_;
    result.height = height_;
    if (!refused) result.image = image_;
    return result;
  }

 private:
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  QImage image_;
};

// The grey bytes, compared rather than looked up in a table: the compiler then handles
// many bytes per instruction.
struct TPositions {
  std::uint8_t grey1 = GreyByte(1), grey2 = GreyByte(2), grey3 = GreyByte(3);
  // 1 for a byte that is none of the four greys and white.
  std::uint32_t Foreign(uchar v) const {
    return (v != 0) & (v != grey1) & (v != grey2) & (v != grey3) & (v != kWhite);
  }
};

// libpng's errors end the write (by longjmp back to WritePng) without a word on stderr;
// the caller reports them.
void OnPngError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

// Where libpng's output goes: the file, and the first error the file raised, which
// cannot travel through libpng's C frames and is raised again once libpng is done.
struct TPngOutput {
  const std::function<void(const void*, std::size_t)>& write;
  std::exception_ptr error;
};

void WriteToFile(png_structp png, png_bytep data, png_size_t length) {
  auto* output = static_cast<TPngOutput*>(png_get_io_ptr(png));
  try {
    output->write(data, length);
  } catch (...) {
    output->error = std::current_exception();
  }
  // Outside the handler: a longjmp out of it would never end the exception.
  if (output->error) png_error(png, "write failed");
}
void FlushFile(png_structp) {}

// libpng reports errors by longjmp to here, so nothing in this function may need a
// destructor. Returns false on such an error.
bool WriteGrey2(png_structp png, png_infop info, std::int32_t width, std::int32_t height,
                const std::uint8_t* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 2,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_buffer_size(png, 1 << 20);
  png_write_info(png, info);
  const std::size_t rowBytes = (static_cast<std::size_t>(width) + 3) / 4;
  for (std::int32_t y = 0; y < height; ++y)
    png_write_row(png, rows + rowBytes * static_cast<std::size_t>(y));
  png_write_end(png, info);
  return true;
}

}  // namespace

TRawImage LoadRawImage(const std::string& fileName, platform::THost& host) {
  TGreySink sink;
  const bool loaded = platform::LoadRaw(fileName, sink, host);
  return sink.Result(!loaded);
}

bool IsRawGreyImage(const QImage& image) {
  if (image.format() != QImage::Format_Grayscale8) return false;
  for (int y = 0; y < image.height(); ++y) {
    const uchar* line = image.constScanLine(y);
    const TPositions at;
    std::uint32_t foreign = 0;
    for (int x = 0; x < image.width(); ++x) foreign |= at.Foreign(line[x]);
    if (foreign) return false;
  }
  return true;
}

bool WriteRawGreyPng(const QImage& image,
                     const std::function<void(const void* data, std::size_t size)>& write) {
  bool white = false;
  for (int y = 0; y < image.height() && !white; ++y) {
    const uchar* line = image.constScanLine(y);
    white = std::memchr(line, kWhite, static_cast<std::size_t>(image.width())) != nullptr;
  }
  return WriteGreyPng(
      image.width(), image.height(), white,
      [&](int y, std::uint8_t*) { return image.constScanLine(y); },
      [&](const std::uint8_t* data, std::size_t size) { write(data, size); });
}

bool WriteGrey2Png(std::int32_t width, std::int32_t height, const std::uint8_t* rows,
                   const std::function<void(const void* data, std::size_t size)>& write) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  TPngOutput output{write, nullptr};
  png_set_write_fn(png, &output, WriteToFile, FlushFile);
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  const bool written = WriteGrey2(png, info, width, height, rows);
  png_destroy_write_struct(&png, &info);
  if (output.error) std::rethrow_exception(output.error);
  return written;
}

}  // namespace pictures
