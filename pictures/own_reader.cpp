// The picture files read without Qt: a new picture's memory, and the choice of the reader
// by the file's first bytes (own_png.cpp, own_pnm.cpp; few_colours.cpp for indexes).
#include "pictures/own_reader.h"

#include <cstring>
#include <memory>

#include "core/format.h"
#include "own_formats.h"
#include "pictures/signatures.h"

namespace pictures {

TPicture NewPicture(std::int32_t width, std::int32_t height, pz::TPixelFormat format) {
  TPicture picture;
  if (width <= 0 || height <= 0 || std::int64_t{width} * height > pz::kMaxPixels) return picture;
  // Rows of whole 32-bit words, as Qt lays out its images and wants those it is handed;
  // the bytes that round a row up are 0, as writers of BMP files copy them out.
  const std::size_t used = pz::RowBytes(format, static_cast<std::size_t>(width));
  const std::size_t stride = (used + 3) / 4 * 4;
  void* block = pz::AllocateLarge(stride * static_cast<std::size_t>(height));
  if (block == nullptr) return picture;
  auto* rows = static_cast<std::uint8_t*>(block);
  if (stride != used)
    for (std::int32_t y = 0; y < height; ++y)
      std::memset(rows + static_cast<std::size_t>(y) * stride + used, 0, stride - used);
  picture.pixels = std::shared_ptr<const void>(
      block, [](const void* p) { pz::FreeLarge(const_cast<void*>(p)); });
  picture.view = {rows, width, height, static_cast<std::ptrdiff_t>(stride), format};
  return picture;
}

bool MayBeOwnFormat(const std::uint8_t* head, std::size_t size) {
  const TFileKind kind = FileKindOf(head, size);
  return kind == TFileKind::kPng || kind == TFileKind::kPnm;
}

bool ReadOwnFormat(const std::uint8_t* bytes, std::size_t size, TUse use, TPicture& out) {
  const TFileKind kind = FileKindOf(bytes, size);
  if (kind == TFileKind::kPnm) return own::ReadPnm(bytes, size, out);
  return kind == TFileKind::kPng && own::ReadPng(bytes, size, use, out);
}

}  // namespace pictures
