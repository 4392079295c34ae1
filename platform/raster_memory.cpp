#include "platform/raster_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace platform {

void* AllocateRaster(std::size_t bytes) {
  if (bytes < kHugePageThreshold) return ::operator new(bytes);
  if (bytes > static_cast<std::size_t>(-1) - kHugePageSize) throw std::bad_alloc();
  const std::size_t rounded = (bytes + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
  void* block = std::aligned_alloc(kHugePageSize, rounded);
  if (!block) throw std::bad_alloc();
  // Only advice: where huge pages are off or unsupported the block stays as it is.
  ::madvise(block, rounded, MADV_HUGEPAGE);
  return block;
}

void AdviseHugePages(void* block, std::size_t bytes) noexcept {
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (start + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
  const std::uintptr_t end = (start + bytes) / kHugePageSize * kHugePageSize;
  if (first < end) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

void FreeRaster(void* block, std::size_t bytes) noexcept {
  if (bytes < kHugePageThreshold)
    ::operator delete(block);
  else
    std::free(block);
}

}  // namespace platform
