#include "pictures/image_files.h"

#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include "platform/errors.h"

namespace pictures {

using platform::TBitmap;
using platform::TColor;

namespace {
QString FromLocal(const std::string& s) {
  return QString::fromLocal8Bit(s.data(), qsizetype(s.size()));
}
}  // namespace

QImage ToQImage(const TBitmap& bitmap) {
  if (!bitmap.HasPixels()) return {};
  QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
  for (int y = 0; y < bitmap.Height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < bitmap.Width(); ++x) {
      const auto c = static_cast<std::uint32_t>(bitmap.Pixel(x, y));
      line[x] = qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    }
  }
  return image;
}

TBitmap FromQImage(const QImage& image) {
  TBitmap bitmap;
  if (image.isNull()) return bitmap;
  bitmap.SetSize(image.width(), image.height());
  // ARGB32 keeps each pixel's stored colour whatever its alpha (premultiplied formats
  // would not).
  const QImage argb =
      image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32
          ? image
          : image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x) {
      const QRgb p = line[x];
      bitmap.SetPixel(x, y, TColor(qRed(p) | qGreen(p) << 8 | qBlue(p) << 16));
    }
  }
  return bitmap;
}

QImage ReadImageFile(const std::string& fileName) {
  QImageReader reader(FromLocal(fileName));
  reader.setAutoTransform(false);
  QImage image = reader.read();
  if (image.isNull())
    throw platform::Exception("Cannot read picture " + fileName + ": " +
                              reader.errorString().toStdString());
  return image;
}

QString WriteFormatFor(const std::string& fileName) {
  const QByteArray suffix = QFileInfo(FromLocal(fileName)).suffix().toLower().toLatin1();
  if (suffix.isEmpty() || !QImageWriter::supportedImageFormats().contains(suffix)) return {};
  return QString::fromLatin1(suffix);
}

void WriteImageFile(const QImage& image, const std::string& fileName) {
  const QString format = WriteFormatFor(fileName);
  if (format.isEmpty())
    throw platform::Exception("Cannot write pictures of the kind " + fileName + " names");
  QSaveFile file(FromLocal(fileName));
  if (!file.open(QIODevice::WriteOnly)) throw platform::EFCreateError(fileName);
  QImageWriter writer(&file, format.toLatin1());
  if (!writer.write(image)) {
    file.cancelWriting();
    throw platform::Exception("Cannot write " + fileName + ": " +
                              writer.errorString().toStdString());
  }
  if (!file.commit()) throw platform::EWriteError();
}

}  // namespace pictures
