#include "codec/saver.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/checked.h"
#include "platform/errors.h"
#include "platform/raster_memory.h"
#include "platform/save_file.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace codec {

using platform::CheckedAdd;
using platform::CheckedMul;
using platform::CheckedSub;
using platform::TBitmap;
using platform::TSaveFile;

namespace {

// The encoding buffers: raster memory, reserved once for the most the picture can need
// and written once (growing a vector step by step copies it and faults in fresh pages
// again and again).
using Buffer = std::vector<std::uint8_t, platform::TRasterAllocator<std::uint8_t>>;

void Reserve(Buffer& buffer, std::int64_t bytes) {
  try {
    buffer.reserve(static_cast<std::size_t>(std::max<std::int64_t>(bytes, 0)));
  } catch (const std::bad_alloc&) {
    throw platform::EMemoryStreamError();
  } catch (const std::length_error&) {
    throw platform::EMemoryStreamError();
  }
}

// Growing an encoding buffer is the one place the saver allocates as it goes.
template <class Bytes>
void Append(Bytes& buffer, std::uint8_t byte) {
  try {
    buffer.push_back(byte);
  } catch (const std::bad_alloc&) {
    throw platform::EMemoryStreamError();
  }
}

void AppendInt32(Buffer& buffer, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) Append(buffer, static_cast<std::uint8_t>(v >> shift));
}

template <class Bytes>
void AppendRun(Bytes& runs, int count, int colorIndex) {
  Append(runs, platform::RangeCheckedByte(std::int64_t{count} * 4 + (colorIndex & 3)));
}

// A palette entry by position; the palette is a list, so reading past it is a list error.
TColor Entry(const TColorList& palette, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= palette.size())
    throw platform::EListError(index);
  return palette[static_cast<std::size_t>(index)];
}

// The fast paths below serve the usual case: a four-entry palette and the bitmap the
// census measured. Anything else takes the pixel-by-pixel paths, which read pixels
// outside the bitmap as clInvalid.
bool IsWholeBitmap(const TBitmap& bitmap, std::int32_t width, std::int32_t height,
                   const TColorList& palette) {
  return palette.size() == 4 && bitmap.HasPixels() && bitmap.Width() == width &&
         bitmap.Height() == height;
}

// A pixel's colour index, the first palette position holding its colour; found drops to 0
// for a colour the palette lacks. Only flags and arithmetic, no early exit, so that the
// compiler handles many pixels per instruction.
[[gnu::always_inline]] inline std::uint32_t IndexOf(TColor c, const TColor (&palette)[4],
                                                    std::uint32_t& found) {
  const std::uint32_t e0 = c == palette[0];
  const std::uint32_t e1 = e0 | (c == palette[1]);
  const std::uint32_t e2 = e1 | (c == palette[2]);
  found &= e2 | (c == palette[3]);
  return 3 - e0 - e1 - e2;
}

// The kernels: the same loops, compiled once for any x86-64 (or other) processor and once
// more for wider vector units, picked when the processor has them.
[[gnu::always_inline]] inline bool IndexBody(const TColor* pixels, std::size_t count,
                                             const TColor (&palette)[4], std::uint8_t* indexes) {
  std::uint32_t found = 1;
  for (std::size_t i = 0; i < count; ++i)
    indexes[i] = static_cast<std::uint8_t>(IndexOf(pixels[i], palette, found));
  return found != 0;
}

// Pixels 2i and 2i + 1 into byte i.
[[gnu::always_inline]] inline bool PackBody(const TColor* pixels, std::size_t pairs,
                                            const TColor (&palette)[4], std::uint8_t* bytes) {
  std::uint32_t found = 1;
  for (std::size_t i = 0; i < pairs; ++i) {
    const std::uint32_t earlier = IndexOf(pixels[2 * i], palette, found);
    const std::uint32_t later = IndexOf(pixels[2 * i + 1], palette, found);
    bytes[i] = static_cast<std::uint8_t>(earlier | later << 4);
  }
  return found != 0;
}

using IndexKernel = bool (*)(const TColor*, std::size_t, const TColor (&)[4], std::uint8_t*);

bool IndexPlain(const TColor* p, std::size_t n, const TColor (&palette)[4], std::uint8_t* out) {
  return IndexBody(p, n, palette, out);
}
bool PackPlain(const TColor* p, std::size_t n, const TColor (&palette)[4], std::uint8_t* out) {
  return PackBody(p, n, palette, out);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define PALLARIZER_WIDE_KERNELS 1
#define PALLARIZER_AVX512 "avx512f,avx512bw,avx512vl,avx512dq,avx2,bmi,bmi2,popcnt"
[[gnu::target("avx2")]] bool IndexAvx2(const TColor* p, std::size_t n, const TColor (&palette)[4],
                                       std::uint8_t* out) {
  return IndexBody(p, n, palette, out);
}
[[gnu::target("avx2")]] bool PackAvx2(const TColor* p, std::size_t n, const TColor (&palette)[4],
                                      std::uint8_t* out) {
  return PackBody(p, n, palette, out);
}
[[gnu::target(PALLARIZER_AVX512)]] bool IndexAvx512(const TColor* p, std::size_t n,
                                                    const TColor (&palette)[4], std::uint8_t* out) {
  return IndexBody(p, n, palette, out);
}
// 16 pixels at a time, their colours compared into bit masks; the first match wins, so the
// index of palette position 0 is set last.
[[gnu::target(PALLARIZER_AVX512)]] bool PackAvx512(const TColor* p, std::size_t n,
                                                   const TColor (&palette)[4], std::uint8_t* out) {
  const __m512i c0 = _mm512_set1_epi32(palette[0]);
  const __m512i c1 = _mm512_set1_epi32(palette[1]);
  const __m512i c2 = _mm512_set1_epi32(palette[2]);
  const __m512i c3 = _mm512_set1_epi32(palette[3]);
  __mmask16 found = 0xFFFF;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m512i v = _mm512_loadu_si512(p + 2 * i);
    const __mmask16 e0 = _mm512_cmpeq_epi32_mask(v, c0);
    const __mmask16 e1 = _mm512_cmpeq_epi32_mask(v, c1);
    const __mmask16 e2 = _mm512_cmpeq_epi32_mask(v, c2);
    found &= static_cast<__mmask16>(e0 | e1 | e2 | _mm512_cmpeq_epi32_mask(v, c3));
    __m512i index = _mm512_mask_mov_epi32(_mm512_set1_epi32(3), e2, _mm512_set1_epi32(2));
    index = _mm512_mask_mov_epi32(index, e1, _mm512_set1_epi32(1));
    index = _mm512_maskz_mov_epi32(static_cast<__mmask16>(~e0), index);
    // Each 64-bit lane holds a pair: the later index moves to bits 4-5 of the lane's low byte.
    // (The zero-masked forms spare GCC 12 a false warning about the unmasked ones.)
    const __m512i pair = _mm512_or_si512(index, _mm512_maskz_srli_epi64(0xFF, index, 28));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm512_maskz_cvtepi64_epi8(0xFF, pair));
  }
  return found == 0xFFFF && PackBody(p + 2 * i, n - i, palette, out + i);
}

bool HasAvx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
         __builtin_cpu_supports("bmi2");
}
bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#endif

// The widest vector units the kernels may use: all the processor has, unless
// PALLARIZER_VECTOR_UNITS names fewer ("plain" or "avx2"), so that the tests run every
// kernel on one machine. Each kernel writes the same bytes.
enum class TUnits { plain, avx2, widest };
[[maybe_unused]] TUnits AllowedUnits() {
  const char* asked = std::getenv("PALLARIZER_VECTOR_UNITS");
  if (asked && std::strcmp(asked, "plain") == 0) return TUnits::plain;
  if (asked && std::strcmp(asked, "avx2") == 0) return TUnits::avx2;
  return TUnits::widest;
}

// The kernels are picked on first use (not at static initialisation, which may come after
// a first save from another file's).
template <IndexKernel Plain, IndexKernel Avx2, IndexKernel Avx512>
IndexKernel Pick() {
#ifdef PALLARIZER_WIDE_KERNELS
  const TUnits allowed = AllowedUnits();
  if (allowed == TUnits::widest && HasAvx512()) return Avx512;
  if (allowed != TUnits::plain && HasAvx2()) return Avx2;
#endif
  return Plain;
}

#ifdef PALLARIZER_WIDE_KERNELS
IndexKernel IndexKernelHere() {
  static const IndexKernel kernel = Pick<IndexPlain, IndexAvx2, IndexAvx512>();
  return kernel;
}
IndexKernel PackKernelHere() {
  static const IndexKernel kernel = Pick<PackPlain, PackAvx2, PackAvx512>();
  return kernel;
}
#else
IndexKernel IndexKernelHere() {
  return IndexPlain;
}
IndexKernel PackKernelHere() {
  return PackPlain;
}
#endif

// The first four palette entries, as the kernels take them.
struct TFour {
  explicit TFour(const TColorList& palette) {
    for (std::size_t i = 0; i < 4; ++i) colors[i] = palette[i];
  }
  TColor colors[4];
};

// Each pixel's colour index. Raises EListError(4), as PaletteIndexOf does, for a colour
// the palette lacks.
void IndexPixels(const TColor* pixels, std::size_t count, const TFour& palette,
                 std::uint8_t* indexes) {
  if (!IndexKernelHere()(pixels, count, palette.colors, indexes)) throw platform::EListError(4);
}

// Run bytes of pixels [from, to) of a row, from their colour indexes, where indexes[width]
// holds a value no index has, so that the row's last pixel always ends a run. count is
// the number of pixels before from in the run that goes on there. Every step writes the
// run byte that ends at its pixel, and keeps it only where the run ends (the colour
// changes next, or the run has reached 63): without branches, since noise changes colour
// at random.
[[gnu::always_inline]] inline std::uint8_t* RunsPlain(const std::uint8_t* indexes, std::size_t from,
                                                      std::size_t to, std::uint32_t& count,
                                                      std::uint8_t* out) {
  std::uint32_t n = count;
  for (std::size_t x = from; x < to; ++x) {
    ++n;
    const std::uint32_t end = (indexes[x] != indexes[x + 1]) | (n == kMaxRunCount);
    *out = static_cast<std::uint8_t>(n * 4 + indexes[x]);
    out += end;
    n = end ? 0 : n;
  }
  count = n;
  return out;
}

// Writes a row's run bytes from its colour indexes (with the value past the row as above)
// to out, which has room for width + kRunSlack bytes; returns the end of what it wrote.
using RunKernel = std::uint8_t* (*)(const std::uint8_t*, std::size_t, std::uint8_t*);
constexpr std::size_t kRunSlack = 64;

std::uint8_t* RowRunsPlain(const std::uint8_t* indexes, std::size_t width, std::uint8_t* out) {
  std::uint32_t count = 0;
  return RunsPlain(indexes, 0, width, count, out);
}

#ifdef PALLARIZER_WIDE_KERNELS
#define PALLARIZER_VBMI2 PALLARIZER_AVX512 ",avx512vbmi,avx512vbmi2,lzcnt"
// 64 pixels at a time: the run ends as a bit mask, their positions and colour indexes
// gathered to the front of a vector, each run's length as the distance from the end
// before. Blocks where a run would pass 63 pixels (a cut inside the run) go the plain way.
[[gnu::target(PALLARIZER_VBMI2)]] std::uint8_t* RowRunsVbmi2(const std::uint8_t* indexes,
                                                             std::size_t width, std::uint8_t* out) {
  alignas(64) std::uint8_t iota[64];
  alignas(64) std::uint8_t previous[64];
  for (int i = 0; i < 64; ++i) {
    iota[i] = static_cast<std::uint8_t>(i);
    previous[i] = static_cast<std::uint8_t>(i == 0 ? 64 : i - 1);  // 64: the carried end
  }
  const __m512i positions = _mm512_load_si512(iota);
  const __m512i shift = _mm512_load_si512(previous);
  const __m512i longest = _mm512_set1_epi8(kMaxRunCount);
  std::uint32_t count = 0;
  std::size_t x = 0;
  for (; x + 64 <= width; x += 64) {
    const __m512i here = _mm512_loadu_si512(indexes + x);
    const __m512i next = _mm512_loadu_si512(indexes + x + 1);
    const __mmask64 ends = _mm512_cmpneq_epi8_mask(here, next);
    const int runs = static_cast<int>(_mm_popcnt_u64(ends));
    // The end before the block sits count + 1 pixels before it (~count = -1 - count); the
    // bytes wrap around.
    const __m512i endAt = _mm512_maskz_compress_epi8(ends, positions);
    const __m512i before =
        _mm512_permutex2var_epi8(endAt, shift, _mm512_set1_epi8(static_cast<char>(~count)));
    const __m512i length = _mm512_sub_epi8(endAt, before);
    const __mmask64 valid = _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(runs));
    // Also a block whose last end is its first pixel: the run after it reaches 63 inside.
    if (runs == 0 || _mm512_mask_cmpgt_epu8_mask(valid, length, longest) != 0 || ends == 1) {
      out = RunsPlain(indexes, x, x + 64, count, out);
      continue;
    }
    const __m512i colour = _mm512_maskz_compress_epi8(ends, here);
    const __m512i quad = _mm512_add_epi8(length, length);
    _mm512_storeu_si512(out, _mm512_or_si512(_mm512_add_epi8(quad, quad), colour));
    out += runs;
    count = static_cast<std::uint32_t>(_lzcnt_u64(ends));  // pixels after the last end
  }
  return RunsPlain(indexes, x, width, count, out);
}

bool HasVbmi2() {
  __builtin_cpu_init();
  return HasAvx512() && __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("avx512vbmi2");
}
RunKernel RunKernelHere() {
  static const RunKernel kernel =
      AllowedUnits() == TUnits::widest && HasVbmi2() ? RowRunsVbmi2 : RowRunsPlain;
  return kernel;
}
#else
RunKernel RunKernelHere() {
  return RowRunsPlain;
}
#endif

// Appends row y's run bytes, like the pixel-by-pixel loop in SaveRle. indexes has room
// for width + 1 values.
void EncodeRow(const TBitmap& bitmap, std::int32_t y, const TFour& palette,
               std::vector<std::uint8_t>& indexes, Buffer& runs) {
  const auto width = static_cast<std::size_t>(bitmap.Width());
  IndexPixels(bitmap.ScanLine(y), width, palette, indexes.data());
  indexes[width] = 0xFF;
  // A row makes at most one run byte per pixel; the kernels may write a little further.
  const std::size_t start = runs.size();
  try {
    runs.resize(start + width + kRunSlack);
  } catch (const std::bad_alloc&) {
    throw platform::EMemoryStreamError();
  }
  const std::uint8_t* end = RunKernelHere()(indexes.data(), width, runs.data() + start);
  runs.resize(static_cast<std::size_t>(end - runs.data()));
}

void SaveRle(const std::string& fileName, const TBitmap& bitmap, std::int32_t width,
             std::int32_t height, const TColorList& palette) {
  // Encode everything first: a picture that cannot be encoded never reaches the disk.
  Buffer table;
  Buffer runs;
  // Four bytes a row; at most one run byte a pixel.
  Reserve(table, std::int64_t{4} * height);
  Reserve(runs, std::int64_t{width} * height + std::int64_t{kRunSlack});
  const bool whole = IsWholeBitmap(bitmap, width, height, palette);
  std::vector<std::uint8_t> indexes(whole ? static_cast<std::size_t>(width) + 1 : 0);
  for (std::int32_t y = 0; y < height; ++y) {
    // Distance from this entry's own place (8 + 4y) to the row's first run byte
    // (8 + 4 * height + runs so far).
    const std::int32_t runsSoFar =
        platform::RangeCheckedInt32(static_cast<std::int64_t>(runs.size()));
    AppendInt32(table, CheckedSub(CheckedAdd(runsSoFar, CheckedMul(4, height)), CheckedMul(4, y)));
    if (whole) {
      EncodeRow(bitmap, y, TFour(palette), indexes, runs);
      continue;
    }
    // Every row starts a fresh run, so runs never cross a row end.
    int current = 0;
    int count = 0;
    for (std::int32_t x = 0; x < width; ++x) {
      const TColor color = bitmap.Pixel(x, y);
      if (color == Entry(palette, current)) {
        if (count == kMaxRunCount) {
          AppendRun(runs, count, current);
          count = 0;
        }
        ++count;
      } else {
        if (count > 0) AppendRun(runs, count, current);
        current = PaletteIndexOf(palette, color);
        count = 1;
      }
    }
    if (count > 0) AppendRun(runs, count, current);
  }

  TSaveFile file(fileName);
  file.WriteInt32(width);
  file.WriteInt32(height);
  file.Write(table.data(), table.size());
  file.Write(runs.data(), runs.size());
  file.Commit();
}

void SavePacked(const std::string& fileName, const TBitmap& bitmap, std::int32_t width,
                std::int32_t height, const TColorList& palette, int filler) {
  TSaveFile file(fileName);
  file.WriteInt32(width);
  file.WriteInt32(height);

  // With an odd pixel count the last byte's later half describes no pixel: filler.
  const std::int32_t pixelCount = CheckedMul(width, height);

  if (IsWholeBitmap(bitmap, width, height, palette)) {
    // The pixels lie in the same sequence in memory: pair them a block at a time, into a
    // block of bytes that stays in the cache.
    constexpr std::size_t kBlock = 128 * 1024;  // pixels, even
    std::vector<std::uint8_t> bytes(kBlock / 2);
    const TFour four(palette);
    const TColor* pixels = bitmap.ScanLine(0);
    const auto total = static_cast<std::size_t>(pixelCount);
    for (std::size_t done = 0; done < total; done += kBlock) {
      const std::size_t n = std::min(kBlock, total - done);
      if (!PackKernelHere()(pixels + done, n / 2, four.colors, bytes.data()))
        throw platform::EListError(4);
      std::size_t count = n / 2;
      if (n % 2 != 0) {  // the odd last pixel, paired with the filler
        std::uint8_t last = 0;
        IndexPixels(pixels + done + n - 1, 1, four, &last);
        bytes[count++] = static_cast<std::uint8_t>(last + 16 * filler);
      }
      file.Write(bytes.data(), count);
    }
    file.Commit();
    return;
  }

  // Pixels form one sequence over the whole bitmap; pairs may span a row end.
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t p = 0;
  const auto nextIndex = [&]() {
    const int index = p < pixelCount ? PaletteIndexOf(palette, bitmap.Pixel(x, y)) : filler;
    p = CheckedAdd(p, 1);
    x = CheckedAdd(x, 1);
    if (x == width) {
      x = 0;
      y = CheckedAdd(y, 1);
    }
    return index;
  };
  const std::int32_t byteCount = CheckedAdd(pixelCount, 1) / 2;
  for (std::int32_t i = 0; i < byteCount; ++i) {
    const int earlier = nextIndex();
    const int later = nextIndex();
    const std::uint8_t byte = platform::RangeCheckedByte(earlier + 16 * later);
    file.Write(&byte, 1);
  }
  file.Commit();
}

}  // namespace

void WriteRun(std::vector<std::uint8_t>& runs, int count, int colorIndex) {
  AppendRun(runs, count, colorIndex);
}

int PackedFillerIndex(const TColorList& palette) {
  // A spare entry stands for -1, the colour read past the bitmap.
  for (std::size_t i = 0; i < palette.size(); ++i)
    if (palette[i] == platform::clInvalid) return static_cast<int>(i);
  return 0;
}

void SaveRaw(const std::string& fileName, const TBitmap& bitmap, std::int32_t width,
             std::int32_t height, const TColorList& palette, TRawLayout layout) {
  SaveRaw(fileName, bitmap, width, height, palette, layout, PackedFillerIndex(palette));
}

void SaveRaw(const std::string& fileName, const TBitmap& bitmap, std::int32_t width,
             std::int32_t height, const TColorList& palette, TRawLayout layout, int packedFiller) {
  if (layout == rlRLE)
    SaveRle(fileName, bitmap, width, height, palette);
  else
    SavePacked(fileName, bitmap, width, height, palette, packedFiller);
}

}  // namespace codec
