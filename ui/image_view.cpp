#include "ui/image_view.h"

#include <QPainter>

#include "pictures/image_files.h"

namespace ui {

TImage::TImage(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
}

void TImage::Assign(const platform::TBitmap& bitmap) {
  QImage shown = pictures::ToQImage(bitmap);
  bitmap_ = bitmap;
  shown_ = std::move(shown);
  update();
}

void TImage::paintEvent(QPaintEvent*) {
  if (shown_.isNull()) return;
  QPainter painter(this);
  // No smoothing: these are pixel-art screens.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(rect(), shown_);
}

}  // namespace ui
