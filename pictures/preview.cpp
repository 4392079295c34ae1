#include "pictures/preview.h"

#include <QPainter>
#include <algorithm>

#include "pictures/image_files.h"
#include "platform/errors.h"
#include "platform/raw_files.h"

namespace preview {

QImage Screen(const std::string& rawFile, platform::THost& host) {
  const auto bitmap = platform::LoadRaw(rawFile, host);
  if (!bitmap || !bitmap->HasPixels())
    throw platform::Exception("Cannot preview " + rawFile + ": it does not decode to a picture");
  return pictures::ToQImage(*bitmap);
}

QImage SideBySide(const QImage& left, const QImage& right) {
  QImage out(left.width() + right.width(), std::max(left.height(), right.height()),
             QImage::Format_RGB32);
  if (out.isNull()) throw platform::EOutOfMemory();
  out.fill(Qt::white);
  QPainter painter(&out);
  painter.drawImage(0, 0, left);
  painter.drawImage(left.width(), 0, right);
  return out;
}

}  // namespace preview
