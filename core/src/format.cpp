/*
 * Allocates large blocks in whole kLargeBlock units, and works out from a raw file's first bytes
 * what picture it claims to hold. ReadHeader refuses only a file that is too short, so width and
 * height may still be negative or huge until CheckRasterSize or HeaderJudgement has looked at
 * them. MaxFileBytes makes that check itself before it turns the header into a byte limit.
 */
#include "core/format.h"

#include <cstdlib>
#include <string>

namespace pz {

namespace {
void (*largeBlockAdvice)(void*, std::size_t) = nullptr;
}  // namespace

void SetLargeBlockAdvice(void (*advise)(void* block, std::size_t bytes)) {
  largeBlockAdvice = advise;
}

void AdviseLarge(void* block, std::size_t bytes) {
  if (largeBlockAdvice != nullptr && block != nullptr) largeBlockAdvice(block, bytes);
}

void* AllocateLarge(std::size_t bytes) {
  if (bytes < kLargeBlock) return std::malloc(bytes == 0 ? 1 : bytes);
  if (bytes > static_cast<std::size_t>(-1) - kLargeBlock) return nullptr;
  // aligned_alloc wants a multiple of the alignment; the test above keeps this sum from wrapping
  // round to a small size.
  const std::size_t rounded = (bytes + kLargeBlock - 1) / kLargeBlock * kLargeBlock;
  void* block = std::aligned_alloc(kLargeBlock, rounded);
  AdviseLarge(block, rounded);
  return block;
}

TStatus ReadHeader(TRawBytes file, TRawHeader& header) {
  if (static_cast<std::int64_t>(file.size) < kHeaderSize) return Fail(TCode::kTooShort);
  header.width = LittleEndian32(file.data);
  header.height = LittleEndian32(file.data + 4);
  // The word at offset 8 marks the run-length layout when it equals four times the height, such as
  // 400 for 100 rows.
  header.layout = static_cast<std::int64_t>(file.size) >= kLayoutTestSize &&
                          std::int64_t{4} * header.height == LittleEndian32(file.data + 8)
                      ? rlRLE
                      : rlPacked;
  return Ok();
}

TStatus CheckRasterSize(std::int32_t width, std::int32_t height) {
  // Zero goes first, so 0 x -5 passes as an empty raster.
  if (width == 0 || height == 0) return Ok();
  if (width < 0 || height < 0) return Fail(TCode::kOutOfResources);
  if (std::int64_t{width} * height > kMaxPixels) return OverThePixelCap();
  return Ok();
}

std::string HeaderJudgement(std::int32_t width, std::int32_t height) {
  const std::string size =
      "width " + std::to_string(width) + ", height " + std::to_string(height) + ": ";
  if (width < 0 || height < 0)
    return std::string(kNotVisualRawText) + " (" + size + "a negative size)";
  if (std::int64_t{width} * height > kMaxPixels)
    return std::string(kNotVisualRawText) + " (" + size + "more than " +
           std::to_string(kMaxPixels) + " pixels)";
  return {};
}

TStatus CheckHeaderSize(const TRawHeader& header) {
  TStatus status = CheckRasterSize(header.width, header.height);
  if (!status.Ok()) status.reason = HeaderJudgement(header.width, header.height);
  return status;
}

std::int64_t MaxFileBytes(const TRawHeader& header) {
  const std::int32_t width = header.width, height = header.height;
  if (!CheckRasterSize(width, height).Ok()) return kHeaderSize;  // refused for its size
  const std::int64_t pixels = HasRaster(width, height) ? std::int64_t{width} * height : 0;
  // Two pixels share a byte, rounded up: 5 pixels take 3 bytes.
  if (header.layout == rlPacked) return kHeaderSize + (pixels + 1) / 2;
  // A negative height gets this far when the width is zero.
  if (height < 0 || height >= kRowTableEntryLimit) return kHeaderSize;  // no table can be had
  return kHeaderSize + std::int64_t{4} * height + pixels;
}

}  // namespace pz
