/*
 * Builds an image whose single block is owned by image.memory while image.view describes its rows;
 * an unusable size or a failed allocation gives back the image without a view set.
 */
#include "core/image.h"

#include <cstring>

namespace pz {

TImage NewImage(std::int32_t width, std::int32_t height, TPixelFormat format,
                std::size_t rowAlignment) {
  TImage image;
  if (width <= 0 || height <= 0 || std::int64_t{width} * height > kMaxPixels) return image;
  if (rowAlignment == 0) rowAlignment = 1;
  const std::size_t used = RowBytes(format, static_cast<std::size_t>(width));
  // Rounds up to the alignment: 10 used bytes at alignment 4 make a stride of 12.
  const std::size_t stride = (used + rowAlignment - 1) / rowAlignment * rowAlignment;
  void* block = AllocateLarge(stride * static_cast<std::size_t>(height));
  if (block == nullptr) return image;
  try {
    image.memory =
        std::shared_ptr<const void>(block, [](const void* p) { FreeLarge(const_cast<void*>(p)); });
  } catch (const std::bad_alloc&) {
    return image;  // the shared_ptr freed the block
  }
  auto* rows = static_cast<std::uint8_t*>(block);
  // Only the padding is zeroed; the pixels are left for the caller to write.
  if (stride != used)
    for (std::int32_t y = 0; y < height; ++y)
      std::memset(rows + static_cast<std::size_t>(y) * stride + used, 0, stride - used);
  image.view = {rows, width, height, static_cast<std::ptrdiff_t>(stride), format};
  return image;
}

}  // namespace pz
