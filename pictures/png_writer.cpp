#include "pictures/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "core/format.h"
#include "pictures/png_codec.h"

namespace pictures {

namespace {

// Packs a row of pixels into palette positions (the greys, then white), depth bits each,
// the first pixel in the high bits; place(pixel) is the pixel's position.
template <class Place>
void PackRow(const std::uint8_t* line, int width, int depth, std::uint8_t* row, Place place) {
  int x = 0;
  if (depth == 2) {
    for (; x + 4 <= width; x += 4)
      *row++ = static_cast<std::uint8_t>(place(line[x]) << 6 | place(line[x + 1]) << 4 |
                                         place(line[x + 2]) << 2 | place(line[x + 3]));
  } else {
    for (; x + 2 <= width; x += 2)
      *row++ = static_cast<std::uint8_t>(place(line[x]) << 4 | place(line[x + 1]));
  }
  if (x == width) return;
  std::uint32_t last = 0;
  for (int shift = 8 - depth; x < width; ++x, shift -= depth) last |= place(line[x]) << shift;
  *row = static_cast<std::uint8_t>(last);
}

// A row of grey bytes.
void PackRow(const std::uint8_t* line, int width, int depth, std::uint8_t* row) {
  PackRow(line, width, depth, row, pz::GreyOrWhitePosition);
}

std::size_t RowBytes(int width, int depth) {
  return (static_cast<std::size_t>(width) * static_cast<std::size_t>(depth) + 7) / 8;
}

// The four greys, then white.
constexpr TPngRgb kGreyPalette[5] = {{0x00, 0x00, 0x00},
                                     {0x53, 0x53, 0x53},
                                     {0xA6, 0xA6, 0xA6},
                                     {0xF9, 0xF9, 0xF9},
                                     {0xFF, 0xFF, 0xFF}};
static_assert(kGreyPalette[1].red == pz::GreyByte(1) && kGreyPalette[4].red == pz::kWhiteByte);

TPngFormat GreyPngFormat(int width, int height, bool white, int level) {
  const int depth = white ? 4 : 2;
  // No filters: they find little in packed pixels.
  return {width,
          height,
          depth,
          TPngColour::kPalette,
          kGreyPalette,
          depth == 2 ? 4 : 5,
          TPngFilter::kNone,
          level};
}

constexpr int kSampleRows = 64;
constexpr std::size_t kSampleBytes = 256 * 1024;

}  // namespace

std::vector<int> GreyPngSampleRows(int height) {
  std::vector<int> rows;
  const int count = std::min(kSampleRows, height);
  for (int i = 0; i < count; ++i)
    rows.push_back(static_cast<int>(std::int64_t{i} * height / count));
  return rows;
}

// zlib's default level finds the repeats of bands and dithering that its fast levels miss,
// but spends its time in vain on noise, which does not shrink: noise is stored as it is.
// Rows spread over the picture, deflated fast, tell which kind the picture is. Measured on
// 64 Mpx of bands (docs/performance.md): levels 1 to 5 make files 3.3 to 7.3 times level
// 6's, 7 is 6 to the byte and no faster, 8 and 9 save 6% for 17% more time; so 6.
int GreyPngLevel(int width, int height, bool white, const TGreyRow& greyRow) {
  const int depth = white ? 4 : 2;
  const std::size_t rowBytes = RowBytes(width, depth);
  std::vector<std::uint8_t> row(rowBytes);
  std::vector<std::uint8_t> scratch(static_cast<std::size_t>(width));
  std::vector<std::uint8_t> sample;
  for (const int y : GreyPngSampleRows(height)) {
    if (sample.size() >= kSampleBytes) break;
    PackRow(greyRow(y, scratch.data()), width, depth, row.data());
    sample.insert(sample.end(), row.data(),
                  row.data() + std::min(rowBytes, kSampleBytes - sample.size()));
  }
  uLongf deflated = compressBound(sample.size());
  std::vector<Bytef> out(deflated);
  if (compress2(out.data(), &deflated, sample.data(), sample.size(), 1) != Z_OK) return 6;
  return deflated * 10 >= sample.size() * 9 ? 0 : 6;
}

TGreyPngWriter::TGreyPngWriter(int width, int height, bool white, int level, TPngWrite write)
    : width_(width),
      depth_(white ? 4 : 2),
      row_(RowBytes(width, depth_)),
      encoder_(GreyPngFormat(width, height, white, level), std::move(write)) {}

bool TGreyPngWriter::Row(const std::uint8_t* grey) {
  PackRow(grey, width_, depth_, row_.data());
  return encoder_.Row(row_.data());
}

bool TGreyPngWriter::RowOfPlaces(const std::uint8_t* places) {
  PackRow(places, width_, depth_, row_.data(), [](std::uint8_t v) { return std::uint32_t{v}; });
  return encoder_.Row(row_.data());
}

bool WriteGreyPng(int width, int height, bool white, const TGreyRow& greyRow,
                  const TPngWrite& write, const TPngRowDone& rowDone) {
  TGreyPngWriter writer(width, height, white, GreyPngLevel(width, height, white, greyRow), write);
  if (!writer.Start()) return false;
  std::vector<std::uint8_t> scratch(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    if (!writer.Row(greyRow(y, scratch.data()))) return false;
    if (rowDone) rowDone();
  }
  return writer.Finish();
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
