// The image view: holds the program's one picture and shows it stretched over the whole
// view, width and height scaled independently, each picture pixel a crisp block.
#pragma once

#include <QWidget>

#include "platform/bitmap.h"

namespace ui {

class TImage : public QWidget {
 public:
  explicit TImage(QWidget* parent);

  // The picture's bitmap; empty (0 x 0) while the view holds nothing.
  const platform::TBitmap& Bitmap() const { return bitmap_; }
  // Makes the picture a copy of bitmap (or takes it over) and repaints.
  void Assign(const platform::TBitmap& bitmap);
  void Assign(platform::TBitmap&& bitmap);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  platform::TBitmap bitmap_;  // drawn straight from its pixels: no second copy is kept
};

}  // namespace ui
