// PNG files that Qt's reader refuses although they are within the bitmap cap: libpng,
// as Qt sets it up, stops at rows or columns of a million pixels.
#pragma once

#include <QIODevice>
#include <QImage>
#include <string>

namespace pictures {

// True when device, at its position, holds a PNG whose width or height is beyond what
// Qt's reader takes.
bool IsPngBeyondQtsReader(QIODevice& device);

// Reads the PNG at the device's position with libpng, to ARGB32, or RGBA64 for 16 bits
// a channel (transparency kept, as Qt's reader keeps it). Raises kOutOfResources beyond
// the bitmap cap and platform::Error with libpng's reason, in the words of Qt's
// reader, for a file it cannot read.
QImage ReadPngWithLibpng(QIODevice& device, const std::string& name);

}  // namespace pictures
