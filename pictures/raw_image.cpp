#include "pictures/raw_image.h"

#include <algorithm>
#include <cstring>

#include "codec/loader.h"
#include "codec/visual_raw.h"
#include "pictures/png_writer.h"
#include "platform/errors.h"
#include "platform/raster_memory.h"
#include "platform/save_file.h"

namespace pictures {

namespace {

constexpr std::uint8_t kWhite = 0xFF;

std::uint8_t GreyByte(int colorIndex) {
  return static_cast<std::uint8_t>(codec::GreyLevel(colorIndex) & 0xFF);
}

// Raster memory (huge pages for large pictures) handed to a QImage, freed with it.
struct TBlock {
  void* data;
  std::size_t bytes;
};
void FreeBlock(void* info) {
  auto* block = static_cast<TBlock*>(info);
  platform::FreeRaster(block->data, block->bytes);
  delete block;
}

// The loader's sink: a grey image sized by the header with a bitmap's rules.
class TGreySink : public codec::TPixelSink {
 public:
  void SetWidth(std::int32_t width) override { SetSize(width, height_); }
  void SetHeight(std::int32_t height) override { SetSize(width_, height); }
  void Fill(std::int32_t x, std::int32_t y, std::int32_t count, int colorIndex) override {
    std::int32_t first = 0;
    std::int32_t end = 0;
    if (Clip(x, y, count, first, end))
      std::memset(image_.scanLine(y) + first, GreyByte(colorIndex),
                  static_cast<std::size_t>(end - first));
  }
  void Put(std::int32_t x, std::int32_t y, const std::uint8_t* indexes,
           std::int32_t count) override {
    std::int32_t first = 0;
    std::int32_t end = 0;
    if (!Clip(x, y, count, first, end)) return;
    std::uint8_t* line = image_.scanLine(y);
    for (std::int32_t i = first; i < end; ++i) line[i] = GreyByte(indexes[i - x]);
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
  void SetSize(std::int32_t width, std::int32_t height) {
    if (width == 0 || height == 0) {
      width_ = width;
      height_ = height;
      image_ = QImage();
      return;
    }
    if (width < 0 || height < 0) throw platform::EOutOfResources();
    if (std::int64_t{width} * height > platform::kMaxBitmapPixels)
      throw platform::EOutOfResources();
    const qsizetype bytesPerLine = (qsizetype{width} + 3) / 4 * 4;
    const auto bytes = static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(height);
    auto* block = new TBlock{nullptr, bytes};
    try {
      block->data = platform::AllocateRaster(bytes);
    } catch (const std::bad_alloc&) {
      delete block;
      throw platform::EOutOfResources();
    }
    QImage image(static_cast<uchar*>(block->data), width, height, bytesPerLine,
                 QImage::Format_Grayscale8, FreeBlock, block);
    if (image.isNull()) {
      FreeBlock(block);
      throw platform::EOutOfResources();
    }
    std::memset(block->data, kWhite, bytes);
    width_ = width;
    height_ = height;
    image_ = std::move(image);
  }

  bool Clip(std::int32_t x, std::int32_t y, std::int32_t count, std::int32_t& first,
            std::int32_t& end) const {
    if (image_.isNull()) return false;
    return TPixelSink::Clip(x, y, count, width_, height_, first, end);
  }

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
  const bool loaded = codec::LoadRaw(fileName, sink, host);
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

bool WriteRawGreyPng(const QImage& image, platform::TSaveFile& file) {
  bool white = false;
  for (int y = 0; y < image.height() && !white; ++y) {
    const uchar* line = image.constScanLine(y);
    white = std::memchr(line, kWhite, static_cast<std::size_t>(image.width())) != nullptr;
  }
  return WriteGreyPng(
      image.width(), image.height(), white,
      [&](int y, std::uint8_t*) { return image.constScanLine(y); },
      [&](const std::uint8_t* data, std::size_t size) { file.Write(data, size); });
}

}  // namespace pictures
