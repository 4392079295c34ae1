// libFuzzer target: a picture of one to four colours, made from the input, through the
// census, the palette and the saver in either layout, then back through the loader.
// Every pixel must come back as the grey of its colour's palette index.
//
// Input: layout bit, colour count, three bytes per colour, width, height,
// then runs: each byte gives a colour (low two bits) and a length (1 + the other six,
// so runs reach past the 63-pixel cut). Pixels past the last run keep its colour.
#include <cstddef>
#include <cstdint>

#include "core/census.h"
#include "core/encode.h"
#include "fuzz/fuzz_support.h"

namespace {

// Reads the input byte by byte; past its end every byte is 0.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Next() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }
  bool Empty() const { return size_ == 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const auto layout = (in.Next() & 1) ? pz::rlRLE : pz::rlPacked;
  platform::TColor colors[4] = {};
  const int colorCount = 1 + in.Next() % 4;
  for (int i = 0; i < colorCount; ++i) {
    const int red = in.Next();
    const int green = in.Next();
    const int blue = in.Next();
    colors[i] = red | green << 8 | blue << 16;
  }
  // Rows long enough for several 63-pixel runs, pictures small enough to run quickly.
  const std::int32_t width = 1 + in.Next();
  const std::int32_t height = 1 + in.Next() % 32;

  platform::TBitmap picture;
  picture.SetSize(width, height);
  int color = 0;
  int runLeft = 0;
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      if (runLeft == 0 && !in.Empty()) {
        const std::uint8_t run = in.Next();
        color = (run & 3) % colorCount;
        runLeft = 1 + (run >> 2);
      }
      if (runLeft > 0) --runLeft;
      picture.SetPixel(x, y, colors[color]);
    }
  }

  pz::TCensus census;
  fuzzing::Require(pz::CollectColors(picture.View(), census).Ok());
  fuzzing::Require(census.width == width && census.height == height);
  fuzzing::Require(!census.colors.empty() && census.colors.size() <= std::size_t(colorCount));
  fuzzing::Require(pz::BuildPalette(census.colors).Ok());
  std::vector<std::uint8_t> file;
  fuzzing::Require(pz::EncodeRaw(picture.View(), census.colors, layout, file).Ok());
  fuzzing::CheckSavedPicture(file, picture, census.colors, layout);
  return 0;
}
