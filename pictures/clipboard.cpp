#include "pictures/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "core/format.h"
#include "pictures/image_files.h"
#include "pictures/png_codec.h"
#include "pictures/png_writer.h"
#include "pictures/signatures.h"
#include "platform/errors.h"

namespace pictures {

using platform::TBitmap;
using platform::TColor;

// The decoder reads red, green, blue and a zero byte straight into each TColor.
static_assert(std::endian::native == std::endian::little);

namespace {

// True when every pixel is one of the four grey levels or white; white tells whether
// white is among them.
bool FourGreys(const TBitmap& bitmap, bool& white, platform::THost& host) {
  white = false;
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    const TColor* line = bitmap.ScanLine(y);
    std::uint32_t known = 1;
    std::uint32_t whites = 0;
    for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
      const TColor c = line[x];
      known &= pz::IsGreyOrWhite(c);
      whites |= static_cast<std::uint32_t>(c == platform::clWhite);
    }
    if (!known) return false;
    white = white || whites != 0;
    host.ProcessMessagesFor(bitmap.Width());
  }
  return true;
}

}  // namespace

QByteArray EncodePng(const TBitmap& bitmap, platform::THost& host) {
  QByteArray png;
  const TPngWrite append = [&](const std::uint8_t* data, std::size_t size) {
    png.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  };
  const TPngRowDone rowDone = [&] { host.ProcessMessagesFor(bitmap.Width()); };
  bool written = false;
  try {
    bool white = false;
    if (FourGreys(bitmap, white, host)) {
      written = WriteGreyPng(
          bitmap.Width(), bitmap.Height(), white,
          [&](int y, std::uint8_t* scratch) {
            const TColor* line = bitmap.ScanLine(y);
            // Greys and white only (FourGreys): the low byte is the grey byte.
            for (std::int32_t x = 0; x < bitmap.Width(); ++x)
              scratch[x] = static_cast<std::uint8_t>(line[x] & 0xFF);
            return static_cast<const std::uint8_t*>(scratch);
          },
          append, rowDone);
    } else {
      written = WriteRgbPng(
          bitmap.Width(), bitmap.Height(),
          [&](int y, std::uint8_t* rgb) {
            const TColor* line = bitmap.ScanLine(y);
            for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
              std::memcpy(rgb, &line[x], 3);  // red, green, blue: the low three bytes
              rgb += 3;
            }
          },
          append, rowDone);
    }
  } catch (const std::bad_alloc&) {
    throw platform::Error(pz::TCode::kOutOfMemory);
  }
  // Writing to memory, libpng fails only for want of it.
  if (!written) throw platform::Error(pz::TCode::kOutOfMemory);
  return png;
}

std::optional<TBitmap> DecodePng(const QByteArray& png, platform::THost& host) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(png.constData());
  const auto size = static_cast<std::size_t>(png.size());
  if (FileKindOf(data, size) != TFileKind::kPng) return std::nullopt;
  TPngDecoder decoder(data, size, {kPngLongestSide, platform::kMaxBitmapPixels});
  TPngHeader header;
  switch (decoder.Open(header)) {
    case TPngOpen::kRead:
      break;
    case TPngOpen::kNoMemory:
      throw platform::Error(pz::TCode::kOutOfMemory);
    case TPngOpen::kBroken:
      return std::nullopt;
    case TPngOpen::kOverTheCap:
      throw platform::OverThePixelCap();
  }
  // The window shows its state before the raster's memory is taken.
  host.ProcessMessagesFor(1);
  TBitmap bitmap;
  bitmap.SetSizeUninitialized(static_cast<std::int32_t>(header.width),
                              static_cast<std::int32_t>(header.height));
  // Every kind of PNG becomes red, green, blue and a zero byte a pixel: a TColor.
  TPngTransforms transforms;
  transforms.expand = true;  // palettes and grey below 8 bits to 8 bits, tRNS to alpha
  transforms.scale16 = true;
  transforms.greyToRgb = true;
  transforms.stripAlpha = true;
  transforms.filler = true;
  std::size_t rowBytes = 0;
  int passes = 1;
  if (!decoder.Start(transforms, rowBytes, passes) || rowBytes != std::size_t(bitmap.Width()) * 4 ||
      !decoder.ReadRows(
          [&bitmap](int, std::int32_t y) {
            return reinterpret_cast<std::uint8_t*>(bitmap.ScanLine(y));
          },
          [&](int, std::int32_t) {
            host.ProcessMessagesFor(bitmap.Width());
            return true;
          }))
    return std::nullopt;
  return bitmap;
}

void CopyToClipboard(const TBitmap& bitmap, platform::THost& host) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  if (!bitmap.HasPixels()) return;
  auto data = std::make_unique<QMimeData>();
  data->setData(kClipboardFormat, EncodePng(bitmap, host));
  clipboard->setMimeData(data.release());
}

std::optional<TBitmap> PasteFromClipboard(platform::THost& host) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return std::nullopt;
  if (data->hasFormat(kClipboardFormat)) return DecodePng(data->data(kClipboardFormat), host);
  const QImage image = ClipboardImage();
  if (image.isNull()) return std::nullopt;
  return FromQImage(image);
}

}  // namespace pictures
