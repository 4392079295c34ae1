#include "pictures/image_files.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QSysInfo>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "pictures/grey_files.h"
#include "pictures/jpeg_reduce.h"
#include "pictures/picture_checks.h"
#include "pictures/png_reader.h"
#include "platform/errors.h"
#include "platform/file_stream.h"
#include "platform/save_file.h"

namespace pictures {

using platform::TBitmap;
using platform::TColor;

namespace {

// Qt's readers refuse pictures beyond a memory limit of their own (128 MB by default),
// well below the bitmap cap. This lets every picture within the cap through, also at 16
// bits per channel (8 bytes a pixel).
constexpr int kReaderLimitMegabytes = int((platform::kMaxBitmapPixels * 8) >> 20);

// Frees the large memory handed to a QImage, with the image.
void FreeBlock(void* block) {
  pz::FreeLarge(block);
}

void AllowPicturesUpToTheCap() {
  if (QImageReader::allocationLimit() < kReaderLimitMegabytes)
    QImageReader::setAllocationLimit(kReaderLimitMegabytes);
}

// The library folders Qt looks for plugins in, kept aside while they are deferred.
struct TDeferredPlugins {
  std::mutex mutex;
  bool deferred = false;
  QStringList paths;
};
TDeferredPlugins& DeferredPlugins() {
  static TDeferredPlugins plugins;
  return plugins;
}

bool IsBuiltInFormat(const QByteArray& format) {
  static const QList<QByteArray> kBuiltIn{"png", "bmp", "pbm", "pgm", "ppm", "xbm", "xpm"};
  return kBuiltIn.contains(format.toLower());
}

bool OverTheCap(const QSize& size) {
  return qint64(size.width()) * size.height() > platform::kMaxBitmapPixels;
}

}  // namespace

void DeferImagePlugins() {
  TDeferredPlugins& plugins = DeferredPlugins();
  const std::lock_guard lock(plugins.mutex);
  if (plugins.deferred) return;
  plugins.paths = QCoreApplication::libraryPaths();
  QCoreApplication::setLibraryPaths({});
  plugins.deferred = true;
}

void LoadImagePlugins() {
  TDeferredPlugins& plugins = DeferredPlugins();
  const std::lock_guard lock(plugins.mutex);
  if (!plugins.deferred) return;
  QCoreApplication::setLibraryPaths(plugins.paths);  // Qt looks again
  plugins.deferred = false;
}

TBitmap FromQImage(const QImage& image) {
  TBitmap bitmap;
  if (image.isNull()) return bitmap;
  if (OverTheCap(image.size())) throw platform::OverThePixelCap();
  // Every pixel is written below: no white fill first.
  bitmap.SetSizeUninitialized(image.width(), image.height());
  const int width = image.width();
  const auto toColor = [](QRgb p) { return TColor(qRed(p) | qGreen(p) << 8 | qBlue(p) << 16); };
  if (image.format() == QImage::Format_Grayscale8) {
    for (int y = 0; y < image.height(); ++y) {
      const uchar* line = image.constScanLine(y);
      TColor* out = bitmap.ScanLine(y);
      for (int x = 0; x < width; ++x) out[x] = TColor(line[x]) * 0x010101;
    }
    return bitmap;
  }
  if (image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32) {
    for (int y = 0; y < image.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      TColor* out = bitmap.ScanLine(y);
      for (int x = 0; x < width; ++x) out[x] = toColor(line[x]);
    }
    return bitmap;
  }
  // Any other format goes through ARGB32, which keeps each pixel's stored colour whatever
  // its alpha (premultiplied formats would not), a band of rows at a time: no second copy
  // of the whole picture.
  constexpr int kBandRows = 64;
  for (int top = 0; top < image.height(); top += kBandRows) {
    const int rows = std::min(kBandRows, image.height() - top);
    const QImage band = image.copy(0, top, width, rows).convertToFormat(QImage::Format_ARGB32);
    if (band.isNull() || band.size() != QSize(width, rows))
      throw platform::Error(pz::TCode::kOutOfResources);
    for (int y = 0; y < rows; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(band.constScanLine(y));
      TColor* out = bitmap.ScanLine(top + y);
      for (int x = 0; x < width; ++x) out[x] = toColor(line[x]);
    }
  }
  return bitmap;
}

bool HasMoreThan8BitsPerChannel(const QImage& image) {
  switch (image.format()) {
    case QImage::Format_Grayscale16:
    case QImage::Format_BGR30:
    case QImage::Format_RGB30:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_A2RGB30_Premultiplied:
      return true;
    default:
      return image.depth() > 32;  // 16-bit and floating-point channels
  }
}

pz::TImage ToPicture(const QImage& image, TUse use) {
  pz::TImage picture;
  if (image.isNull()) return picture;
  if (OverTheCap(image.size())) throw platform::OverThePixelCap();
  QImage laidOut = image;
  pz::TPixelFormat format = pz::TPixelFormat::kBgra32;
  if (image.format() == QImage::Format_Grayscale8) {
    format = pz::TPixelFormat::kGrey8;
  } else if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32) {
    // To be reduced, a grey picture in a palette or of more bits takes a quarter of the
    // memory in one byte a pixel. Otherwise ARGB32 keeps each pixel's stored colour
    // whatever its alpha (premultiplied formats would not).
    const bool grey = use == TUse::kReduce && !image.hasAlphaChannel() && image.isGrayscale();
    const QImage::Format target = grey ? QImage::Format_Grayscale8 : QImage::Format_ARGB32;
    // No memory is said as it always was: counting ran short of resources, reducing
    // of memory.
    const auto noMemory = [use] {
      if (use == TUse::kReduce) throw platform::Error(pz::TCode::kOutOfMemory);
      throw platform::Error(pz::TCode::kOutOfResources);
    };
    laidOut = LargeImage(image.width(), image.height(), target);
    if (laidOut.isNull()) noMemory();
    // A band of rows at a time: no second whole copy in Qt's own memory.
    constexpr int kBandRows = 64;
    const auto rowBytes = static_cast<std::size_t>(laidOut.bytesPerLine());
    for (int top = 0; top < image.height(); top += kBandRows) {
      const int rows = std::min(kBandRows, image.height() - top);
      const QImage band = image.copy(0, top, image.width(), rows).convertToFormat(target);
      if (band.isNull() || band.size() != QSize(image.width(), rows)) noMemory();
      for (int y = 0; y < rows; ++y)
        std::memcpy(const_cast<uchar*>(std::as_const(laidOut).constScanLine(top + y)),
                    band.constScanLine(y), rowBytes);
    }
    if (grey) format = pz::TPixelFormat::kGrey8;
  }
  // 0xAARRGGBB in this machine's order is blue, green, red, alpha; RGB32 keeps 0xFF in
  // its alpha byte.
  picture.view = {laidOut.constBits(), laidOut.width(), laidOut.height(),
                  static_cast<std::ptrdiff_t>(laidOut.bytesPerLine()), format};
  picture.memory = std::make_shared<const QImage>(std::move(laidOut));
  return picture;
}

QImage AsQImage(const pz::TImage& picture) {
  if (picture.Null()) return {};
  const pz::TPixelView& view = picture.view;
  const QImage::Format format =
      view.format == pz::TPixelFormat::kGrey8 ? QImage::Format_Grayscale8 : QImage::Format_ARGB32;
  const auto stride = static_cast<qsizetype>(view.stride);
  if (!picture.memory) return QImage(view.pixels, view.width, view.height, stride, format);
  // The image holds a share of the memory until Qt lets it go.
  auto* share = new std::shared_ptr<const void>(picture.memory);
  return QImage(
      view.pixels, view.width, view.height, stride, format,
      [](void* p) { delete static_cast<std::shared_ptr<const void>*>(p); }, share);
}

QImage LargeImage(int width, int height, QImage::Format format) {
  if (width <= 0 || height <= 0 || format == QImage::Format_Invalid) return {};
  // Rows as Qt lays them out in images of its own.
  const int depth = QImage::toPixelFormat(format).bitsPerPixel();
  const qsizetype bytesPerLine = (qsizetype{width} * depth + 31) / 32 * 4;
  void* block =
      pz::AllocateLarge(static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(height));
  if (block == nullptr) return {};
  QImage image(static_cast<uchar*>(block), width, height, bytesPerLine, format, FreeBlock, block);
  if (image.isNull()) FreeBlock(block);
  return image;
}

QImage ReadImage(QIODevice& device, const std::string& name, Orientation orientation) {
  AllowPicturesUpToTheCap();
  const qint64 start = device.pos();
  const auto refuse = [&name](const std::string& why) {
    throw platform::Error("Cannot read picture " + name + ": " + why);
  };
  // Told by a peek at the content: Qt's own formats first, the plugins' when it is none.
  QByteArray format = QImageReader(&device).format();
  if (!IsBuiltInFormat(format)) {
    if (!device.seek(start)) refuse(device.errorString().toStdString());
    LoadImagePlugins();
    format = QImageReader(&device).format();
  }
  if (!device.seek(start)) refuse(device.errorString().toStdString());
  // Qt's SVG reader opens and draws the files an SVG names: none may be reached.
  if (format == "svg" || format == "svgz") {
    if (device.size() - start > kMaxPictureText) throw platform::Error(pz::TCode::kOutOfResources);
    const std::string reference = OutsideReference(device.readAll());
    if (!reference.empty()) refuse("it " + reference);
    if (!device.seek(start)) refuse(device.errorString().toStdString());
  }
  if (format == "png" && IsPngBeyondQtsReader(device)) return ReadPngWithLibpng(device, name);
  QImageReader reader(&device, format);
  // A photograph's EXIF orientation, where the format has one, makes it upright.
  reader.setAutoTransform(orientation == Orientation::kUpright);
  const QSize size = reader.size();
  if (OverTheCap(size)) throw platform::OverThePixelCap();
  // Qt's readers fill an image of the size and format they make as it is: this one is
  // in large memory, whose huge pages fault in far fewer times than Qt's own.
  QImage image =
      size.isValid() ? LargeImage(size.width(), size.height(), reader.imageFormat()) : QImage();
  if (!reader.read(&image)) image = QImage();
  if (image.isNull()) {
    if (size.isValid() && size.isEmpty()) refuse("the picture has no pixels (a side of 0)");
    refuse(reader.errorString().toStdString());
  }
  if (OverTheCap(image.size())) throw platform::OverThePixelCap();
  // Some readers make the missing part of a cut file up instead of failing.
  if (device.seek(start)) {
    const std::string missing = MissingPart(device, format);
    // The reason comes as a file error's does, in place of what the reader complained.
    if (!missing.empty())
      throw platform::Error(pz::TCode::kFailed,
                            "Cannot read picture " + name + ": the picture file is incomplete", "",
                            missing);
  }
  return image;
}

QImage ReadImage(const QByteArray& bytes, const std::string& name, Orientation orientation) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return ReadImage(buffer, name, orientation);
}

QImage ReadImageFile(const std::string& fileName, Orientation orientation) {
  const platform::TFileReadStream stream(fileName);
  QFile file;
  if (!file.open(stream.Handle(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
    throw platform::OpenError(fileName, file.errorString().toStdString());
  return ReadImage(file, fileName, orientation);
}

pz::TImage ReadPictureFile(const std::string& fileName, Orientation orientation, TUse use,
                           bool& moreThan8Bits) {
  const QImage image = ReadImageFile(fileName, orientation);
  moreThan8Bits = HasMoreThan8BitsPerChannel(image);
  return ToPicture(image, use);
}

pz::TImage ReadPictureBytes(std::span<const std::uint8_t> bytes, const std::string& name,
                            Orientation orientation, TUse use, bool& moreThan8Bits) {
  const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<qsizetype>(bytes.size()));
  const QImage image = ReadImage(data, name, orientation);
  moreThan8Bits = HasMoreThan8BitsPerChannel(image);
  return ToPicture(image, use);
}

TQtReads QtReads() {
  TQtReads qt;
  qt.reduceJpegFile = ReduceJpegFile;
  qt.readFile = ReadPictureFile;
  qt.readBytes = ReadPictureBytes;
  return qt;
}

namespace {

// True when the clipboard offers a picture whose size, as its header gives it, is beyond
// the cap: Qt gives no image for it, which is no reason to call the clipboard's content
// unusable. SVG is left out: its reader would parse the whole text for a size.
bool ClipboardPictureOverTheCap() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return false;
  for (const QString& type : data->formats()) {
    if (!type.startsWith(QLatin1String("image/")) || type.contains(QLatin1String("svg"))) continue;
    QByteArray bytes = data->data(type);
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) continue;
    QImageReader reader(&buffer);
    if (reader.format() != "svg" && reader.format() != "svgz" && OverTheCap(reader.size()))
      return true;
  }
  return false;
}

// Qt reads an SVG on the clipboard with its SVG reader, which opens the files the SVG
// names: one that names any is no picture to paste.
bool ClipboardSvgReachesOut() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return false;
  for (const QString& type : data->formats())
    if (type.startsWith(QLatin1String("image/")) && type.contains(QLatin1String("svg")) &&
        !OutsideReference(data->data(type)).empty())
      return true;
  return false;
}

}  // namespace

QImage ClipboardImage() {
  AllowPicturesUpToTheCap();  // the clipboard's pictures are decoded by Qt's readers
  if (ClipboardSvgReachesOut()) throw platform::UnsupportedClipboard();
  const QImage image = QGuiApplication::clipboard()->image();
  if (OverTheCap(image.size())) throw platform::OverThePixelCap();
  if (image.isNull() && ClipboardPictureOverTheCap()) throw platform::OverThePixelCap();
  return image;
}

QString WriteFormatFor(const std::string& fileName) {
  const QString name = QFile::decodeName(QByteArray::fromStdString(fileName));
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot < 0 || name.indexOf(u'/', dot) >= 0) return {};
  const QByteArray suffix = name.mid(dot + 1).toLower().toLatin1();
  if (suffix.isEmpty()) return {};
  if (!IsBuiltInFormat(suffix)) LoadImagePlugins();
  if (!IsBuiltInFormat(suffix) && !QImageWriter::supportedImageFormats().contains(suffix))
    return {};
  return QString::fromLatin1(suffix);
}

namespace {

// Grey images in the formats written here rather than by Qt (grey_files.h).
bool WriteOwnImageFormat(const QImage& image, const QString& format, const std::string& failure,
                         const TWrite& write) {
  if (image.format() != QImage::Format_Grayscale8) return false;
  const pz::TPixelView grey{image.constBits(), image.width(), image.height(),
                            static_cast<std::ptrdiff_t>(image.bytesPerLine()),
                            pz::TPixelFormat::kGrey8};
  return WriteOwnFormat(grey, format.toStdString(), failure, write);
}

}  // namespace

void WriteGreyPngFile(int width, int height, const TGreyRow& row, const std::string& fileName) {
  platform::TSaveFile saveFile(fileName);
  if (!WriteGrey8Png(width, height, row, [&](const std::uint8_t* data, std::size_t size) {
        saveFile.Write(data, size);
      }))
    throw platform::Error("Cannot write " + fileName + ": the PNG encoder failed");
  saveFile.Commit();
}

void WriteImageFile(const QImage& image, const std::string& fileName) {
  const QString format = WriteFormatFor(fileName);
  if (format.isEmpty())
    throw platform::Error("Cannot write pictures of the kind " + fileName + " names");
  platform::TSaveFile saveFile(fileName);
  if (WriteOwnImageFormat(
          image, format, "Cannot write " + fileName,
          [&](const void* data, std::size_t size) { saveFile.Write(data, size); })) {
    saveFile.Commit();
    return;
  }
  QFile file;
  if (!file.open(saveFile.Handle(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
    throw platform::CreateError(fileName, file.errorString().toStdString());
  QImageWriter writer(&file, format.toLatin1());
  const bool written = writer.write(image);
  const bool flushed = file.flush();
  if (file.error() != QFileDevice::NoError || !flushed)
    throw platform::WriteError(fileName, file.errorString().toStdString());
  if (!written)
    throw platform::Error("Cannot write " + fileName + ": " + writer.errorString().toStdString());
  file.close();
  saveFile.Commit();
}

QByteArray EncodeImage(const QImage& image, const QString& format) {
  QByteArray bytes;
  if (WriteOwnImageFormat(
          image, format, "Cannot write the picture", [&](const void* data, std::size_t size) {
            bytes.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
          }))
    return bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!IsBuiltInFormat(format.toLatin1())) LoadImagePlugins();
  QImageWriter writer(&buffer, format.toLatin1());
  if (!writer.write(image))
    throw platform::Error("Cannot write the picture: " + writer.errorString().toStdString());
  return bytes;
}

}  // namespace pictures
