// The image view: holds the program's one picture and shows it stretched over the whole
// view, width and height scaled independently, each picture pixel a crisp block. Empty,
// it shows a thin frame where the picture goes. Its accessible name tells the picture's
// size ("Picture, 200 x 50 pixels", "No picture") and changes with it.
#pragma once

#include <QWidget>

#include "platform/bitmap.h"

namespace ui {

class TImage : public QWidget {
  Q_OBJECT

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
  // The accessible name and description follow the picture.
  void Describe();

  platform::TBitmap bitmap_;  // drawn straight from its pixels: no second copy is kept
};

}  // namespace ui
