// Pixels as the library takes and gives them: colours, views of rows in memory, the cap
// on the size of a picture, and progress reports for long jobs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "pallarizer.h"

namespace pz {

// Red in the low byte, then green, then blue; the top byte is 0 for every pixel.
using TColor = std::int32_t;

constexpr TColor clWhite = 0xFFFFFF;
// Never a pixel colour: the spare entries of a palette.
constexpr TColor clInvalid = -1;

// The largest picture the library makes or reads. Sizes come from untrusted files (a
// 12-byte file can ask for 2^31 x 2^31 pixels), so anything larger fails before memory is
// touched.
constexpr std::int64_t kMaxPixels = PZ_MAX_PIXELS;

// How the four bytes of a pixel are laid out in a view.
enum class TPixelFormat {
  kColor32,  // a TColor each
  kRgba32,   // red, green, blue, alpha bytes; alpha is ignored
  kBgra32,   // blue, green, red, alpha bytes (a 32-bit 0xAARRGGBB); alpha is ignored
  kGrey8,    // one grey byte each: red, green and blue alike
  kIndex8,   // one colour index 0..3 each, standing for its entry of the view's colours
  kIndex2,   // colour indexes as kIndex8's, four a byte, the first pixel in the low two bits
};

// Bytes a pixel of every format but kIndex2, which has four pixels a byte.
constexpr int PixelBytes(TPixelFormat format) {
  return format == TPixelFormat::kGrey8 || format == TPixelFormat::kIndex8 ? 1 : 4;
}

// The bytes that width pixels take.
constexpr std::size_t RowBytes(TPixelFormat format, std::size_t width) {
  return format == TPixelFormat::kIndex2 ? (width + 3) / 4
                                         : width * static_cast<std::size_t>(PixelBytes(format));
}

// count colour indexes 0..3 as kIndex2 bytes; a last byte of fewer than four pixels has
// zeros above them.
inline void PackIndex2(const std::uint8_t* indexes, std::size_t count, std::uint8_t* out) {
  const std::size_t whole = count / 4;
  for (std::size_t i = 0; i < whole; ++i, indexes += 4)
    out[i] =
        static_cast<std::uint8_t>(indexes[0] | indexes[1] << 2 | indexes[2] << 4 | indexes[3] << 6);
  if (count % 4 == 0) return;
  std::uint8_t last = 0;
  for (std::size_t k = 0; k < count % 4; ++k)
    last |= static_cast<std::uint8_t>(indexes[k] << 2 * k);
  out[whole] = last;
}

// Index x of a row of kIndex2 bytes.
inline std::uint32_t Index2At(const std::uint8_t* row, std::size_t x) {
  return static_cast<std::uint32_t>(row[x / 4]) >> 2 * (x % 4) & 3u;
}

// The first of four places that holds v (0..3); found drops to 0 for a value none holds.
// Flags and arithmetic only, no early exit, so that the compiler handles many pixels per
// instruction; Flag is the width the caller's loop works in (a byte for bytes).
template <class T, class Flag>
[[gnu::always_inline]] inline Flag IndexAmongFour(T v, const T (&four)[4], Flag& found) {
  const Flag e0 = v == four[0];
  const Flag e1 = e0 | (v == four[1]);
  const Flag e2 = e1 | (v == four[2]);
  found &= e2 | (v == four[3]);
  return static_cast<Flag>(3 - e0 - e1 - e2);
}

// A 16-bit sample as 8 bits: the nearest, v / 257 rounded, as Qt narrows its 16-bit
// images. Every reader of pictures of more bits per channel narrows by this.
constexpr std::uint8_t Narrow16(std::uint16_t v) {
  return static_cast<std::uint8_t>((std::uint32_t{v} * 255 + 32767) / 65535);
}

// A sample of 0..maximum (a PGM's or PPM's maximum, 256 to 65535) as 8 bits by the same
// rule: the nearest, halves up; Narrow16 for a maximum of 65535.
constexpr std::uint8_t ScaleSample(std::uint32_t v, std::uint32_t maximum) {
  return static_cast<std::uint8_t>((v * 255 + maximum / 2) / maximum);
}

// Red, green or blue of a CMYK pixel from its ink (cyan, magenta or yellow) and its black,
// each 0 for none to 255 for full: (255 - ink) (255 - black) / 255, rounded down, as Qt's
// JPEG reader makes RGB of the (Adobe, inverted) CMYK that JPEG files hold.
constexpr std::uint8_t CmykChannel(std::uint8_t ink, std::uint8_t black) {
  return static_cast<std::uint8_t>((255u - ink) * (255u - black) / 255u);
}

// The colour an index 0..3 of the screen stands for where a view names no colours: the
// screen's grey of that index, 00 53 A6 F9 (GreyLevel).
constexpr TColor IndexGrey(std::uint32_t index) {
  return static_cast<TColor>(index * 0x535353u);
}

// Rows of pixels in someone else's memory.
struct TPixelView {
  const std::uint8_t* pixels = nullptr;  // row 0
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::ptrdiff_t stride = 0;  // bytes from one row to the next
  TPixelFormat format = TPixelFormat::kColor32;
  // Of a kIndex8 or kIndex2 view: the four colours its indexes stand for, in someone
  // else's memory (entries no pixel uses are never read as pixels, but must be there);
  // null for the screen's four greys.
  const TColor* colours = nullptr;

  bool Empty() const { return width <= 0 || height <= 0 || pixels == nullptr; }
  const std::uint8_t* Row(std::int32_t y) const { return pixels + stride * y; }
  // The colour of index 0..3.
  TColor IndexColour(std::uint32_t index) const {
    return colours != nullptr ? colours[index] : IndexGrey(index);
  }
};

// A view of width x height TColor pixels lying one row after the other.
inline TPixelView ColorView(const TColor* pixels, std::int32_t width, std::int32_t height) {
  return {reinterpret_cast<const std::uint8_t*>(pixels), width, height,
          static_cast<std::ptrdiff_t>(width) * 4, TPixelFormat::kColor32};
}

// Pixel x of a row of a view, as a TColor. An index above 3 is no colour (clInvalid).
inline TColor PixelAt(const TPixelView& view, const std::uint8_t* row, std::int32_t x) {
  const auto i = static_cast<std::size_t>(x);
  switch (view.format) {
    case TPixelFormat::kGrey8:
      return static_cast<TColor>(row[i] * 0x010101u);
    case TPixelFormat::kIndex8:
      return row[i] > 3 ? clInvalid : view.IndexColour(row[i]);
    case TPixelFormat::kIndex2:
      return view.IndexColour(Index2At(row, i));
    case TPixelFormat::kBgra32: {
      const std::uint8_t* p = row + 4 * i;
      return static_cast<TColor>(std::uint32_t{p[2]} | std::uint32_t{p[1]} << 8 |
                                 std::uint32_t{p[0]} << 16);
    }
    case TPixelFormat::kRgba32:
    case TPixelFormat::kColor32:
      break;
  }
  const std::uint8_t* p = row + 4 * i;
  const std::uint32_t v = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                          std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
  return static_cast<TColor>(view.format == TPixelFormat::kRgba32 ? v & 0xFFFFFF : v);
}

// Pixels x .. x + count - 1 of a row of a view as TColors, as PixelAt gives them: the
// format is looked at once, so that each loop is plain enough to vectorise.
inline void PixelsAt(const TPixelView& view, const std::uint8_t* row, std::int32_t x,
                     std::int32_t count, TColor* out) {
  const auto n = static_cast<std::size_t>(count);
  // An index's colour from the view's four, looked up in a local copy the loops keep in
  // registers.
  TColor four[4];
  for (std::uint32_t k = 0; k < 4; ++k) four[k] = view.IndexColour(k);
  if (view.format == TPixelFormat::kIndex2) {
    // Up to a whole byte one pixel at a time, then four pixels a byte.
    const auto from = static_cast<std::size_t>(x);
    std::size_t i = 0;
    for (; i < n && (from + i) % 4 != 0; ++i) out[i] = four[Index2At(row, from + i)];
    const std::uint8_t* q = row + (from + i) / 4;
    for (; i + 4 <= n; i += 4, ++q)
      for (std::size_t k = 0; k < 4; ++k) out[i + k] = four[Index2At(q, k)];
    for (; i < n; ++i) out[i] = four[Index2At(row, from + i)];
    return;
  }
  const std::uint8_t* p =
      row + static_cast<std::size_t>(x) * static_cast<std::size_t>(PixelBytes(view.format));
  switch (view.format) {
    case TPixelFormat::kGrey8:
      for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<TColor>(p[i] * 0x010101u);
      return;
    case TPixelFormat::kIndex8:
      for (std::size_t i = 0; i < n; ++i) out[i] = p[i] > 3 ? clInvalid : four[p[i]];
      return;
    case TPixelFormat::kIndex2:  // above
    case TPixelFormat::kBgra32:
    case TPixelFormat::kRgba32:
    case TPixelFormat::kColor32:
      break;
  }
  for (std::size_t i = 0; i < n; ++i) out[i] = PixelAt(view, row, x + static_cast<std::int32_t>(i));
}

// Progress of a long job, and the way to cancel it. The job calls step with the units of
// work done since its last call (pixels, run bytes), every kProgressBatch units or so; a
// false answer cancels the job, which then ends with TCode::kCancelled.
struct TProgress {
  bool (*step)(void* context, std::int64_t units) = nullptr;
  void* context = nullptr;

  bool operator()(std::int64_t units) const { return step == nullptr || step(context, units); }
};

// Small enough to keep a window responsive, large enough to cost nothing per pixel.
constexpr std::int64_t kProgressBatch = 4096;

}  // namespace pz

namespace pz {

// Large blocks (rasters, tables) are cheaper where the system can back them with huge
// pages; the library knows no system, so whoever does may install the advice, which is
// then given for every large block before it is first written.
void SetLargeBlockAdvice(void (*advise)(void* block, std::size_t bytes));
void AdviseLarge(void* block, std::size_t bytes);

// Memory for large blocks, from the malloc family (std::free releases it): blocks of
// kLargeBlock bytes or more are aligned to it and advised. Null when it cannot be had;
// the contents are unspecified.
constexpr std::size_t kLargeBlock = std::size_t{2} << 20;
void* AllocateLarge(std::size_t bytes);
inline void FreeLarge(void* block) {
  std::free(block);
}

// An allocator for vectors of pixels and bytes: large memory, and elements left
// uninitialised when a vector grows, so a buffer that is overwritten at once is written
// only once.
template <class T>
class TLargeAllocator {
 public:
  using value_type = T;
  TLargeAllocator() = default;
  template <class U>
  TLargeAllocator(const TLargeAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    void* block =
        n > static_cast<std::size_t>(-1) / sizeof(T) ? nullptr : AllocateLarge(n * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* p, std::size_t) noexcept { FreeLarge(p); }

  template <class U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
  }

  friend bool operator==(const TLargeAllocator&, const TLargeAllocator&) { return true; }
};

}  // namespace pz
