#include "codec/census.h"

#include <new>
#include <unordered_set>

#include "platform/errors.h"

namespace codec {

using platform::TMsgDlgBtn;
using platform::TMsgDlgType;

std::string TooManyColorsText(std::size_t count) {
  return "The current bitmap has " + std::to_string(count) +
         " unique colors. The Tevarin unit does only support 4 colors. Please reduce number of "
         "colors in your favourite image editing software, and try again.";
}

std::string FewColorsText(std::size_t count) {
  return "The current bitmap only has " + std::to_string(count) +
         " unique colors. The Tevarin unit support 4 colors. Feel free to use more colors to "
         "improve display of your graphics.";
}

TCensus CollectColors(const platform::TBitmap& bitmap, platform::THost& host) {
  TCensus census;
  census.height = bitmap.Height();
  census.width = bitmap.Width();
  // The set only answers "seen before?"; the list keeps the first-seen order.
  std::unordered_set<TColor> seen;
  for (std::int32_t y = 0; y < census.height; ++y) {
    for (std::int32_t x = 0; x < census.width; ++x) {
      const TColor color = bitmap.Pixel(x, y);
      try {
        if (seen.insert(color).second) census.colors.push_back(color);
      } catch (const std::bad_alloc&) {
        throw platform::EOutOfMemory();
      }
      host.ProcessMessages();
    }
  }
  return census;
}

bool CheckColorCount(std::size_t count, platform::THost& host) {
  if (count > 4) {
    host.MessageDlg(TooManyColorsText(count), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    return false;
  }
  // Whatever closed the warning, the save goes on.
  if (count < 4) host.MessageDlg(FewColorsText(count), TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
  return true;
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

void BuildPalette(TColorList& census) {
  if (!census.empty()) SortByBrightness(census, 0, static_cast<std::ptrdiff_t>(census.size()) - 1);
  // Spare entries go right after the darkest colour, so that the brightest colour always
  // gets index 3. An empty list has no position 1 to insert at.
  while (census.size() < 4) {
    if (census.empty()) throw platform::EListError(1);
    census.insert(census.begin() + 1, platform::clInvalid);
  }
}

int PaletteIndexOf(const TColorList& palette, TColor color) {
  for (std::size_t i = 0; i < palette.size(); ++i)
    if (palette[i] == color) return static_cast<int>(i);
  // The position just past the palette, as a list read there reports it.
  throw platform::EListError(static_cast<long long>(palette.size()));
}

}  // namespace codec
