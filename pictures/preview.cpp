#include "pictures/preview.h"

#include <QPainter>
#include <algorithm>
#include <cstring>
#include <utility>

#include "pictures/image_files.h"
#include "platform/errors.h"

namespace preview {

QImage SideBySide(const QImage& left, const QImage& right) {
  const int width = left.width() + right.width();
  const int height = std::max(left.height(), right.height());
  // Two grey pictures stay grey: a quarter of the memory, and of the PNG to write.
  if (left.format() == QImage::Format_Grayscale8 && right.format() == QImage::Format_Grayscale8) {
    QImage out(width, height, QImage::Format_Grayscale8);
    if (out.isNull()) throw platform::Error(pz::TCode::kOutOfMemory);
    // White only where a shorter half leaves room: a large preview is written once. The
    // bytes that round its rows up are set too, as a BMP writer copies them out.
    if (left.height() != right.height()) {
      out.fill(0xFF);
    } else if (out.bytesPerLine() > width) {
      const auto padding = static_cast<std::size_t>(out.bytesPerLine() - width);
      for (int y = 0; y < height; ++y) std::memset(out.scanLine(y) + width, 0, padding);
    }
    for (const auto& [image, x] : {std::pair{&left, 0}, std::pair{&right, left.width()}})
      for (int y = 0; y < image->height(); ++y)
        std::memcpy(out.scanLine(y) + x, image->constScanLine(y),
                    static_cast<std::size_t>(image->width()));
    return out;
  }
  QImage out(width, height, QImage::Format_RGB32);
  if (out.isNull()) throw platform::Error(pz::TCode::kOutOfMemory);
  out.fill(Qt::white);
  QPainter painter(&out);
  painter.drawImage(0, 0, left);
  painter.drawImage(left.width(), 0, right);
  return out;
}

bool WriteSideBySidePng(const QImage& left, const QImage& right, const std::string& fileName) {
  if (left.format() != QImage::Format_Grayscale8 || right.format() != QImage::Format_Grayscale8 ||
      pictures::WriteFormatFor(fileName) != "png")
    return false;
  const int height = std::max(left.height(), right.height());
  pictures::WriteGreyPngFile(
      left.width() + right.width(), height,
      [&](int y, std::uint8_t* row) {
        for (const auto& [image, x] : {std::pair{&left, 0}, std::pair{&right, left.width()}}) {
          const auto width = static_cast<std::size_t>(image->width());
          if (y < image->height())
            std::memcpy(row + x, image->constScanLine(y), width);
          else
            std::memset(row + x, 0xFF, width);
        }
        return row;
      },
      fileName);
  return true;
}

}  // namespace preview
