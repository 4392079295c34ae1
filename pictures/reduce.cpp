/*
 * Brings a picture to a wanted size and turns it into a bitmap of grey levels. Flatten blends
 * transparency into a background, Resize works on an opaque picture, and ToLevels leaves the
 * choice of levels to the pz code, which reads the pixels through a View. The functions share no
 * state; Qt's results pass through Checked, which turns a null image into EOutOfMemory.
 */
#include "pictures/reduce.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/format.h"
#include "platform/errors.h"

namespace reduce {

namespace {

QImage Checked(QImage image) {
  if (image.isNull()) throw platform::EOutOfMemory();
  return image;
}

// Borrows the image's memory, so the image must outlive the view. The pixels must be 32 bits wide,
// which is why callers convert to ARGB32 or RGB32 first.
pz::TPixelView View(const QImage& image) {
  return {image.constBits(), image.width(), image.height(),
          static_cast<std::ptrdiff_t>(image.bytesPerLine()), pz::TPixelFormat::kBgra32};
}

}  // namespace

float Luminance(QRgb rgb) {
  // TColor has red in the low byte, the reverse of QRgb: red 255, green 128, blue 0 packs to
  // 0x0080FF.
  return pz::Luminance(static_cast<pz::TColor>(static_cast<std::uint32_t>(qRed(rgb)) |
                                               static_cast<std::uint32_t>(qGreen(rgb)) << 8 |
                                               static_cast<std::uint32_t>(qBlue(rgb)) << 16));
}

QImage Flatten(const QImage& image, QColor background) {
  if (!image.hasAlphaChannel()) return Checked(image.convertToFormat(QImage::Format_RGB32));
  const QImage argb = Checked(image.convertToFormat(QImage::Format_ARGB32));
  QImage out = Checked(QImage(argb.size(), QImage::Format_RGB32));
  const auto rgb = background.rgb();
  pz::Flatten(View(argb),
              static_cast<pz::TColor>(static_cast<std::uint32_t>(qRed(rgb)) |
                                      static_cast<std::uint32_t>(qGreen(rgb)) << 8 |
                                      static_cast<std::uint32_t>(qBlue(rgb)) << 16),
              out.bits(), out.bytesPerLine());
  return out;
}

QImage Resize(const QImage& opaque, int width, int height, Fit fit, QColor background) {
  const std::int64_t w = opaque.width();
  const std::int64_t h = opaque.height();
  // Rounded a * b / c, at least 1, for sizes kept in proportion.
  const auto scale = [](std::int64_t a, std::int64_t b, std::int64_t c) {
    // Adding c before dividing by 2c rounds halves up: 5 * 1 / 2 becomes 12 / 4 = 3.
    return static_cast<int>(std::max<std::int64_t>(1, (2 * a * b + c) / (2 * c)));
  };
  switch (fit) {
    case Fit::kStretch:
      return Checked(opaque.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    case Fit::kCover: {
      // Crop the middle of the picture to the screen's proportions, then scale it.
      QRect crop(0, 0, static_cast<int>(w), static_cast<int>(h));
      // Cross-multiplying compares the proportions without division. A 400x100 picture for a
      // 200x100 target is too wide: the crop becomes 200x100, starting at x = 100.
      if (w * height > h * width)
        crop.setWidth(std::min(static_cast<int>(w), scale(h, width, height)));
      else
        crop.setHeight(std::min(static_cast<int>(h), scale(w, height, width)));
      crop.moveTo(static_cast<int>((w - crop.width()) / 2),
                  static_cast<int>((h - crop.height()) / 2));
      return Checked(Checked(opaque.copy(crop))
                         .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    case Fit::kContain:
      break;
  }
  QSize inner(width, height);
  // The tighter side keeps the target's size and the other shrinks: 400x100 into 200x100 gives
  // 200x50, with 25 background rows above and below.
  if (w * height > h * width)
    inner.setHeight(std::min(height, scale(h, width, w)));
  else
    inner.setWidth(std::min(width, scale(w, height, h)));
  const QImage scaled =
      Checked(opaque.scaled(inner, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  .convertToFormat(QImage::Format_RGB32));
  QImage out = Checked(QImage(width, height, QImage::Format_RGB32));
  out.fill(background.rgb());
  const int left = (width - scaled.width()) / 2;
  const int top = (height - scaled.height()) / 2;
  // Both images are RGB32, hence 4 bytes a pixel, and inner never exceeds the target, so each
  // copied row stays inside out.
  for (int y = 0; y < scaled.height(); ++y)
    std::memcpy(out.scanLine(top + y) + std::size_t{4} * static_cast<std::size_t>(left),
                scaled.constScanLine(y), std::size_t{4} * static_cast<std::size_t>(scaled.width()));
  return out;
}

platform::TBitmap ToLevels(const QImage& opaque, Dither dither) {
  const QImage image = Checked(opaque.convertToFormat(QImage::Format_RGB32));
  const auto width = static_cast<std::size_t>(image.width());
  std::vector<std::uint8_t> levels(width * static_cast<std::size_t>(image.height()));
  platform::ThrowIfFailed(
      pz::ToLevels(View(image), dither, levels.data(), static_cast<std::ptrdiff_t>(width)));
  platform::TBitmap bitmap;
  bitmap.SetSizeUninitialized(image.width(), image.height());
  if (bitmap.HasPixels()) {
    platform::TColor* pixels = bitmap.ScanLine(0);
    // Levels are packed without row padding, so one index serves both buffers; this relies on the
    // bitmap's rows following each other from row 0.
    for (std::size_t i = 0; i < levels.size(); ++i) pixels[i] = pz::GreyLevel(levels[i]);
  }
  return bitmap;
}

}  // namespace reduce
