// The one PNG decoder and encoder: what the encoder writes comes back row for row, and
// libpng's errors, the limits and what callbacks raise come out as values or exceptions
// with nothing left behind (the sanitizer build sees leaks).
#include "pictures/png_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using pictures::TPngColour;
using pictures::TPngDecoder;
using pictures::TPngFilter;
using pictures::TPngFormat;
using pictures::TPngHeader;
using pictures::TPngOpen;
using pictures::TPngRgb;
using Bytes = std::vector<std::uint8_t>;

// The longest side and the number of pixels allowed, 2^20 here, far above the small pictures of
// these tests.
constexpr pictures::TPngLimits kLimits{pictures::kPngLongestSide, 1 << 20};

// Rows of noise, rowBytes each.
std::vector<Bytes> Noise(std::int32_t height, std::size_t rowBytes) {
  // The fixed start gives the same noise in each run, and the state runs on from row to row so
  // that the rows differ. The top byte is taken because the low bits of such a generator repeat
  // after short periods.
  std::uint32_t state = 7;
  std::vector<Bytes> rows(static_cast<std::size_t>(height), Bytes(rowBytes));
  for (Bytes& row : rows)
    for (std::uint8_t& byte : row) {
      state = state * 1664525u + 1013904223u;
      byte = static_cast<std::uint8_t>(state >> 24);
    }
  return rows;
}

// The encoder asks for each row by its number and hands out the file in pieces, which are joined
// here in the order they come.
Bytes Encode(const TPngFormat& format, const std::vector<Bytes>& rows) {
  Bytes png;
  const bool written = pictures::WritePngRows(
      format, [&](std::int32_t y) { return rows[static_cast<std::size_t>(y)].data(); },
      [&](const std::uint8_t* data, std::size_t size) {
        png.insert(png.end(), data, data + size);
      });
  EXPECT_TRUE(written);
  return png;
}

TEST(PngCodec, GivesBackTheRowsItWroteInEachFormat) {
  const TPngRgb palette[5] = {{0, 0, 0}, {0x53, 0x53, 0x53}, {0xA6, 0xA6, 0xA6}, {9, 8, 7}};
  struct Case {
    const char* name;
    TPngFormat format;
    std::size_t rowBytes;
  };
  // The last number is the bytes in a row of 13 pixels, rounded up: 26 bits make 4 bytes, 52 bits
  // make 7, 8 bits a pixel make 13 and RGB makes 39.
  const Case cases[] = {
      {"palette of 2 bits", {13, 5, 2, TPngColour::kPalette, palette, 4, TPngFilter::kNone, 6}, 4},
      {"palette of 4 bits", {13, 5, 4, TPngColour::kPalette, palette, 5, TPngFilter::kNone, 0}, 7},
      {"grey of 8 bits", {13, 5, 8, TPngColour::kGrey, nullptr, 0, TPngFilter::kSub, 1}, 13},
      {"RGB", {13, 5, 8, TPngColour::kRgb, nullptr, 0, TPngFilter::kNone, 1}, 39},
      {"grey of 2 bits", {13, 5, 2, TPngColour::kGrey}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> rows = Noise(c.format.height, c.rowBytes);
    // Each half byte must be an index below 5. The high half becomes byte % 5 and the low half
    // byte / 64, at most 3: 199 turns into 4 * 16 + 3 = 0x43. With 2 bits and 4 colours any value
    // is an index already.
    if (c.format.colour == TPngColour::kPalette && c.format.depth == 4)
      for (Bytes& row : rows)
        for (std::uint8_t& byte : row) byte = static_cast<std::uint8_t>(byte % 5 * 16 + byte / 64);
    // The bits that round the last byte up stay 0.
    const std::size_t bits = 13 * static_cast<std::size_t>(c.format.depth) *
                             (c.format.colour == TPngColour::kRgb ? 3 : 1);
    // For 26 bits in 4 bytes the shift is 6 and the mask 0xC0; for 52 bits in 7 bytes it is 4 and
    // the mask 0xF0. Full rows shift by 0 and keep their last byte.
    for (Bytes& row : rows)
      row.back() &= static_cast<std::uint8_t>(0xFF << (c.rowBytes * 8 - bits));
    const Bytes png = Encode(c.format, rows);

    TPngDecoder decoder(png.data(), png.size(), kLimits);
    TPngHeader header;
    ASSERT_EQ(decoder.Open(header), TPngOpen::kRead);
    EXPECT_EQ(header.width, 13u);
    EXPECT_EQ(header.height, 5u);
    EXPECT_EQ(header.depth, c.format.depth);
    EXPECT_EQ(header.colour, c.format.colour);
    ASSERT_EQ(header.paletteCount, c.format.paletteCount);
    for (int i = 0; i < header.paletteCount; ++i)
      EXPECT_EQ(header.palette[i].blue, palette[i].blue) << i;
    std::size_t rowBytes = 0;
    int passes = 0;
    // Comes after Open and before the rows: it tells how large a row buffer must be and how often
    // the rows are passed over, once here.
    ASSERT_TRUE(decoder.Start({}, rowBytes, passes));
    EXPECT_EQ(rowBytes, c.rowBytes);
    EXPECT_EQ(passes, 1);
    std::vector<Bytes> read(rows.size(), Bytes(c.rowBytes));
    ASSERT_TRUE(decoder.ReadRows(
        [&](int, std::int32_t y) { return read[static_cast<std::size_t>(y)].data(); }));
    EXPECT_TRUE(decoder.ReadEnd());
    EXPECT_FALSE(decoder.Complained());
    EXPECT_EQ(read, rows);
  }
}

TEST(PngCodec, TellsLibpngsErrorsAndTheLimitsAsValues) {
  const std::vector<Bytes> rows = Noise(40, 30);
  const Bytes png = Encode({30, 40, 8, TPngColour::kGrey}, rows);
  // The error text is copied out before the decoder that holds it is destroyed.
  const auto opened = [](const Bytes& bytes, pictures::TPngLimits limits, std::string& error) {
    TPngDecoder decoder(bytes.data(), bytes.size(), limits);
    TPngHeader header;
    const TPngOpen result = decoder.Open(header);
    error = decoder.Error();
    return result;
  };
  std::string error;
  EXPECT_EQ(opened(png, kLimits, error), TPngOpen::kRead);
  // Both limits include their own value: 30 x 40 has a longest side of 40 and 1200 pixels. One
  // less on the side is told as a broken file with libpng's text, one less on the pixels as
  // kOverTheCap.
  EXPECT_EQ(opened(png, {40, 1200}, error), TPngOpen::kRead);
  EXPECT_EQ(opened(png, {39, 1200}, error), TPngOpen::kBroken);
  EXPECT_EQ(error, "Invalid IHDR data");
  EXPECT_EQ(opened(png, {40, 1199}, error), TPngOpen::kOverTheCap);
  // 20 bytes hold the signature (8), the length and type of the first chunk (8) and only the width
  // (4), so the header itself is incomplete.
  EXPECT_EQ(opened(Bytes(png.begin(), png.begin() + 20), kLimits, error), TPngOpen::kBroken);
  EXPECT_EQ(error, "Read Error");

  // Cut in its pixels: the header reads, the rows do not.
  const Bytes cut(png.begin(), png.end() - 40);
  // The closing IEND chunk takes only 12 of the 40 bytes cut off, and noise hardly compresses, so
  // pixel data is missing too.
  TPngDecoder decoder(cut.data(), cut.size(), kLimits);
  TPngHeader header;
  ASSERT_EQ(decoder.Open(header), TPngOpen::kRead);
  std::size_t rowBytes = 0;
  int passes = 0;
  ASSERT_TRUE(decoder.Start({}, rowBytes, passes));
  Bytes row(rowBytes);
  // One buffer serves for each row, as only the failure matters here and not the pixels.
  EXPECT_FALSE(decoder.ReadRows([&](int, std::int32_t) { return row.data(); }));
  EXPECT_TRUE(decoder.Complained());
  EXPECT_FALSE(decoder.Error().empty());
}

TEST(PngCodec, RaisesWhatItsCallbacksRaiseAndStopsWhenARowSaysSo) {
  const std::vector<Bytes> rows = Noise(40, 30);
  const TPngFormat format{30, 40, 8, TPngColour::kGrey};
  const Bytes png = Encode(format, rows);
  const auto row = [&](std::int32_t y) { return rows[static_cast<std::size_t>(y)].data(); };

  // The output raises at the first piece it is given, and the exception must reach the caller with
  // its own type.
  EXPECT_THROW(
      pictures::WritePngRows(
          format, row, [](const std::uint8_t*, std::size_t) { throw std::runtime_error("full"); }),
      std::runtime_error);
  int done = 0;
  EXPECT_THROW(pictures::WritePngRows(
                   format, row, [](const std::uint8_t*, std::size_t) {},
                   [&] {
                     // Raises at the third call, so the encoder is stopped after it has already
                     // begun its work.
                     if (++done == 3) throw std::runtime_error("cancelled");
                   }),
               std::runtime_error);

  TPngDecoder stream([](std::uint8_t*, std::size_t) -> bool { throw std::runtime_error("gone"); },
                     kLimits);
  TPngHeader header;
  // Building the decoder on a raising source is not expected to throw; the exception comes out of
  // Open, the first call that reads.
  EXPECT_THROW(stream.Open(header), std::runtime_error);

  std::size_t at = 0;
  TPngDecoder decoder(
      [&](std::uint8_t* data, std::size_t size) {
        // Hands over exactly the size asked for, or reports failure and copies nothing. The
        // position never passes the end, so the subtraction cannot wrap below 0.
        if (png.size() - at < size) return false;
        std::copy(png.begin() + static_cast<std::ptrdiff_t>(at),
                  png.begin() + static_cast<std::ptrdiff_t>(at + size), data);
        at += size;
        return true;
      },
      kLimits);
  ASSERT_EQ(decoder.Open(header), TPngOpen::kRead);
  std::size_t rowBytes = 0;
  int passes = 0;
  ASSERT_TRUE(decoder.Start({}, rowBytes, passes));
  Bytes read(rowBytes);
  int rowsRead = 0;
  // The second callback says after a row whether to go on: true for rows 1 to 6, false at the
  // seventh. ReadRows then returns false as it does for an error, and only Complained, still
  // false, tells the two apart.
  EXPECT_FALSE(decoder.ReadRows([&](int, std::int32_t) { return read.data(); },
                                [&](int, std::int32_t) { return ++rowsRead < 7; }));
  EXPECT_EQ(rowsRead, 7);
  EXPECT_FALSE(decoder.Complained());
}

}  // namespace
