/*
 * Saves a bitmap of four greys in two steps: a scan notes which levels occur and throws at the
 * first stray colour, then codec::SaveRaw gets the whole bitmap. Two palettes are in play: the
 * fixed one of all four greys sets the stored indices, the census of used levels only yields the
 * filler.
 */
#include "cli/levels.h"

#include <array>
#include <cstdio>

#include "codec/census.h"
#include "codec/saver.h"

namespace levels {

using platform::TColor;

std::string HexColor(TColor color) {
  // Red sits in the lowest byte, so 0x0000FF becomes "FF0000".
  const auto c = static_cast<std::uint32_t>(color);
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return text;
}

ENotALevel::ENotALevel(std::int32_t x, std::int32_t y, TColor color)
    : Exception("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                HexColor(color) +
                ", not one of the four greys 000000 535353 A6A6A6 F9F9F9 (--reduce maps any "
                "colour to them)") {}

namespace {

// The level a colour is, or -1.
int LevelOf(TColor color) {
  for (int i = 0; i < 4; ++i)
    if (color == codec::GreyLevel(i)) return i;
  return -1;
}

}  // namespace

void SaveLevels(const std::string& fileName, const platform::TBitmap& bitmap,
                codec::TRawLayout layout) {
  std::array<bool, 4> used{};
  const std::int32_t width = bitmap.Width();
  for (std::size_t p = 0; p < bitmap.Pixels().size(); ++p) {
    const TColor color = bitmap.Pixels()[p];
    const int level = LevelOf(color);
    // Pixels run row by row: at width 10, p = 23 is x 3, y 2.
    if (level < 0)
      throw ENotALevel(static_cast<std::int32_t>(p % static_cast<std::size_t>(width)),
                       static_cast<std::int32_t>(p / static_cast<std::size_t>(width)), color);
    used[static_cast<std::size_t>(level)] = true;
  }
  // The census palette of the levels used decides the filler, as it would for Save RAW.
  codec::TColorList census;
  for (int i = 0; i < 4; ++i)
    if (used[static_cast<std::size_t>(i)]) census.push_back(codec::GreyLevel(i));
  codec::BuildPalette(census);

  // Unused greys stay in, or indices would shift: with only levels 0 and 3 present, level 3 must
  // still be index 3.
  const codec::TColorList palette{codec::GreyLevel(0), codec::GreyLevel(1), codec::GreyLevel(2),
                                  codec::GreyLevel(3)};
  codec::SaveRaw(fileName, bitmap, bitmap.Width(), bitmap.Height(), palette, layout,
                 codec::PackedFillerIndex(census));
}

}  // namespace levels
