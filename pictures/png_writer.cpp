#include "pictures/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <exception>
#include <vector>

#include "core/format.h"

namespace pictures {

namespace {

// libpng's errors end the write (by longjmp back to the function that set the jump)
// without a word on stderr; the caller reports them.
void OnPngError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

// Where libpng's output goes, and the first error the callback raised, which cannot
// travel through libpng's C frames and is raised again once libpng is done.
struct TPngOutput {
  const TPngWrite& write;
  std::exception_ptr error;
};

void WriteOut(png_structp png, png_bytep data, png_size_t length) {
  auto* output = static_cast<TPngOutput*>(png_get_io_ptr(png));
  try {
    output->write(data, length);
  } catch (...) {
    output->error = std::current_exception();
  }
  // Outside the handler: a longjmp out of it would never end the exception.
  if (output->error) png_error(png, "write failed");
}
void Flush(png_structp) {}

// A libpng write struct, destroyed on every way out, the exceptions of callbacks
// included.
class TPngWriter {
 public:
  TPngWriter() {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (png) info = png_create_info_struct(png);
  }
  ~TPngWriter() { png_destroy_write_struct(&png, info ? &info : nullptr); }
  TPngWriter(const TPngWriter&) = delete;
  TPngWriter& operator=(const TPngWriter&) = delete;

  bool Ready() const { return png && info; }

  png_structp png = nullptr;
  png_infop info = nullptr;
};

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

// The header common to both kinds: the IHDR, no filters (they find little in packed
// pixels and cost a pass per row in RGB), and one IDAT chunk a MiB instead of libpng's
// 8 KiB, which saves 12 bytes a chunk.
void SetHeader(png_structp png, png_infop info, int width, int height, int depth, int colorType,
               int level) {
  // The format holds rows of up to 2^31 - 1 pixels; libpng's default stops at a million.
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth,
               colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, level);
  png_set_compression_buffer_size(png, 1 << 20);
}

// libpng reports errors by longjmp to here, so nothing in these functions may need a
// destructor. They return false on such an error; what rowDone raises passes through.
bool WriteGreyRows(png_structp png, png_infop info, int width, int height, int depth, int level,
                   const TGreyRow& greyRow, const TPngRowDone& rowDone, std::uint8_t* scratch,
                   std::uint8_t* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_color palette[5];
  for (int i = 0; i < 5; ++i) {
    const std::uint8_t grey = i < 4 ? pz::GreyByte(i) : pz::kWhiteByte;
    palette[i] = png_color{grey, grey, grey};
  }
  SetHeader(png, info, width, height, depth, PNG_COLOR_TYPE_PALETTE, level);
  png_set_PLTE(png, info, palette, depth == 2 ? 4 : 5);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    PackRow(greyRow(y, scratch), width, depth, row);
    png_write_row(png, row);
    if (rowDone) rowDone();
  }
  png_write_end(png, info);
  return true;
}

bool WriteRgbRows(png_structp png, png_infop info, int width, int height, const TRgbRow& rgbRow,
                  const TPngRowDone& rowDone, std::uint8_t* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  SetHeader(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, Z_BEST_SPEED);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    rgbRow(y, row);
    png_write_row(png, row);
    if (rowDone) rowDone();
  }
  png_write_end(png, info);
  return true;
}

// Each row's differences from the pixel to the left (which smooth greys shrink to little)
// at zlib's fastest level: several times faster than trying every filter at the default
// level, for files a fifth to a third larger.
bool WriteGrey8Rows(png_structp png, png_infop info, int width, int height, const TGreyRow& greyRow,
                    const TPngRowDone& rowDone, std::uint8_t* scratch) {
  if (setjmp(png_jmpbuf(png))) return false;
  SetHeader(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, Z_BEST_SPEED);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, greyRow(y, scratch));
    if (rowDone) rowDone();
  }
  png_write_end(png, info);
  return true;
}

// Samples as they are, with libpng's own filter and compression choices.
bool WriteGrey2Rows(png_structp png, png_infop info, std::int32_t width, std::int32_t height,
                    const std::uint8_t* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 2,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_buffer_size(png, 1 << 20);
  png_write_info(png, info);
  const std::size_t rowBytes = (static_cast<std::size_t>(width) + 3) / 4;
  for (std::int32_t y = 0; y < height; ++y)
    png_write_row(png, rows + rowBytes * static_cast<std::size_t>(y));
  png_write_end(png, info);
  return true;
}

// Runs rows (the writing, false on libpng's error) with a writer whose bytes go to write,
// then raises what write raised.
template <class Rows>
bool WriteThrough(const TPngWrite& write, Rows rows) {
  TPngWriter writer;
  if (!writer.Ready()) return false;
  TPngOutput output{write, nullptr};
  png_set_write_fn(writer.png, &output, WriteOut, Flush);
  const bool written = rows(writer.png, writer.info);
  if (output.error) std::rethrow_exception(output.error);
  return written;
}

}  // namespace

bool WriteGreyPng(int width, int height, bool white, const TGreyRow& greyRow,
                  const TPngWrite& write, const TPngRowDone& rowDone) {
  const int depth = white ? 4 : 2;
  const std::size_t rowBytes =
      (static_cast<std::size_t>(width) * static_cast<std::size_t>(depth) + 7) / 8;
  std::vector<std::uint8_t> row(rowBytes);
  std::vector<std::uint8_t> scratch(static_cast<std::size_t>(width));
  const int level =
      CompressionLevel(width, height, depth, greyRow, scratch.data(), row.data(), rowBytes);
  return WriteThrough(write, [&](png_structp png, png_infop info) {
    return WriteGreyRows(png, info, width, height, depth, level, greyRow, rowDone, scratch.data(),
                         row.data());
  });
}

bool WriteGrey8Png(int width, int height, const TGreyRow& greyRow, const TPngWrite& write,
                   const TPngRowDone& rowDone) {
  std::vector<std::uint8_t> scratch(static_cast<std::size_t>(width));
  return WriteThrough(write, [&](png_structp png, png_infop info) {
    return WriteGrey8Rows(png, info, width, height, greyRow, rowDone, scratch.data());
  });
}

bool WriteRgbPng(int width, int height, const TRgbRow& rgbRow, const TPngWrite& write,
                 const TPngRowDone& rowDone) {
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  return WriteThrough(write, [&](png_structp png, png_infop info) {
    return WriteRgbRows(png, info, width, height, rgbRow, rowDone, row.data());
  });
}

bool WriteGrey2Png(std::int32_t width, std::int32_t height, const std::uint8_t* rows,
                   const TPngWrite& write) {
  return WriteThrough(write, [&](png_structp png, png_infop info) {
    return WriteGrey2Rows(png, info, width, height, rows);
  });
}

}  // namespace pictures
