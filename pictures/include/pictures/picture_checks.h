// Checks a picture file's bytes for what Qt's readers let pass: files cut short, which
// some readers fill up with made-up pixels, and SVG pictures that name other files,
// which Qt's SVG reader opens and draws.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <string>

namespace pictures {

// For a JPEG, GIF or XBM file (format as QImageReader names it), read from the start of
// device: why it is incomplete ("the file ends before the JPEG end marker"), or empty
// when it is whole or of another format. Moves the device's position.
std::string MissingPart(QIODevice& device, const QByteArray& format);

// The largest text of a picture looked at (an SVG's, also once inflated from .svgz, an
// XBM's); beyond it an SVG is refused.
inline constexpr qint64 kMaxPictureText = qint64{256} << 20;

// For an SVG or SVGZ picture: why it cannot be read without reaching beyond itself
// ("refers to another file: /etc/passwd"), or empty when it refers to nothing but
// itself (#fragment) and data: URIs, which are checked in turn. Raises kOutOfResources
// for a text beyond kMaxPictureText.
std::string OutsideReference(const QByteArray& svgOrSvgz);

}  // namespace pictures
