// The binary PGM and PPM files (P5, P6) read without Qt: their header as Qt's reader takes
// it, and their rows, 16-bit samples scaled.
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "core/format.h"
#include "own_formats.h"
#include "pictures/signatures.h"
#include "platform/errors.h"

namespace pictures::own {

namespace {

// Qt's PGM and PPM reader refuses longer sides.
constexpr std::int64_t kPnmSideLimit = 32767;

// Reads a header number as Qt's reader takes it: after white space and comments ('#' to
// the end of the line), digits, then one character that ends the number and is skipped.
// False where Qt might read otherwise: anything but white space after the digits
// (Qt reads on through a comment there), more digits than an int surely holds.
bool ReadPnmNumber(const std::uint8_t* bytes, std::size_t size, std::size_t& at,
                   std::int64_t& value) {
  for (;;) {
    if (at == size) return false;
    if (IsPnmSpace(bytes[at])) {
      ++at;
    } else if (bytes[at] == '#') {
      const void* end = std::memchr(bytes + at, '\n', size - at);
      if (end == nullptr) return false;
      at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - bytes) + 1;
    } else {
      break;
    }
  }
  value = 0;
  int digits = 0;
  for (; at < size && bytes[at] >= '0' && bytes[at] <= '9'; ++at) {
    if (++digits > 9) return false;
    value = value * 10 + (bytes[at] - '0');
  }
  if (digits == 0 || at == size || !IsPnmSpace(bytes[at])) return false;
  ++at;
  return true;
}

// A row of big-endian 16-bit samples, scaled; false for a sample above the maximum,
// which readers may take otherwise.
bool NarrowSamples(const std::uint8_t* in, std::size_t count, std::uint32_t maximum,
                   std::uint8_t* out) {
  std::uint32_t above = 0;
  for (std::size_t i = 0; i < count; ++i, in += 2) {
    const std::uint32_t v = std::uint32_t{in[0]} << 8 | in[1];
    above |= v > maximum;
    out[i] = pz::ScaleSample(v, maximum);
  }
  return above == 0;
}

}  // namespace

bool ReadPnmHeader(const std::uint8_t* bytes, std::size_t size, TPnmHeader& header,
                   std::uint64_t fileSize, std::int64_t cap) {
  header.colour = bytes[1] == '6';
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t maximum = 0;
  if (!ReadPnmNumber(bytes, size, header.at, width) ||
      !ReadPnmNumber(bytes, size, header.at, height) ||
      !ReadPnmNumber(bytes, size, header.at, maximum))
    return false;
  if (maximum < 255 || maximum > 65535 || width < 1 || height < 1 || width > kPnmSideLimit ||
      height > kPnmSideLimit || width * height > cap)
    return false;
  header.width = static_cast<std::int32_t>(width);
  header.height = static_cast<std::int32_t>(height);
  header.wide = maximum > 255;
  header.maximum = static_cast<std::uint32_t>(maximum);
  header.rowBytes =
      static_cast<std::size_t>(width) * (header.colour ? 3u : 1u) * (header.wide ? 2u : 1u);
  if (fileSize == 0) fileSize = size;
  return (fileSize - header.at) / header.rowBytes >= static_cast<std::uint64_t>(height);
}

void BgraOfRgb(const std::uint8_t* in, std::size_t width, std::uint8_t* out) {
  for (std::size_t x = 0; x < width; ++x, in += 3, out += 4) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    out[3] = 0xFF;
  }
}

// P5 and P6: Qt makes Grayscale8 and RGB32, which ToPicture keeps for either use.
bool ReadPnm(const std::uint8_t* bytes, std::size_t size, pz::TImage& out, bool& moreThan8Bits) {
  TPnmHeader header;
  if (!ReadPnmHeader(bytes, size, header)) return false;
  pz::TImage picture = pz::NewImage(
      header.width, header.height,
      header.colour ? pz::TPixelFormat::kBgra32 : pz::TPixelFormat::kGrey8, kQtRowAlignment);
  if (picture.Null()) throw platform::Error(pz::TCode::kOutOfResources);
  const auto width = static_cast<std::size_t>(header.width);
  std::vector<std::uint8_t> narrowed;
  try {
    if (header.wide) narrowed.resize(width * (header.colour ? 3 : 1));
  } catch (const std::bad_alloc&) {
    throw platform::Error(pz::TCode::kOutOfResources);
  }
  const std::uint8_t* in = bytes + header.at;
  for (std::int32_t y = 0; y < header.height; ++y, in += header.rowBytes) {
    const std::uint8_t* samples = in;
    if (header.wide) {
      if (!NarrowSamples(in, narrowed.size(), header.maximum, narrowed.data())) return false;
      samples = narrowed.data();
    }
    if (header.colour)
      BgraOfRgb(samples, width, Row(picture, y));
    else
      std::memcpy(Row(picture, y), samples, width);
  }
  out = std::move(picture);
  moreThan8Bits = header.wide;
  return true;
}

bool ReducePnm(platform::TFileReadStream& file, const pz::TReduceOptions& options,
               pz::TImage& levels) {
  // A header of more than this is left to the reader of the whole file.
  std::uint8_t head[4096];
  const std::size_t size = file.Read(head, sizeof head);
  TPnmHeader header;
  if (size < 3 || !ReadPnmHeader(head, size, header, static_cast<std::uint64_t>(file.Size()),
                                 pz::kMaxReadPixels))
    return false;
  pz::TReduceRows reduce;
  if (!reduce.Start(header.width, header.height, options).Ok() || !reduce.Resamples()) return false;
  const auto width = static_cast<std::size_t>(header.width);
  std::vector<std::uint8_t> samples, narrowed, pixels;
  try {
    samples.resize(header.rowBytes);
    if (header.wide) narrowed.resize(width * (header.colour ? 3 : 1));
    if (header.colour) pixels.resize(width * 4);
  } catch (const std::bad_alloc&) {
    throw platform::Error(pz::TCode::kOutOfResources);
  }
  const pz::TPixelView row{header.colour ? pixels.data()
                           : header.wide ? narrowed.data()
                                         : samples.data(),
                           header.width, 1, 0,
                           header.colour ? pz::TPixelFormat::kBgra32 : pz::TPixelFormat::kGrey8};
  file.Seek(static_cast<std::int64_t>(header.at));
  for (std::int32_t y = 0; y < header.height; ++y) {
    if (file.Read(samples.data(), samples.size()) != samples.size()) return false;
    const std::uint8_t* in = samples.data();
    if (header.wide) {
      if (!NarrowSamples(in, narrowed.size(), header.maximum, narrowed.data())) return false;
      in = narrowed.data();
    }
    if (header.colour) BgraOfRgb(in, width, pixels.data());
    if (!reduce.Take(row)) return false;
  }
  return reduce.Finish(&levels).Ok();
}

}  // namespace pictures::own
