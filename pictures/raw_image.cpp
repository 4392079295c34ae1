#include "pictures/raw_image.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/decode.h"
#include "pictures/image_files.h"
#include "pictures/png_writer.h"
#include "platform/errors.h"
#include "platform/raw_files.h"
#include "platform/save_file.h"

namespace pictures {

namespace {

constexpr std::uint8_t kWhite = 0xFF;

using pz::GreyByte;

// The loader's sink: a grey image of the header's size.
class TGreySink : public pz::TPixelSink {
 public:
  pz::TStatus Begin(std::int32_t width, std::int32_t height, pz::TRasterTarget& target) override {
    width_ = width;
    height_ = height;
    if (!pz::HasRaster(width, height)) return pz::Ok();
    QImage image = LargeImage(width, height, QImage::Format_Grayscale8);
    if (image.isNull()) return pz::Fail(pz::TCode::kOutOfResources);
    image_ = std::move(image);
    // The decoder writes every pixel through the memory itself: scanLine() would detach.
    target.pixels = const_cast<std::uint8_t*>(std::as_const(image_).constBits());
    target.stride = image_.bytesPerLine();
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

}  // namespace

TRawImage LoadRawImage(const std::string& fileName, platform::THost& host) {
  TGreySink sink;
  const bool loaded = platform::LoadRaw(fileName, sink, host);
  return sink.Result(!loaded);
}

bool IsRawGreyImage(const QImage& image) {
  if (image.format() != QImage::Format_Grayscale8) return false;
  // QImage's accessors are calls into Qt: asked once, not for every pixel.
  const int width = image.width();
  const int height = image.height();
  const TPositions at;
  for (int y = 0; y < height; ++y) {
    const uchar* line = image.constScanLine(y);
    std::uint32_t foreign = 0;
    for (int x = 0; x < width; ++x) foreign |= at.Foreign(line[x]);
    if (foreign) return false;
  }
  return true;
}

bool WriteRawGreyPng(const QImage& image,
                     const std::function<void(const void* data, std::size_t size)>& write) {
  bool white = false;
  const auto width = static_cast<std::size_t>(image.width());
  for (int y = 0; y < image.height() && !white; ++y)
    white = std::memchr(image.constScanLine(y), kWhite, width) != nullptr;
  return WriteGreyPng(
      image.width(), image.height(), white,
      [&](int y, std::uint8_t*) { return image.constScanLine(y); },
      [&](const std::uint8_t* data, std::size_t size) { write(data, size); });
}

}  // namespace pictures
