// Previews: the screen a written Visual RAW file shows (pictures::DecodedScreen) beside
// the picture it was made from.
#pragma once

#include <QImage>
#include <string>

namespace preview {

// left and right next to each other, tops aligned, on white where one is shorter.
// Raises kOutOfMemory when Qt cannot make the image.
QImage SideBySide(const QImage& left, const QImage& right);

// The same into a PNG file, as pictures::WriteImageFile writes, a row at a time without
// making the whole picture, when both are grey and fileName names a PNG; false, with
// nothing done, otherwise.
bool WriteSideBySidePng(const QImage& left, const QImage& right, const std::string& fileName);

}  // namespace preview
