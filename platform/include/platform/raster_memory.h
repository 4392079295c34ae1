// Memory for large rasters. A fresh page costs more to touch for the first time than to
// fill, so rasters of several megabytes ask the kernel for transparent huge pages: one
// fault per 2 MiB instead of one per 4 KiB.
#pragma once

#include <cstddef>
#include <new>

namespace platform {

constexpr std::size_t kHugePageSize = std::size_t{2} << 20;
// Smaller blocks come from the ordinary heap: a huge page would mostly stay unused.
constexpr std::size_t kHugePageThreshold = kHugePageSize;

// Raises std::bad_alloc when the memory cannot be had. Blocks of kHugePageThreshold bytes
// or more are aligned to kHugePageSize and advised for huge pages (where the system
// offers them; elsewhere they are ordinary memory). The contents are unspecified.
void* AllocateRaster(std::size_t bytes);
// Asks for huge pages for the whole 2 MiB pages inside a block not yet written to (only
// advice: nothing changes where the system does not offer them).
void AdviseHugePages(void* block, std::size_t bytes) noexcept;
// Frees a block from AllocateRaster; bytes is the size it was asked for.
void FreeRaster(void* block, std::size_t bytes) noexcept;

// An allocator for pixel vectors: raster memory, and elements left uninitialised when a
// vector grows, so a raster that is overwritten at once is written only once.
template <class T>
class TRasterAllocator {
 public:
  using value_type = T;
  TRasterAllocator() = default;
  template <class U>
  TRasterAllocator(const TRasterAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocateRaster(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { FreeRaster(p, n * sizeof(T)); }

  // Default-initialises: for pixels, no write at all.
  template <class U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
  }

  friend bool operator==(const TRasterAllocator&, const TRasterAllocator&) { return true; }
};

}  // namespace platform
