// Between platform bitmaps and Qt images: picture files for the command-line tool, and
// the clipboard's images for the window. The one place where pixels cross into Qt, and
// every picture Qt makes here is checked: a picture Qt cannot make is an error, never a
// blank or partial one.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QString>
#include <cstdint>
#include <span>
#include <string>

#include "core/pixels.h"
#include "pictures/picture.h"
#include "pictures/png_writer.h"
#include "pictures/readers.h"
#include "platform/bitmap.h"

namespace pictures {

// Qt reads and writes PNG, BMP, PBM, PGM, PPM, XBM and XPM itself; its image plugins
// (JPEG, TIFF, WebP, SVG, ...) cost a program that needs none of them more than the
// conversion of a small picture. After DeferImagePlugins, the functions below load them
// only for a picture or a name that these formats do not cover.
void DeferImagePlugins();
// Loads them now, where deferred; Qt's own lists of formats need them.
void LoadImagePlugins();

// Each pixel counts by its stored red, green and blue, reduced to 8 bits each; alpha is
// ignored. Raises kOutOfResources for a picture larger than the bitmap cap or when Qt
// cannot convert it.
platform::TBitmap FromQImage(const QImage& image);

// True when the image keeps more than 8 bits per channel, which FromQImage reduces.
bool HasMoreThan8BitsPerChannel(const QImage& image);

// The image's pixels laid out for use (see TUse), sharing the image's memory where its
// format is already that layout. Raises OverThePixelCap beyond the cap, and when the
// memory for a converted copy cannot be had kOutOfResources (kColours) or kOutOfMemory
// (kReduce).
pz::TImage ToPicture(const QImage& image, TUse use);

// A picture's pixels as a grey or ARGB32 image, without a copy: valid while the picture is.
QImage AsQImage(const pz::TImage& picture);

// A width x height image in the library's large memory (huge pages for large pictures),
// rows laid out as in Qt's own images, freed with the image. Null when the memory cannot
// be had.
QImage LargeImage(int width, int height, QImage::Format format);

// Decodes a picture in any format Qt reads, told by its content. name stands for the
// picture in messages. Raises kOutOfResources for a picture larger than the bitmap cap
// (before decoding it, where the format tells the size first) and platform::Error
// with Qt's reason when the picture cannot be read.
QImage ReadImage(QIODevice& device, const std::string& name,
                 Orientation orientation = Orientation::kUpright);
QImage ReadImage(const QByteArray& bytes, const std::string& name,
                 Orientation orientation = Orientation::kUpright);

// Opens the file as a Visual RAW file is opened (held locked, never waiting, regular
// files only) and decodes it with ReadImage.
QImage ReadImageFile(const std::string& fileName, Orientation orientation = Orientation::kUpright);

// Qt's readers for the list of readers (readers.h): a file (ReadImageFile) or bytes in
// memory (ReadImage) laid out for use (ToPicture), with moreThan8Bits from
// HasMoreThan8BitsPerChannel; and QtReads, these two with
// ReduceJpegFile, as a front end with Qt hands them to ReadPicture.
pz::TImage ReadPictureFile(const std::string& fileName, Orientation orientation, TUse use,
                           bool& moreThan8Bits);
pz::TImage ReadPictureBytes(std::span<const std::uint8_t> bytes, const std::string& name,
                            Orientation orientation, TUse use, bool& moreThan8Bits);
TQtReads QtReads();

// The image on the clipboard, null when it holds none. Raises kOutOfResources for a
// picture larger than the bitmap cap (also one Qt's readers give no image for), and
// UnsupportedClipboard for an SVG that refers to another file.
QImage ClipboardImage();

// The format that fileName's extension names ("png", "ppm", ...), or empty when Qt
// cannot write it.
QString WriteFormatFor(const std::string& fileName);

// The picture in a format Qt writes ("png", "bmp", ...), in memory, as WriteImageFile
// would write it. Raises platform::Error when the encoder fails.
QByteArray EncodeImage(const QImage& image, const QString& format);

// Writes in the format that the extension names, as a Visual RAW file is written
// (through platform::TSaveFile): the file appears only complete, a failure leaves an
// existing file untouched and no file behind.
void WriteImageFile(const QImage& image, const std::string& fileName);

// A grey picture given a row at a time (row(y, scratch) returns row y, width bytes, or
// fills scratch with it) written the same way as an 8-bit grey PNG: large pictures made
// of others need not be made whole first.
void WriteGreyPngFile(int width, int height, const TGreyRow& row, const std::string& fileName);

}  // namespace pictures
