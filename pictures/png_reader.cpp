/*
 * Tells whether a PNG has a side too long for Qt's reader, and decodes a PNG through libpng into a
 * QImage. The check only peeks, so the device still stands at the signature for the decoder, which
 * pulls its bytes through a callback. Decoding runs Open, Start, ReadRows, ReadEnd, and a failed
 * step throws, so the image returned is never null.
 */
#include "pictures/png_reader.h"

#include "pictures/png_codec.h"
#include "pictures/signatures.h"
#include "platform/bitmap.h"
#include "platform/errors.h"

namespace pictures {

namespace {

std::uint32_t BigEndian32(const uchar* bytes) {
  // Each byte is widened before its shift: as a plain int, a first byte of 0x80 or more would
  // reach the sign bit. Bytes 00 01 00 00 give 65536.
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | bytes[3];
}

}  // namespace

bool IsPngBeyondQtsReader(QIODevice& device) {
  // 24 bytes reach just past the size: signature 0 to 7, chunk length 8 to 11, "IHDR" 12 to 15,
  // width 16 to 19, height 20 to 23.
  const QByteArray head = device.peek(24);
  const auto* bytes = reinterpret_cast<const uchar*>(head.constData());
  if (head.size() < 24 || FileKindOf(bytes, 24) != TFileKind::kPng || head.mid(12, 4) != "IHDR")
    return false;
  return BigEndian32(bytes + 16) > kQtPngSideLimit || BigEndian32(bytes + 20) > kQtPngSideLimit;
}

QImage ReadPngWithLibpng(QIODevice& device, const std::string& name) {
  const auto cap = static_cast<std::uint32_t>(platform::kMaxBitmapPixels);
  TPngDecoder decoder(
      [&device](std::uint8_t* data, std::size_t size) {
        return device.read(reinterpret_cast<char*>(data), qint64(size)) == qint64(size);
      },
      {cap, platform::kMaxBitmapPixels});
  const auto broken = [&] {
    return platform::Error("Cannot read picture " + name +
                           ": Unable to read image data (libpng error: " + decoder.Error() + ")");
  };
  TPngHeader header;
  switch (decoder.Open(header)) {
    case TPngOpen::kRead:
      break;
    case TPngOpen::kNoMemory:
      throw platform::Error(pz::TCode::kOutOfResources);
    case TPngOpen::kBroken:
      throw broken();
    case TPngOpen::kOverTheCap:
      throw platform::OverThePixelCap();
  }
  TPngTransforms transforms;
  transforms.expand = true;  // palette to RGB, grey to 8 bits, tRNS to alpha
  transforms.greyToRgb =
      header.colour == TPngColour::kGrey || header.colour == TPngColour::kGreyAlpha;
  const bool wide = header.depth == 16;
  // Both QImage formats below hold four channels, so pixels without alpha get a fourth one, filled
  // as fully opaque.
  transforms.filler = true;
  if (wide) {
    transforms.swap16 = true;  // QImage's 16-bit channels are in the machine's order
    transforms.fillerValue = 0xFFFF;
  } else {
    transforms.bgr = true;  // ARGB32 is B, G, R, A in memory on a little-endian machine
    transforms.fillerValue = 0xFF;
  }
  std::size_t rowBytes = 0;
  int passes = 1;
  if (!decoder.Start(transforms, rowBytes, passes)) throw broken();
  QImage image(int(header.width), int(header.height),
               wide ? QImage::Format_RGBA64 : QImage::Format_ARGB32);
  if (image.isNull()) throw platform::Error(pz::TCode::kOutOfResources);
  if (!decoder.ReadRows([&image](int, std::int32_t y) { return image.scanLine(y); }) ||
      !decoder.ReadEnd())
    throw broken();
  return image;
}

}  // namespace pictures
