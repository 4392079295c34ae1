#include "pictures/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "core/format.h"
#include "pictures/png_codec.h"

namespace pictures {

namespace {

// Packs a row of grey bytes into palette positions (the greys, then white), depth bits
// each, the first pixel in the high bits.
void PackRow(const std::uint8_t* line, int width, int depth, std::uint8_t* row) {
  using pz::GreyOrWhitePosition;
  int x = 0;
  if (depth == 2) {
    for (; x + 4 <= width; x += 4)
      *row++ = static_cast<std::uint8_t>(
          GreyOrWhitePosition(line[x]) << 6 | GreyOrWhitePosition(line[x + 1]) << 4 |
          GreyOrWhitePosition(line[x + 2]) << 2 | GreyOrWhitePosition(line[x + 3]));
  } else {
    for (; x + 2 <= width; x += 2)
      *row++ = static_cast<std::uint8_t>(GreyOrWhitePosition(line[x]) << 4 |
                                         GreyOrWhitePosition(line[x + 1]));
  }
  if (x == width) return;
  std::uint32_t last = 0;
  for (int shift = 8 - depth; x < width; ++x, shift -= depth)
    last |= GreyOrWhitePosition(line[x]) << shift;
  *row = static_cast<std::uint8_t>(last);
}

// zlib's default level finds the repeats of bands and dithering that its fast levels miss,
// but spends its time in vain on noise, which does not shrink: noise is stored as it is.
// Rows spread over the picture, deflated fast, tell which kind the picture is.
int CompressionLevel(int width, int height, int depth, const TGreyRow& greyRow,
                     std::uint8_t* scratch, std::uint8_t* row, std::size_t rowBytes) {
  constexpr int kSampleRows = 64;
  constexpr std::size_t kSampleBytes = 256 * 1024;
  std::vector<std::uint8_t> sample;
  const int rows = std::min(kSampleRows, height);
  for (int i = 0; i < rows && sample.size() < kSampleBytes; ++i) {
    const int y = static_cast<int>(std::int64_t{i} * height / rows);
    PackRow(greyRow(y, scratch), width, depth, row);
    sample.insert(sample.end(), row, row + std::min(rowBytes, kSampleBytes - sample.size()));
  }
  uLongf deflated = compressBound(sample.size());
  std::vector<Bytef> out(deflated);
  if (compress2(out.data(), &deflated, sample.data(), sample.size(), 1) != Z_OK) return 6;
  return deflated * 10 >= sample.size() * 9 ? 0 : 6;
}

}  // namespace

bool WriteGreyPng(int width, int height, bool white, const TGreyRow& greyRow,
                  const TPngWrite& write, const TPngRowDone& rowDone) {
  const int depth = white ? 4 : 2;
  const std::size_t rowBytes =
      (static_cast<std::size_t>(width) * static_cast<std::size_t>(depth) + 7) / 8;
  std::vector<std::uint8_t> row(rowBytes);
  std::vector<std::uint8_t> scratch(static_cast<std::size_t>(width));
  TPngRgb palette[5];
  for (int i = 0; i < 5; ++i) {
    const std::uint8_t grey = i < 4 ? pz::GreyByte(i) : pz::kWhiteByte;
    palette[i] = {grey, grey, grey};
  }
  // No filters: they find little in packed pixels.
  TPngFormat format{
      width, height, depth, TPngColour::kPalette, palette, depth == 2 ? 4 : 5, TPngFilter::kNone};
  format.level =
      CompressionLevel(width, height, depth, greyRow, scratch.data(), row.data(), rowBytes);
  return WritePngRows(
      format,
      [&](std::int32_t y) {
        PackRow(greyRow(y, scratch.data()), width, depth, row.data());
        return static_cast<const std::uint8_t*>(row.data());
      },
      write, rowDone);
}

// Each row's differences from the pixel to the left (which smooth greys shrink to little)
// at zlib's fastest level: several times faster than trying every filter at the default
// level, for files a fifth to a third larger.
bool WriteGrey8Png(int width, int height, const TGreyRow& greyRow, const TPngWrite& write,
                   const TPngRowDone& rowDone) {
  std::vector<std::uint8_t> scratch(static_cast<std::size_t>(width));
  const TPngFormat format{width, height,           8,           TPngColour::kGrey, nullptr,
                          0,     TPngFilter::kSub, Z_BEST_SPEED};
  return WritePngRows(
      format, [&](std::int32_t y) { return greyRow(y, scratch.data()); }, write, rowDone);
}

// No filters: they cost a pass per row in RGB.
bool WriteRgbPng(int width, int height, const TRgbRow& rgbRow, const TPngWrite& write,
                 const TPngRowDone& rowDone) {
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  const TPngFormat format{width,       height, 8, TPngColour::kRgb, nullptr, 0, TPngFilter::kNone,
                          Z_BEST_SPEED};
  return WritePngRows(
      format,
      [&](std::int32_t y) {
        rgbRow(y, row.data());
        return static_cast<const std::uint8_t*>(row.data());
      },
      write, rowDone);
}

// Samples as they are, with libpng's own filter and compression choices.
bool WriteGrey2Png(std::int32_t width, std::int32_t height, const std::uint8_t* rows,
                   const TPngWrite& write) {
  const std::size_t rowBytes = (static_cast<std::size_t>(width) + 3) / 4;
  const TPngFormat format{width, height, 2, TPngColour::kGrey};
  return WritePngRows(
      format, [&](std::int32_t y) { return rows + rowBytes * static_cast<std::size_t>(y); }, write);
}

// Samples as they are, the palette in their order, with libpng's own choices.
bool WriteIndexed2Png(std::int32_t width, std::int32_t height, const std::uint8_t* rows,
                      std::size_t stride, const TPngRgb (&palette)[4], const TPngWrite& write) {
  const TPngFormat format{width, height, 2, TPngColour::kPalette, palette, 4};
  return WritePngRows(
      format, [&](std::int32_t y) { return rows + stride * static_cast<std::size_t>(y); }, write);
}

bool WriteExportPng(const pz::TExportOutput& output, std::string& png) {
  const auto width = static_cast<std::int32_t>(output.pngWidth);
  const auto height = static_cast<std::int32_t>(output.pngHeight);
  const std::uint8_t* rows = output.bytes.data();
  const auto append = [&](const void* data, std::size_t size) {
    png.append(static_cast<const char*>(data), size);
  };
  if (output.pngPalette.empty()) return WriteGrey2Png(width, height, rows, append);
  TPngRgb palette[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const auto rgb = static_cast<std::uint32_t>(output.pngPalette[i]);
    palette[i] = {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                  static_cast<std::uint8_t>(rgb >> 16)};
  }
  return WriteIndexed2Png(width, height, rows, static_cast<std::size_t>(output.lineBytes), palette,
                          append);
}

}  // namespace pictures
