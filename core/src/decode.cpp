/*
 * Decodes a raw file of four-value pixels, run-length coded or packed two to a byte, into a raster
 * that a sink provides. DecodeRaw checks the header, lets the sink's Begin set the target, then
 * picks the layout's decoder for 1-byte or 4-byte pixels. Both decoders ask Draws before writing a
 * row, use the target's values 0 to 3 for the file's pixels and value 4 where the file has none,
 * and report the row's pixel count through RowDone. The target lives in DecodeRaw's frame and is
 * held by reference, so a decoder must not outlive that call.
 */
#include "core/decode.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace pz {

namespace {

// Writes pixels of B bytes each.
template <int B>
struct TWriter {
  static void Put(std::uint8_t* p, std::uint32_t v) {
    if constexpr (B == 1)
      *p = static_cast<std::uint8_t>(v);
    else
      std::memcpy(p, &v, 4);
  }
  // An empty or reversed range writes nothing, so callers may pass a column already past the
  // width.
  static void Fill(std::uint8_t* row, std::int64_t from, std::int64_t to, std::uint32_t v) {
    if (from >= to) return;
    if constexpr (B == 1) {
      std::memset(row + from, static_cast<int>(v), static_cast<std::size_t>(to - from));
    } else {
      for (std::int64_t x = from; x < to; ++x) Put(row + 4 * x, v);
    }
  }
};

// The pixels the run bytes from p to end draw: their counts summed eight bytes at a time
// (a walk that draws nothing, as the first of a decode a row at a time, is all this).
std::int64_t PixelsOfRuns(const std::uint8_t* p, const std::uint8_t* end) {
  constexpr std::uint64_t kCounts = 0x3F3F3F3F3F3F3F3Full;
  constexpr std::uint64_t kLow16 = 0x00FF00FF00FF00FFull;
  std::int64_t pixels = 0;
  while (end - p >= 32) {
    // Four words of counts (each at most 63) per byte lane stay below 256.
    std::uint64_t lanes = 0;
    for (int k = 0; k < 4; ++k, p += 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      // The shift moves each byte's two low bits into the top of the byte below, where kCounts
      // clears them.
      lanes += (word >> 2) & kCounts;
    }
    // Adding neighbouring lanes gives four 16-bit sums of at most 504, and the multiplication
    // gathers them in the top 16 bits. Thirty-two bytes of 0xFF give 252 a lane, 504 a pair and
    // 2016 in all, so nothing overflows.
    const std::uint64_t pairs = (lanes & kLow16) + ((lanes >> 8) & kLow16);
    pixels += static_cast<std::int64_t>((pairs * 0x0001000100010001ull) >> 48);
  }
  for (; p < end; ++p) pixels += *p >> 2;
  return pixels;
}

template <int B>
class TRleDecoder {
 public:
  // A width_ of 0 marks a decode that only counts: line_ then stays null, and neither pixel writes
  // nor RowDone calls are made.
  TRleDecoder(const TRasterTarget& target, TPixelSink& sink, std::int32_t width,
              std::int32_t height)
      : target_(target),
        sink_(sink),
        width_(HasRaster(width, height) && target.pixels != nullptr ? width : 0),
        height_(height) {
    for (int i = 0; i < 4; ++i) {
      pattern_[i] = 0x0101010101010101ull * (target.values[i] & 0xFF);
      for (int k = 0; k < 4; ++k) quads_[i][k] = target.values[i];
    }
  }

  // A row may arrive in several pieces, since column_ carries over until the row number changes.
  // Runs past the right edge are still counted, and the result turns false once the row's total
  // exceeds 2^31 - 1.
  bool Visit(std::int32_t row, const std::uint8_t* begin, const std::uint8_t* end) {
    if (row != row_) StartRow(row);
    std::int64_t column = column_;
    if (line_ != nullptr) {
      const std::uint8_t* p = begin;
      // While a whole run of up to 63 pixels fits, runs are written without clipping, in
      // blocks that may reach past the run (the surplus is written over next): 1-byte
      // pixels as words of eight.
      // A 4-byte pixel run as blocks of four pixels.
      for (; p < end && column + 64 <= width_; ++p) {
        const int count = *p >> 2;
        std::uint8_t* at = line_ + B * column;
        if constexpr (B == 1) {
          const std::uint64_t word = pattern_[*p & 3];
          // A count of 63 takes eight words, 64 bytes, which is why the loop needs 64 free columns
          // and not 63. A count of 0 writes nothing.
          for (int k = 0; k < count; k += 8) std::memcpy(at + k, &word, 8);
        } else {
          const std::uint32_t* quad = quads_[*p & 3];
          for (int k = 0; k < count; k += 4) std::memcpy(at + 4 * k, quad, 16);
        }
        column += count;
      }
      for (; p < end && column < width_; ++p) {
        const int count = *p >> 2;
        TWriter<B>::Fill(line_, column, std::min<std::int64_t>(column + count, width_),
                         target_.values[*p & 3]);
        column += count;
      }
      column += PixelsOfRuns(p, end);
    } else {
      column += PixelsOfRuns(begin, end);
    }
    column_ = column;
    return column_ <= std::numeric_limits<std::int32_t>::max();
  }

  // Whatever no run reached stays white.
  void Finish() {
    if (width_ == 0) return;
    // row_ is still -1 when no row was visited, and the loop below then whitens the picture from
    // row 0.
    if (row_ >= 0) EndRow();
    for (std::int32_t y = row_ + 1; y < height_; ++y) {
      if (sink_.Draws(y))
        TWriter<B>::Fill(target_.pixels + target_.stride * y, 0, width_, target_.values[4]);
      sink_.RowDone(y, 0);
    }
  }

 private:
  // The row's tail is left white.
  void EndRow() {
    if (line_ != nullptr) TWriter<B>::Fill(line_, column_, width_, target_.values[4]);
    sink_.RowDone(row_, static_cast<std::int32_t>(std::min<std::int64_t>(column_, width_)));
  }

  // Rows follow one another.
  void StartRow(std::int32_t row) {
    // The row before is closed here, while column_ and line_ still describe it. A row number that
    // was skipped would get neither its white fill nor its RowDone.
    if (width_ > 0 && row_ >= 0) EndRow();
    row_ = row;
    column_ = 0;
    line_ = width_ > 0 && sink_.Draws(row) ? target_.pixels + target_.stride * row : nullptr;
  }

  const TRasterTarget& target_;
  TPixelSink& sink_;
  const std::int32_t width_;  // 0 without a raster
  const std::int32_t height_;
  std::int32_t row_ = -1;
  std::int64_t column_ = 0;
  std::uint8_t* line_ = nullptr;
  std::uint64_t pattern_[4] = {};
  std::uint32_t quads_[4][4] = {};
};

template <int B>
TStatus DecodeRle(TRawBytes file, const TRawHeader& h, const TRasterTarget& target,
                  TPixelSink& sink, const TProgress& progress) {
  TRleDecoder<B> decoder(target, sink, h.width, h.height);
  const TStatus status = WalkRleRows(
      file, h.height,
      [&](std::int32_t row, const std::uint8_t* begin, const std::uint8_t* end) {
        return decoder.Visit(row, begin, end);
      },
      progress);
  // After a failure the last row's tail and the rows below it are left as they were, with no
  // RowDone.
  if (status.Ok()) decoder.Finish();
  return status;
}

// The pixels form one sequence: the row advances when the column reaches the width. A
// 32-bit reader fails with "Integer overflow" once the file holds width * 2^31 pixels
// (2^31 when the width is 0 or below).
template <int B>
TStatus DecodePacked(TRawBytes file, const TRawHeader& h, const TRasterTarget& target,
                     TPixelSink& sink) {
  const std::int64_t pixels = 2 * (static_cast<std::int64_t>(file.size) - kHeaderSize);
  const std::int64_t overflowAt = (h.width > 0 ? std::int64_t{h.width} : 1) << 31;
  if (pixels >= overflowAt) return Fail(TCode::kIntOverflow);
  // The overflow check comes first so that a decode without a raster reports it too.
  if (target.pixels == nullptr) return Ok();
  const std::uint8_t* bytes = file.data + kHeaderSize;
  const std::int64_t width = h.width;
  std::uint32_t pairs[256][2];
  for (int b = 0; b < 256; ++b) {
    // The earlier pixel is in bits 0 and 1, the later in bits 4 and 5, and the other bits are
    // ignored. Byte 0x21 gives values[1], then values[2].
    pairs[b][0] = target.values[b & 3];
    pairs[b][1] = target.values[(b >> 4) & 3];
  }
  for (std::int32_t y = 0; y < h.height; ++y) {
    // With a width of 5 and 4 bytes of pixels (8 pixels), row 0 draws 5, row 1 draws 3 and later
    // rows 0. Row 1 starts at pixel 5, the later half of byte 2, and takes its other two from byte
    // 3.
    const std::int64_t first = y * width;
    const std::int64_t drawn = std::clamp<std::int64_t>(pixels - first, 0, width);
    if (!sink.Draws(y)) {
      sink.RowDone(y, static_cast<std::int32_t>(drawn));
      continue;
    }
    std::uint8_t* line = target.pixels + target.stride * y;
    std::int64_t x = 0;
    if (x < drawn && (first & 1) != 0) {  // the row starts at a byte's later pixel
      TWriter<B>::Put(line, pairs[bytes[first / 2]][1]);
      x = 1;
    }
    const std::uint8_t* in = bytes + (first + x) / 2;
    for (; x + 2 <= drawn; x += 2, ++in) {
      TWriter<B>::Put(line + B * x, pairs[*in][0]);
      TWriter<B>::Put(line + B * (x + 1), pairs[*in][1]);
    }
    if (x < drawn) TWriter<B>::Put(line + B * x++, pairs[*in][0]);
    TWriter<B>::Fill(line, x, width, target.values[4]);
    sink.RowDone(y, static_cast<std::int32_t>(drawn));
  }
  return Ok();
}

}  // namespace

TRasterTarget GreyTarget(std::uint8_t* pixels, std::ptrdiff_t stride, bool indexes) {
  TRasterTarget target;
  target.pixels = pixels;
  target.stride = stride;
  target.pixelBytes = 1;
  for (int i = 0; i < 4; ++i)
    target.values[i] = indexes ? static_cast<std::uint32_t>(i) : GreyByte(i);
  // 0xFF is white among greys and, when indexes are stored, a value no index has.
  target.values[4] = 0xFF;
  return target;
}

TRasterTarget ColorTarget(TColor* pixels, std::int32_t width) {
  TRasterTarget target;
  target.pixels = reinterpret_cast<std::uint8_t*>(pixels);
  target.stride = static_cast<std::ptrdiff_t>(width) * 4;
  target.pixelBytes = 4;
  for (int i = 0; i < 4; ++i) target.values[i] = static_cast<std::uint32_t>(GreyLevel(i));
  target.values[4] = static_cast<std::uint32_t>(clWhite);
  return target;
}

TStatus DecodeRaw(TRawBytes file, TPixelSink& sink, const TProgress& progress) {
  TRawHeader h;
  PZ_RETURN_IF_FAILED(ReadHeader(file, h));
  PZ_RETURN_IF_FAILED(CheckHeaderSize(h));
  TRasterTarget target;
  PZ_RETURN_IF_FAILED(sink.Begin(h.width, h.height, target));
  // Begin may have set pixels for a picture without a raster; clearing the pointer keeps both
  // decoders from writing through it.
  if (!HasRaster(h.width, h.height)) target.pixels = nullptr;
  if (h.height < 0 || h.height >= kRowTableEntryLimit) return Fail(TCode::kRangeError);
  const bool wide = target.pixelBytes == 4;
  if (h.layout == rlRLE)
    return wide ? DecodeRle<4>(file, h, target, sink, progress)
                : DecodeRle<1>(file, h, target, sink, progress);
  return wide ? DecodePacked<4>(file, h, target, sink) : DecodePacked<1>(file, h, target, sink);
}

TStatus TGreyImageSink::Begin(std::int32_t width, std::int32_t height, TRasterTarget& target) {
  const TPixelFormat format = indexes_ ? TPixelFormat::kIndex8 : TPixelFormat::kGrey8;
  // The old image is dropped first. A picture without a raster still succeeds, with its size and
  // format in the view and target left untouched.
  out_ = {};
  out_.view.width = width;
  out_.view.height = height;
  out_.view.format = format;
  if (!HasRaster(width, height)) return Ok();
  out_ = NewImage(width, height, format, rowAlignment_);
  if (out_.Null()) return Fail(TCode::kOutOfResources);
  target = GreyTarget(out_.Pixels(), out_.view.stride, indexes_);
  return Ok();
}

TStatus DecodeGreys(TRawBytes file, TImage& out, bool indexes, std::size_t rowAlignment,
                    const TProgress& progress) {
  TGreyImageSink sink(out, indexes, rowAlignment);
  return DecodeRaw(file, sink, progress);
}

}  // namespace pz
