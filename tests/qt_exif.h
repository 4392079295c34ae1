// The transformation Qt's reader reports for each EXIF orientation, its number as the
// index: what pz::ExifOrientation is checked against.
#pragma once

#include <QImageIOHandler>

namespace qt_exif {

constexpr QImageIOHandler::Transformation kQtTransformation[9] = {
    QImageIOHandler::TransformationNone,  // no orientation 0
    QImageIOHandler::TransformationNone,
    QImageIOHandler::TransformationMirror,
    QImageIOHandler::TransformationRotate180,
    QImageIOHandler::TransformationFlip,
    QImageIOHandler::TransformationFlipAndRotate90,
    QImageIOHandler::TransformationRotate90,
    QImageIOHandler::TransformationMirrorAndRotate90,
    QImageIOHandler::TransformationRotate270,
};

}  // namespace qt_exif
