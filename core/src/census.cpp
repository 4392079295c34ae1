#include "core/census.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <unordered_set>

#include "core/format.h"

namespace pz {

namespace {

// Whether one of count four-byte pixels with alpha last has an alpha below 0xFF: the
// alphas and-ed without a branch a pixel, a loop the compiler vectorises.
bool AlphaBelowOpaque(const std::uint8_t* pixels, std::size_t count) {
  std::uint8_t alphas = 0xFF;
  for (std::size_t x = 0; x < count; ++x) alphas &= pixels[4 * x + 3];
  return alphas != 0xFF;
}

}  // namespace

bool HasTransparency(const TPixelView& view) {
  if (view.format != TPixelFormat::kRgba32 && view.format != TPixelFormat::kBgra32) return false;
  for (int y = 0; y < view.height; ++y)
    if (AlphaBelowOpaque(view.Row(y), static_cast<std::size_t>(view.width))) return true;
  return false;
}

namespace {

// One bit per 24-bit colour (2 MiB), kept by each thread from one census to the next and
// left all clear: a fresh table would cost its page faults and its clearing every time,
// more than a census of a megapixel.
class TColourBits {
 public:
  static constexpr std::uint32_t kColours = 1u << 24;

  static TColourBits& ForThisThread() {
    thread_local TColourBits bits;
    return bits;
  }

  std::uint64_t* Words() { return words_.get(); }

  // True when color (below kColours) was not yet marked.
  bool Mark(std::uint32_t c) {
    std::uint64_t& word = words_[c >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (c & 63);
    const bool fresh = (word & bit) == 0;
    word |= bit;
    return fresh;
  }

  // Clears the bits of the colours listed, or all bits, for the next census.
  void Clear(const TColorList& marked, bool all) {
    if (all || marked.size() > kColours / 512) {
      std::fill(words_.get(), words_.get() + kColours / 64, 0);
      return;
    }
    for (const TColor color : marked) {
      const auto c = static_cast<std::uint32_t>(color);
      if (c < kColours) words_[c >> 6] = 0;
    }
  }

 private:
  TColourBits() : words_(new std::uint64_t[kColours / 64]) {
    AdviseLarge(words_.get(), kColours / 8);
    std::fill(words_.get(), words_.get() + kColours / 64, 0);
  }
  std::unique_ptr<std::uint64_t[]> words_;
};

// Answers "seen before?" in constant time; the census list keeps the first-seen order.
// Up to four colours (the usual picture) are simply compared. From the fifth on, the
// thread's colour bits cover every pixel colour, which has a zero top byte; any other
// value a bitmap may hold goes to a hash set.
class TSeenColors {
 public:
  // colors: the census list, every colour this object reports new is added to it (the
  // bits are cleared from it in the end).
  explicit TSeenColors(const TColorList& colors) : colors_(colors) {}
  // A census cut short by an error may have marked a colour it could not list.
  ~TSeenColors() {
    if (bits_) bits_->Clear(colors_, std::uncaught_exceptions() > exceptions_);
  }
  TSeenColors(const TSeenColors&) = delete;
  TSeenColors& operator=(const TSeenColors&) = delete;

  bool Many() const { return bits_ != nullptr; }

  // Appends the new colours among count pixels to colors, once Many(). Once most colours
  // are known, a block whose pixels are all marked is passed over after one check without
  // branches; a block that brought new colours makes the next go straight to AddSome.
  void AddMany(const TColor* pixels, std::int32_t count, TColorList& colors) {
    constexpr std::int32_t kBlock = 64;
    for (std::int32_t i = 0; i < count; i += kBlock) {
      const std::int32_t n = std::min(kBlock, count - i);
      if (!lastBlockHadNew_ && AllMarked(pixels + i, n)) continue;
      const std::size_t before = colors.size();
      AddSome(pixels + i, n, colors);
      lastBlockHadNew_ = colors.size() != before;
    }
  }

  // True when color is new.
  bool Add(TColor color) {
    if (!bits_) {
      for (std::size_t i = 0; i < fewCount_; ++i)
        if (few_[i] == color) return false;
      if (fewCount_ < 4) {
        few_[fewCount_++] = color;
        return true;
      }
      bits_ = &TColourBits::ForThisThread();
      for (TColor known : few_) Mark(known);
    }
    return Mark(color);
  }

 private:
  bool AllMarked(const TColor* pixels, std::int32_t count) const {
    const std::uint64_t* words = bits_->Words();
    std::uint64_t unmarked = 0;
    std::uint32_t foreign = 0;  // a value beyond 24 bits (not a pixel colour): AddSome's way
    for (std::int32_t i = 0; i < count; ++i) {
      const auto c = static_cast<std::uint32_t>(pixels[i]);
      unmarked |= ~words[(c >> 6) & (TColourBits::kColours / 64 - 1)] >> (c & 63) & 1;
      foreign |= c >> 24;
    }
    return (unmarked | foreign) == 0;
  }

  // The list's room is reserved, so the append rarely allocates; pictures of many colours
  // tend to have either mostly new colours or mostly known ones, so the branch is well
  // predicted.
  void AddSome(const TColor* pixels, std::int32_t count, TColorList& colors) {
    // Neighbouring colours often share a word of bits: it stays in a register meanwhile.
    std::uint64_t* words = bits_->Words();
    std::uint32_t at = 0;
    std::uint64_t word = words[0];
    for (std::int32_t i = 0; i < count; ++i) {
      const TColor color = pixels[i];
      const auto c = static_cast<std::uint32_t>(color);
      if (c < TColourBits::kColours) {
        if (c >> 6 != at) {
          words[at] = word;
          at = c >> 6;
          word = words[at];
        }
        const std::uint64_t bit = std::uint64_t{1} << (c & 63);
        if (word & bit) continue;
        word |= bit;
      } else if (!others_.insert(color).second) {
        continue;
      }
      colors.push_back(color);
    }
    words[at] = word;
  }

  bool Mark(TColor color) {
    const auto c = static_cast<std::uint32_t>(color);
    if (c < TColourBits::kColours) return bits_->Mark(c);
    return others_.insert(color).second;
  }

  const TColorList& colors_;
  const int exceptions_ = std::uncaught_exceptions();
  TColor few_[4] = {};
  std::size_t fewCount_ = 0;
  TColourBits* bits_ = nullptr;
  bool lastBlockHadNew_ = true;
  std::unordered_set<TColor> others_;
};

// True when every one of the count pixels is one of the four known colours. Written as one
// pass without early exit so that the compiler can check many pixels per instruction.
bool AllKnown(const TColor* pixels, std::int32_t count, const TColor (&known)[4]) {
  const TColor k0 = known[0], k1 = known[1], k2 = known[2], k3 = known[3];
  std::uint32_t unknown = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const TColor p = pixels[i];
    unknown |= static_cast<std::uint32_t>((p != k0) & (p != k1) & (p != k2) & (p != k3));
  }
  return unknown == 0;
}

// Adds the new colours among count pixels to the census, in the order met.
void CollectFrom(const TColor* pixels, std::int32_t count, TSeenColors& seen, TColorList& colors) {
  if (seen.Many()) {
    seen.AddMany(pixels, count, colors);
    return;
  }
  // Neighbours often share a colour; the first of them settles it for the rest.
  TColor last = colors.empty() ? clInvalid : colors.back();
  bool lastSeen = !colors.empty();
  for (std::int32_t i = 0; i < count; ++i) {
    const TColor color = pixels[i];
    if (lastSeen && color == last) continue;
    if (seen.Add(color)) colors.push_back(color);
    last = color;
    lastSeen = true;
  }
}

// Once a picture may have many colours, room for them in memory that takes huge pages:
// filling fresh pages one 4 KiB page at a time costs more than the census itself.
void ReserveForMany(TColorList& colors, std::size_t pixels) {
  constexpr std::size_t kReserved = std::size_t{1} << 22;  // colours; 16 MiB
  const std::size_t wanted = std::min(pixels, kReserved);
  if (colors.capacity() >= wanted) return;
  colors.reserve(wanted);
  AdviseLarge(colors.data(), colors.capacity() * sizeof(TColor));
}

// Index x of a row of an indexed view: 0..3, and 4 for a kIndex8 value above 3 (no colour).
std::uint32_t IndexAt(const TPixelView& view, const std::uint8_t* row, std::size_t x) {
  return view.format == TPixelFormat::kIndex8 ? std::min<std::uint32_t>(row[x], 4)
                                              : Index2At(row, x);
}

// Bit k set for each index k (as IndexAt gives it) among pixels x .. x + count - 1 of a
// row, in one pass without a branch. kIndex2 bytes are looked at whole, a bit of each of
// their four pixels at a time, where the pixels fill them.
std::uint32_t IndexesMet(const TPixelView& view, const std::uint8_t* row, std::size_t x,
                         std::size_t count) {
  std::uint32_t met = 0;
  std::size_t end = x + count;
  if (view.format == TPixelFormat::kIndex8) {
    std::uint8_t is0 = 0, is1 = 0, is2 = 0, is3 = 0, above = 0;
    for (std::size_t i = x; i < end; ++i) {
      const std::uint8_t v = row[i];
      is0 |= v == 0;
      is1 |= v == 1;
      is2 |= v == 2;
      is3 |= v == 3;
      above |= v > 3;
    }
    return std::uint32_t{is0} | std::uint32_t{is1} << 1 | std::uint32_t{is2} << 2 |
           std::uint32_t{is3} << 3 | std::uint32_t{above} << 4;
  }
  for (; x < end && x % 4 != 0; ++x) met |= 1u << Index2At(row, x);
  for (; end > x && end % 4 != 0; --end) met |= 1u << Index2At(row, end - 1);
  // Low bit of each pixel's two at 0x55, high bit shifted down onto it.
  std::uint8_t is0 = 0, is1 = 0, is2 = 0, is3 = 0;
  for (std::size_t i = x / 4; i < end / 4; ++i) {
    const std::uint8_t low = row[i], high = static_cast<std::uint8_t>(row[i] >> 1);
    is0 |= static_cast<std::uint8_t>(~(low | high));
    is1 |= static_cast<std::uint8_t>(low & ~high);
    is2 |= static_cast<std::uint8_t>(~low & high);
    is3 |= static_cast<std::uint8_t>(low & high);
  }
  return met | std::uint32_t{(is0 & 0x55) != 0} | std::uint32_t{(is1 & 0x55) != 0} << 1 |
         std::uint32_t{(is2 & 0x55) != 0} << 2 | std::uint32_t{(is3 & 0x55) != 0} << 3;
}

// The census of an indexed view: the colours of the indexes it holds, in the order met, no
// colour twice. Only a block that brings an index not met before is walked pixel by pixel.
TStatus CollectIndexed(const TPixelView& view, TCensus& census, const TProgress& progress) {
  TColor colours[5];
  for (std::uint32_t k = 0; k < 4; ++k) colours[k] = view.IndexColour(k);
  colours[4] = clInvalid;
  std::uint32_t seen = 0;
  try {
    for (std::int32_t y = 0; y < view.height; ++y) {
      const std::uint8_t* row = view.Row(y);
      for (std::int32_t x = 0; x < view.width;) {
        const auto count =
            static_cast<std::int32_t>(std::min<std::int64_t>(kProgressBatch, view.width - x));
        const auto from = static_cast<std::size_t>(x);
        const auto to = from + static_cast<std::size_t>(count);
        if ((IndexesMet(view, row, from, to - from) & ~seen) != 0) {
          for (std::size_t i = from; i < to; ++i) {
            const std::uint32_t index = IndexAt(view, row, i);
            if ((seen & 1u << index) != 0) continue;
            seen |= 1u << index;
            if (std::find(census.colors.begin(), census.colors.end(), colours[index]) ==
                census.colors.end())
              census.colors.push_back(colours[index]);
          }
        }
        x += count;
        if (!progress(count)) return Fail(TCode::kCancelled);
      }
    }
  } catch (const std::bad_alloc&) {
    return Fail(TCode::kOutOfMemory);
  }
  return Ok();
}

}  // namespace

TStatus CollectColors(const TPixelView& view, TCensus& census, const TProgress& progress) {
  census = TCensus{};
  census.height = view.height;
  census.width = view.width;
  if (view.Empty()) return Ok();
  if (view.format == TPixelFormat::kIndex8 || view.format == TPixelFormat::kIndex2)
    return CollectIndexed(view, census, progress);
  const std::size_t pixels =
      static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.height);
  // Pixels of another layout are read as TColor a block at a time.
  const bool direct = view.format == TPixelFormat::kColor32 &&
                      reinterpret_cast<std::uintptr_t>(view.pixels) % alignof(TColor) == 0 &&
                      view.stride % 4 == 0;
  const bool withAlpha =
      view.format == TPixelFormat::kRgba32 || view.format == TPixelFormat::kBgra32;
  TColor block[kProgressBatch];
  try {
    TSeenColors seen(census.colors);
    TColor known[4] = {};
    for (std::int32_t y = 0; y < census.height; ++y) {
      const std::uint8_t* row = view.Row(y);
      for (std::int32_t x = 0; x < census.width;) {
        const auto count =
            static_cast<std::int32_t>(std::min<std::int64_t>(kProgressBatch, census.width - x));
        const TColor* line = reinterpret_cast<const TColor*>(row) + x;
        if (!direct) {
          PixelsAt(view, row, x, count, block);
          line = block;
          // The block's alphas while its bytes are at hand: a pass of its own over a large
          // picture would cost the census a twentieth more.
          if (withAlpha && !census.transparent)
            census.transparent = AlphaBelowOpaque(row + 4 * static_cast<std::size_t>(x),
                                                  static_cast<std::size_t>(count));
        }
        // While the census holds at most four colours, a block of only those is skipped in
        // one quick pass.
        const std::size_t found = census.colors.size();
        if (found == 0 || found > 4 || !AllKnown(line, count, known)) {
          CollectFrom(line, count, seen, census.colors);
          if (census.colors.size() > 4) ReserveForMany(census.colors, pixels);
          for (std::size_t k = 0; k < 4 && !census.colors.empty(); ++k)
            known[k] = census.colors[std::min(k, census.colors.size() - 1)];
        }
        x += count;
        if (!progress(count)) return Fail(TCode::kCancelled);
      }
    }
  } catch (const std::bad_alloc&) {
    return Fail(TCode::kOutOfMemory);
  }
  return Ok();
}

TColorCount JudgeColorCount(std::size_t count) {
  if (count > 4) return TColorCount::kTooMany;
  return count < 4 ? TColorCount::kFew : TColorCount::kFour;
}

namespace {

int Brightness(TColor color) {
  const auto c = static_cast<std::uint32_t>(color);
  return static_cast<int>((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF));
}

// This particular quicksort decides which colour index equally bright colours get, so it
// must not be swapped for std::sort or a stable sort: saved files would change.
void SortByBrightness(TColorList& list, std::ptrdiff_t lo, std::ptrdiff_t hi) {
  const auto at = [&list](std::ptrdiff_t k) -> TColor& {
    return list[static_cast<std::size_t>(k)];
  };
  std::ptrdiff_t i = 0;
  do {
    i = lo;
    std::ptrdiff_t j = hi;
    const TColor pivot = at((lo + hi) / 2);
    do {
      while (CompareBrightness(at(i), pivot) < 0) ++i;
      while (CompareBrightness(at(j), pivot) > 0) --j;
      if (i <= j) {
        std::swap(at(i), at(j));
        ++i;
        --j;
      }
    } while (i <= j);
    if (lo < j) SortByBrightness(list, lo, j);
    lo = i;
  } while (i < hi);
}

}  // namespace

int CompareBrightness(TColor a, TColor b) {
  const int ba = Brightness(a);
  const int bb = Brightness(b);
  return ba < bb ? -1 : (ba > bb ? 1 : 0);
}

TStatus BuildPalette(TColorList& census) {
  // An empty list has no position 1 to insert at.
  if (census.empty()) return Fail(TCode::kListIndex, ListIndexText(1));
  SortByBrightness(census, 0, static_cast<std::ptrdiff_t>(census.size()) - 1);
  // Spare entries go right after the darkest colour, so that the brightest colour always
  // gets index 3.
  while (census.size() < 4) census.insert(census.begin() + 1, clInvalid);
  return Ok();
}

int PackedFillerIndex(const TColorList& palette) {
  // A spare entry stands for -1, the colour read past the bitmap.
  for (std::size_t i = 0; i < palette.size(); ++i)
    if (palette[i] == clInvalid) return static_cast<int>(i);
  return 0;
}

TStatus LevelsPalette(const TPixelView& view, TColorList& palette, int& filler) {
  bool used[4] = {};
  // Indexes of the four greys: which values are met, in a loop without a branch. Any value
  // above 3 sends the picture to the pixel-by-pixel loop, which names the first such pixel.
  const bool greyIndexes = view.format == TPixelFormat::kIndex8 && view.colours == nullptr;
  std::uint8_t above = 0, met[4] = {};
  for (std::int32_t y = 0; y < view.height && !view.Empty() && greyIndexes; ++y) {
    const std::uint8_t* row = view.Row(y);
    std::uint8_t high = 0, is0 = 0, is1 = 0, is2 = 0, is3 = 0;
    for (std::int32_t x = 0; x < view.width; ++x) {
      const std::uint8_t v = row[x];
      high |= v & 0xFC;
      is0 |= v == 0;
      is1 |= v == 1;
      is2 |= v == 2;
      is3 |= v == 3;
    }
    above |= high;
    met[0] |= is0;
    met[1] |= is1;
    met[2] |= is2;
    met[3] |= is3;
  }
  const bool indexesOnly = greyIndexes && above == 0;
  for (int i = 0; i < 4 && indexesOnly; ++i) used[i] = met[i] != 0;
  for (std::int32_t y = 0; y < view.height && !view.Empty() && !indexesOnly; ++y) {
    const std::uint8_t* row = view.Row(y);
    for (std::int32_t x = 0; x < view.width; ++x) {
      const TColor color = PixelAt(view, row, x);
      const int level =
          color % 0x535353 == 0 && color >= 0 && color <= GreyLevel(3) ? color / 0x535353 : -1;
      if (level < 0) return Fail(TCode::kNotALevel, NotALevelText(x, y, color));
      used[level] = true;
    }
  }
  // The census palette of the levels used decides the filler, as it would for Save RAW.
  TColorList census;
  for (int i = 0; i < 4; ++i)
    if (used[i]) census.push_back(GreyLevel(i));
  PZ_RETURN_IF_FAILED(BuildPalette(census));
  filler = PackedFillerIndex(census);
  palette = {GreyLevel(0), GreyLevel(1), GreyLevel(2), GreyLevel(3)};
  return Ok();
}

}  // namespace pz
