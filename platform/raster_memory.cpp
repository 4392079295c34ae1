#include "platform/raster_memory.h"

#include <sys/mman.h>

#include <cstdint>

#include "core/pixels.h"

namespace platform {

void UseHugePages() {
  pz::SetLargeBlockAdvice(AdviseHugePages);
}

void* AllocateRaster(std::size_t bytes) {
  UseHugePages();
  void* block = pz::AllocateLarge(bytes);
  if (!block) throw std::bad_alloc();
  return block;
}

void AdviseHugePages(void* block, std::size_t bytes) noexcept {
  // Only advice: where huge pages are off or unsupported the block stays as it is.
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (start + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
  const std::uintptr_t end = (start + bytes) / kHugePageSize * kHugePageSize;
  if (first < end) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

void FreeRaster(void* block, std::size_t) noexcept {
  pz::FreeLarge(block);
}

}  // namespace platform
