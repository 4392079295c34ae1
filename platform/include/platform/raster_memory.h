// Memory for large rasters. A fresh page costs more to touch for the first time than to
// fill, so rasters of several megabytes ask the kernel for transparent huge pages: one
// fault per 2 MiB instead of one per 4 KiB.
#pragma once

#include <cstddef>
#include <new>

#include "core/pixels.h"

namespace platform {

constexpr std::size_t kHugePageSize = std::size_t{2} << 20;
// Smaller blocks come from the ordinary heap: a huge page would mostly stay unused.
constexpr std::size_t kHugePageThreshold = kHugePageSize;

// Has the library advise huge pages for every large block it allocates (pictures, tables,
// files being encoded): each program calls it as it starts.
void UseHugePages();

// Raises std::bad_alloc when the memory cannot be had. Blocks of kHugePageThreshold bytes
// or more are aligned to kHugePageSize and advised for huge pages (where the system
// offers them; elsewhere they are ordinary memory). The contents are unspecified.
void* AllocateRaster(std::size_t bytes);
// Asks for huge pages for the whole 2 MiB pages inside a block not yet written to (only
// advice: nothing changes where the system does not offer them).
void AdviseHugePages(void* block, std::size_t bytes) noexcept;
// Frees a block from AllocateRaster; bytes is the size it was asked for.
void FreeRaster(void* block, std::size_t bytes) noexcept;

// An allocator for pixel vectors: the library's large memory (huge pages advised), and
// elements left uninitialised when a vector grows.
template <class T>
using TRasterAllocator = pz::TLargeAllocator<T>;

}  // namespace platform
