#include "codec/census.h"

#include "platform/errors.h"

namespace codec {

TCensus CollectColors(const platform::TBitmap&, platform::THost&) {
  throw platform::Exception("CollectColors: not built yet");
}
bool CheckColorCount(std::size_t, platform::THost&) {
  throw platform::Exception("CheckColorCount: not built yet");
}
int CompareBrightness(TColor, TColor) {
  throw platform::Exception("not built yet");
}
void BuildPalette(TColorList&) {
  throw platform::Exception("BuildPalette: not built yet");
}
int PaletteIndexOf(const TColorList&, TColor) {
  throw platform::Exception("not built yet");
}

}  // namespace codec
