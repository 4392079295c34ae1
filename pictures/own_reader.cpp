#include "pictures/own_reader.h"

namespace pictures {

TPicture NewPicture(std::int32_t width, std::int32_t height, pz::TPixelFormat format) {
  TPicture picture;
  if (width <= 0 || height <= 0 || std::int64_t{width} * height > pz::kMaxPixels) return picture;
  const auto stride =
      static_cast<std::size_t>(width) * static_cast<std::size_t>(pz::PixelBytes(format));
  void* block = pz::AllocateLarge(stride * static_cast<std::size_t>(height));
  if (block == nullptr) return picture;
  picture.pixels = std::shared_ptr<const void>(
      block, [](const void* p) { pz::FreeLarge(const_cast<void*>(p)); });
  picture.view = {static_cast<const std::uint8_t*>(block), width, height,
                  static_cast<std::ptrdiff_t>(stride), format};
  return picture;
}

bool ReadOwnFormat(const std::uint8_t*, std::size_t, TUse, TPicture&) {
  return false;
}

}  // namespace pictures
