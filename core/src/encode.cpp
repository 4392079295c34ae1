#include "core/encode.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace pz {

namespace {

// The kernels: the same loops, compiled once for any x86-64 (or other) processor and once
// more for wider vector units, picked when the processor has them.
[[gnu::always_inline]] inline bool IndexBody(const TColor* pixels, std::size_t count,
                                             const TColor (&palette)[4], std::uint8_t* indexes) {
  std::uint32_t found = 1;
  for (std::size_t i = 0; i < count; ++i)
    indexes[i] = static_cast<std::uint8_t>(IndexAmongFour(pixels[i], palette, found));
  return found != 0;
}

// Pixels 2i and 2i + 1 into byte i.
[[gnu::always_inline]] inline bool PackBody(const TColor* pixels, std::size_t pairs,
                                            const TColor (&palette)[4], std::uint8_t* bytes) {
  std::uint32_t found = 1;
  for (std::size_t i = 0; i < pairs; ++i) {
    const std::uint32_t earlier = IndexAmongFour(pixels[2 * i], palette, found);
    const std::uint32_t later = IndexAmongFour(pixels[2 * i + 1], palette, found);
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
[[gnu::target(PALLARIZER_AVX512)]] bool PackAvx512(const TColor* p, std::size_t n,
                                                   const TColor (&palette)[4], std::uint8_t* out) {
  return PackBody(p, n, palette, out);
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

// Writes a row's run bytes from its colour indexes (with a value past the row that no
// index has) to out, which has room for width + kRunSlack bytes; returns the end of what
// it wrote.
using RunKernel = std::uint8_t* (*)(const std::uint8_t*, std::size_t, std::uint8_t*);

// The kernels in use, picked by SetVectorUnits (the widest the processor has until then).
struct TKernels {
  IndexKernel index;
  IndexKernel pack;
  RunKernel runs;
  const char* pixelsName;
  const char* runsName;
};

TKernels PickKernels(TVectorUnits allowed);

std::atomic<TVectorUnits> allowedUnits{TVectorUnits::kWidest};

const TKernels& Kernels() {
  // Made on first use, not at static initialisation, which may come after a first save.
  static const TKernels byUnits[] = {
      PickKernels(TVectorUnits::kPlain), PickKernels(TVectorUnits::kAvx2),
      PickKernels(TVectorUnits::kAvx512), PickKernels(TVectorUnits::kWidest)};
  return byUnits[static_cast<int>(allowedUnits.load(std::memory_order_relaxed))];
}

// The first four palette entries, as the kernels take them.
struct TFour {
  explicit TFour(const TColorList& palette) {
    for (std::size_t i = 0; i < 4; ++i) colors[i] = palette[i];
  }
  TColor colors[4];
};

// Each pixel's colour index; false for a colour the palette lacks.
bool IndexPixels(const TColor* pixels, std::size_t count, const TFour& palette,
                 std::uint8_t* indexes) {
  return Kernels().index(pixels, count, palette.colors, indexes);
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

constexpr std::size_t kRunSlack = 64;

std::uint8_t* RowRunsPlain(const std::uint8_t* indexes, std::size_t width, std::uint8_t* out) {
  std::uint32_t count = 0;
  return RunsPlain(indexes, 0, width, count, out);
}

#ifdef PALLARIZER_WIDE_KERNELS
#define PALLARIZER_VBMI2 PALLARIZER_AVX512 ",avx512vbmi,avx512vbmi2,lzcnt"
// 64 pixels at a time: the run ends as a bit mask, their positions and colour indexes
// gathered to the front of a vector, each run's length as the distance from the end
// before. A block inside one run only counts its cuts; other blocks where a run would pass
// 63 pixels (a cut inside the run) go the plain way.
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
    if (ends == 0) {
      // The run goes on over the whole block (bands, margins): only its cuts at 63.
      const auto cut = static_cast<std::uint8_t>(kMaxRunCount * 4 + indexes[x]);
      for (count += 64; count >= kMaxRunCount; count -= kMaxRunCount) *out++ = cut;
      continue;
    }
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
#endif

TKernels PickKernels(TVectorUnits allowed) {
  TKernels k{IndexPlain, PackPlain, RowRunsPlain, "plain", "plain"};
#ifdef PALLARIZER_WIDE_KERNELS
  const bool wide = allowed == TVectorUnits::kWidest || allowed == TVectorUnits::kAvx512;
  if (wide && HasAvx512()) {
    k = {IndexAvx512, PackAvx512, RowRunsPlain, "avx512", "plain"};
    if (HasVbmi2()) {
      k.runs = RowRunsVbmi2;
      k.runsName = "avx512-vbmi2";
    }
  } else if (allowed != TVectorUnits::kPlain && HasAvx2()) {
    k = {IndexAvx2, PackAvx2, RowRunsPlain, "avx2", "plain"};
  }
#else
  (void)allowed;
#endif
  return k;
}

// Buffers for encoding: large memory, reserved once for the most the picture can need and
// written once (growing a vector step by step copies it and faults in fresh pages again
// and again).
using Buffer = std::vector<std::uint8_t, TLargeAllocator<std::uint8_t>>;

bool Reserve(Buffer& buffer, std::int64_t bytes) {
  try {
    buffer.reserve(static_cast<std::size_t>(std::max<std::int64_t>(bytes, 0)));
    return true;
  } catch (const std::exception&) {  // bad_alloc, length_error
    return false;
  }
}

void PutInt32(std::uint8_t* at, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TStatus WriteHeader(TByteSink& sink, std::int32_t width, std::int32_t height) {
  std::uint8_t header[kHeaderSize];
  PutInt32(header, width);
  PutInt32(header + 4, height);
  return sink.Write(header, sizeof header);
}

// Pixels of a view as TColor runs: the view's own memory where it holds TColor rows in
// order, a converted copy otherwise.
class TColorRows {
 public:
  explicit TColorRows(const TPixelView& view)
      : view_(view),
        direct_(view.format == TPixelFormat::kColor32 && view.stride % 4 == 0 &&
                reinterpret_cast<std::uintptr_t>(view.pixels) % alignof(TColor) == 0) {}

  bool Contiguous() const {
    return direct_ && view_.stride == static_cast<std::ptrdiff_t>(view_.width) * 4;
  }
  // Pixels x .. x + count - 1 of row y; the pointer stays valid until the next call.
  const TColor* Get(std::int32_t y, std::int32_t x, std::int32_t count) {
    const std::uint8_t* row = view_.Row(y);
    if (direct_) return reinterpret_cast<const TColor*>(row) + x;
    copy_.resize(static_cast<std::size_t>(count));
    PixelsAt(view_, row, x, count, copy_.data());
    return copy_.data();
  }

 private:
  const TPixelView& view_;
  const bool direct_;
  std::vector<TColor> copy_;
};

// An indexed view's palette positions: of each index 0..3 the place of its colour in the
// palette, and of a kIndex8 value above 3 (no colour, clInvalid, which a spare entry
// holds) that of clInvalid; kNowhere where the palette lacks the colour. The saver maps
// indexes through them instead of turning them into colours and finding those: a byte
// value's place (kIndex8), or a kIndex2 byte's four places at once.
class TPlaces {
 public:
  static constexpr std::uint8_t kNowhere = 0xFF;

  TPlaces(const TPixelView& view, const TFour& palette)
      : index2_(view.format == TPixelFormat::kIndex2) {
    std::uint8_t place[5];
    for (std::uint32_t k = 0; k < 5; ++k) {
      const TColor colour = k < 4 ? view.IndexColour(k) : clInvalid;
      place[k] = kNowhere;
      for (std::uint8_t i = 4; i-- > 0;)
        if (palette.colors[i] == colour) place[k] = i;  // the first place that holds it
    }
    same_ = place[0] == 0 && place[1] == 1 && place[2] == 2 && place[3] == 3;
    for (std::uint32_t b = 0; b < 256; ++b) {
      byte_[b] = place[std::min<std::uint32_t>(b, 4)];
      std::uint8_t four[4];
      bool missing = false;
      for (std::uint32_t k = 0; k < 4; ++k) {
        four[k] = place[b >> 2 * k & 3];
        missing |= four[k] == kNowhere;
      }
      std::memcpy(&four_[b], four, 4);
      missing_[b] = missing;
    }
  }

  // The places of pixels x .. x + count - 1 of a row; false where one has none.
  bool Get(const std::uint8_t* row, std::size_t x, std::size_t count, std::uint8_t* out) const {
    std::uint8_t missing = 0;
    if (!index2_) {
      // Indexes that are their places (the levels palette of --reduce's levels) are copied
      // in a loop that vectorises, unless a value is above 3.
      if (same_) {
        std::uint8_t high = 0;
        for (std::size_t i = 0; i < count; ++i) {
          out[i] = row[x + i];
          high |= out[i] & 0xFC;
        }
        if (high == 0) return true;
      }
      for (std::size_t i = 0; i < count; ++i) {
        out[i] = byte_[row[x + i]];
        missing |= out[i] == kNowhere;
      }
      return missing == 0;
    }
    // Pixels up to a whole byte one at a time, then four a byte, then the rest.
    std::size_t i = 0;
    for (; i < count && (x + i) % 4 != 0; ++i) {
      out[i] = byte_[Index2At(row, x + i)];
      missing |= out[i] == kNowhere;
    }
    const std::uint8_t* q = row + (x + i) / 4;
    for (; i + 4 <= count; i += 4, ++q) {
      std::memcpy(out + i, &four_[*q], 4);
      missing |= missing_[*q];
    }
    for (; i < count; ++i) {
      out[i] = byte_[Index2At(row, x + i)];
      missing |= out[i] == kNowhere;
    }
    return missing == 0;
  }

 private:
  bool index2_;
  bool same_;  // index k is at place k
  std::uint8_t byte_[256];
  std::uint32_t four_[256];
  std::uint8_t missing_[256];
};

bool Indexed(const TPixelView& view) {
  return view.format == TPixelFormat::kIndex8 || view.format == TPixelFormat::kIndex2;
}

// Writes the row offset table and the runs of every row, cut at 63 pixels and at row ends.
TStatus SaveRle(const TPixelView& view, const TFour& palette, TByteSink& sink) {
  const std::int32_t width = view.width;
  const std::int32_t height = view.height;
  // The row table comes first but is known last. A sink that can go back gets the rows as
  // they are made and the table at the end; any other gets nothing until all is encoded,
  // so that a picture that cannot be encoded never reaches it.
  const bool streamed = sink.CanRewrite();
  // Four bytes a row; at most one run byte a pixel, and the kernels' slack.
  Buffer table;
  Buffer runs;
  const std::int64_t pixels = std::int64_t{width} * (streamed ? 1 : height);
  if (!Reserve(table, std::int64_t{4} * height) || !Reserve(runs, pixels + std::int64_t{kRunSlack}))
    return Fail(TCode::kMemoryStream);
  std::vector<std::uint8_t> indexes;
  try {
    indexes.resize(static_cast<std::size_t>(width) + 1);
  } catch (const std::bad_alloc&) {
    return Fail(TCode::kMemoryStream);
  }
  TColorRows rows(view);
  const TPlaces places(view, palette);
  const bool indexed = Indexed(view);
  table.resize(static_cast<std::size_t>(height) * 4);
  if (streamed) {
    PZ_RETURN_IF_FAILED(WriteHeader(sink, width, height));
    PZ_RETURN_IF_FAILED(sink.Write(table.data(), table.size()));  // its place, for now
  }
  std::int64_t before = 0;  // run bytes of the rows above
  for (std::int32_t y = 0; y < height; ++y) {
    // Distance from this entry's own place (8 + 4y) to the row's first run byte
    // (8 + 4 * height + runs so far).
    const std::int64_t entry = before + 4 * (std::int64_t{height} - y);
    if (entry > INT32_MAX) return Fail(TCode::kIntOverflow);
    PutInt32(table.data() + 4 * static_cast<std::size_t>(y), static_cast<std::int32_t>(entry));
    const bool found =
        indexed ? places.Get(view.Row(y), 0, static_cast<std::size_t>(width), indexes.data())
                : IndexPixels(rows.Get(y, 0, width), static_cast<std::size_t>(width), palette,
                              indexes.data());
    if (!found) return Fail(TCode::kListIndex);
    indexes[static_cast<std::size_t>(width)] = 0xFF;  // the row's last pixel ends a run
    const std::size_t start = streamed ? 0 : runs.size();
    runs.resize(start + static_cast<std::size_t>(width) + kRunSlack);  // within the reserve
    const std::uint8_t* end =
        Kernels().runs(indexes.data(), static_cast<std::size_t>(width), runs.data() + start);
    runs.resize(static_cast<std::size_t>(end - runs.data()));
    before += static_cast<std::int64_t>(runs.size() - start);
    if (streamed) PZ_RETURN_IF_FAILED(sink.Write(runs.data(), runs.size()));
  }
  if (streamed) return sink.Rewrite(8, table.data(), table.size());
  PZ_RETURN_IF_FAILED(WriteHeader(sink, width, height));
  PZ_RETURN_IF_FAILED(sink.Write(table.data(), table.size()));
  return sink.Write(runs.data(), runs.size());
}

// SavePacked of an indexed view: the places of a block of pixels, then two a byte.
TStatus SavePackedIndexed(const TPixelView& view, const TFour& palette, int filler,
                          TByteSink& sink) {
  constexpr std::size_t kBlock = 128 * 1024;  // pixels, even
  std::vector<std::uint8_t> places(kBlock + 1);
  std::vector<std::uint8_t> bytes(kBlock / 2 + 1);
  const TPlaces map(view, palette);
  const auto width = static_cast<std::size_t>(view.width);
  const std::size_t total = width * static_cast<std::size_t>(view.height);
  for (std::size_t done = 0; done < total; done += kBlock) {
    const std::size_t n = std::min(kBlock, total - done);
    for (std::size_t i = 0; i < n;) {
      const std::size_t y = (done + i) / width;
      const std::size_t x = (done + i) % width;
      const std::size_t count = std::min(n - i, width - x);
      if (!map.Get(view.Row(static_cast<std::int32_t>(y)), x, count, places.data() + i))
        return Fail(TCode::kListIndex);
      i += count;
    }
    places[n] = static_cast<std::uint8_t>(filler);  // the odd last pixel's partner
    const std::size_t count = (n + 1) / 2;
    for (std::size_t i = 0; i < count; ++i)
      bytes[i] = static_cast<std::uint8_t>(places[2 * i] | places[2 * i + 1] << 4);
    PZ_RETURN_IF_FAILED(sink.Write(bytes.data(), count));
  }
  return Ok();
}

// Pixels form one sequence over the whole picture; pairs may span a row end. With an odd
// pixel count the last byte's later half describes no pixel: filler.
TStatus SavePacked(const TPixelView& view, const TFour& palette, int filler, TByteSink& sink) {
  PZ_RETURN_IF_FAILED(WriteHeader(sink, view.width, view.height));
  if (Indexed(view)) return SavePackedIndexed(view, palette, filler, sink);
  constexpr std::size_t kBlock = 128 * 1024;  // pixels, even: a block of bytes in the cache
  std::vector<std::uint8_t> bytes(kBlock / 2 + 1);
  TColorRows rows(view);
  std::vector<TColor> gathered;
  const auto width = static_cast<std::size_t>(view.width);
  const std::size_t total = width * static_cast<std::size_t>(view.height);
  for (std::size_t done = 0; done < total; done += kBlock) {
    const std::size_t n = std::min(kBlock, total - done);
    const TColor* pixels = nullptr;
    if (rows.Contiguous()) {
      pixels = reinterpret_cast<const TColor*>(view.pixels) + done;
    } else {
      gathered.resize(n);
      for (std::size_t i = 0; i < n;) {
        const auto y = static_cast<std::int32_t>((done + i) / width);
        const auto x = static_cast<std::int32_t>((done + i) % width);
        const std::size_t count = std::min(n - i, width - static_cast<std::size_t>(x));
        std::memcpy(gathered.data() + i, rows.Get(y, x, static_cast<std::int32_t>(count)),
                    count * sizeof(TColor));
        i += count;
      }
      pixels = gathered.data();
    }
    if (!Kernels().pack(pixels, n / 2, palette.colors, bytes.data()))
      return Fail(TCode::kListIndex);
    std::size_t count = n / 2;
    if (n % 2 != 0) {  // the odd last pixel, paired with the filler
      std::uint8_t last = 0;
      if (!IndexPixels(pixels + n - 1, 1, palette, &last)) return Fail(TCode::kListIndex);
      bytes[count++] = static_cast<std::uint8_t>(last + 16 * filler);
    }
    PZ_RETURN_IF_FAILED(sink.Write(bytes.data(), count));
  }
  return Ok();
}

}  // namespace

TStatus TByteSink::Rewrite(std::size_t, const std::uint8_t*, std::size_t) {
  return Fail(TCode::kInvalidArgument, "the sink cannot go back");
}

TStatus TMemorySink::Write(const std::uint8_t* data, std::size_t size) {
  try {
    bytes.insert(bytes.end(), data, data + size);
  } catch (const std::exception&) {
    return Fail(TCode::kOutOfResources);
  }
  return Ok();
}

TStatus SaveRaw(const TPixelView& view, const TColorList& palette, TRawLayout layout,
                TByteSink& sink, int packedFiller) {
  if (palette.size() != 4 || packedFiller > 3 || view.width < 0 || view.height < 0 ||
      (view.pixels == nullptr && view.width > 0 && view.height > 0))
    return Fail(TCode::kInvalidArgument);
  const TFour four(palette);
  if (layout == rlRLE) return SaveRle(view, four, sink);
  return SavePacked(view, four, packedFiller < 0 ? PackedFillerIndex(palette) : packedFiller, sink);
}

TStatus EncodeRaw(const TPixelView& view, const TColorList& palette, TRawLayout layout,
                  std::vector<std::uint8_t>& file, int packedFiller) {
  TMemorySink sink;
  PZ_RETURN_IF_FAILED(SaveRaw(view, palette, layout, sink, packedFiller));
  file = std::move(sink.bytes);
  return Ok();
}

TStatus EncodeWithCensus(const TPixelView& view, TRawLayout layout, TByteSink& sink,
                         std::size_t* count, const TProgress& progress) {
  TCensus census;
  PZ_RETURN_IF_FAILED(CollectColors(view, census, progress));
  if (count != nullptr) *count = census.colors.size();
  if (JudgeColorCount(census.colors.size()) == TColorCount::kTooMany)
    return Fail(TCode::kTooManyColors, TooManyColorsText(census.colors.size()));
  PZ_RETURN_IF_FAILED(BuildPalette(census.colors));
  return SaveRaw(view, census.colors, layout, sink);
}

TStatus EncodeWithLevels(const TPixelView& view, TRawLayout layout, TByteSink& sink) {
  TColorList palette;
  int filler = 0;
  PZ_RETURN_IF_FAILED(LevelsPalette(view, palette, filler));
  return SaveRaw(view, palette, layout, sink, filler);
}

bool ParseVectorUnits(const std::string& name, TVectorUnits& units) {
  if (name == "plain")
    units = TVectorUnits::kPlain;
  else if (name == "avx2")
    units = TVectorUnits::kAvx2;
  else if (name == "avx512")
    units = TVectorUnits::kAvx512;
  else if (name == "widest")
    units = TVectorUnits::kWidest;
  else
    return false;
  return true;
}

void SetVectorUnits(TVectorUnits units) {
  allowedUnits.store(units, std::memory_order_relaxed);
}

bool Avx2Allowed() {
#ifdef PALLARIZER_WIDE_KERNELS
  static const bool has = HasAvx2();
  return allowedUnits.load(std::memory_order_relaxed) != TVectorUnits::kPlain && has;
#else
  return false;
#endif
}

std::string KernelsInUse() {
  const TKernels& k = Kernels();
  return std::string("pixels=") + k.pixelsName + " runs=" + k.runsName;
}

}  // namespace pz
