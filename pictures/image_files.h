// Between platform bitmaps and Qt images: picture files for the command-line tool, and
// the clipboard's images for the window. The one place where pixels cross into Qt.
#pragma once

#include <QImage>
#include <QString>
#include <string>

#include "platform/bitmap.h"

namespace pictures {

// A picture with pixels becomes an RGB32 image; one without pixels a null image.
QImage ToQImage(const platform::TBitmap& bitmap);

// Each pixel counts by its stored red, green and blue; alpha is ignored. Raises
// EOutOfResources for a picture larger than the bitmap cap.
platform::TBitmap FromQImage(const QImage& image);

// Reads any picture file Qt reads; raises platform::Exception with Qt's reason.
QImage ReadImageFile(const std::string& fileName);

// The format that fileName's extension names ("png", "ppm", ...), or empty when Qt
// cannot write it.
QString WriteFormatFor(const std::string& fileName);

// Writes in the format that the extension names. The file appears only complete: a
// failure leaves no file behind and an existing one untouched.
void WriteImageFile(const QImage& image, const std::string& fileName);

}  // namespace pictures
