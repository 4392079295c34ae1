// libFuzzer target: any bytes as the payload of a JPEG's APP1 segment. pz::ExifOrientation
// must give the orientation Qt's JPEG reader turns the picture by, for the libjpeg path of
// encode --reduce takes a photo only when it says "as stored".
#include <QBuffer>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <cstddef>
#include <cstdint>

#include "core/exif.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/qt_support.h"
#include "tests/qt_exif.h"

namespace {

QByteArray StartQtAndWriteJpeg() {
  static char name[] = "exif_fuzzer";
  fuzzing::StartQuietQt(name);
  QImage picture(8, 4, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  fuzzing::Require(picture.save(&buffer, "JPEG"));
  return jpeg;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const QByteArray jpeg = StartQtAndWriteJpeg();
  return jpeg.isEmpty() ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0xFFFF - 2) return 0;  // more than a segment holds
  static const QByteArray jpeg = StartQtAndWriteJpeg();
  const int orientation = pz::ExifOrientation({data, size});
  fuzzing::Require(orientation >= 1 && orientation <= 8);
  // The segment right after the start marker.
  QByteArray file = jpeg.left(2);
  const std::size_t length = size + 2;
  file.append(char(0xFF)).append(char(0xE1));
  file.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF));
  file.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  file.append(jpeg.mid(2));
  QBuffer buffer(&file);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "jpeg");
  reader.setAutoTransform(true);
  fuzzing::Require(!reader.read().isNull());
  fuzzing::Require(reader.transformation() == qt_exif::kQtTransformation[orientation]);
  return 0;
}
