// The main window: one picture in an image view and four commands on four buttons.
#pragma once

#include <QPushButton>
#include <QScrollArea>

#include "core/status.h"
#include "ui/dialogs.h"
#include "ui/image_view.h"

namespace ui {

// Where a window whose frame would stand at `wanted` goes on a screen whose free area is
// `available`: where wanted is when it fits, else moved just enough to fit, but never
// beyond available's left or top edge.
QPoint PlaceWithin(const QRect& wanted, const QRect& available);

// A scroll area, so that a window made smaller than its controls can still reach them.
// The commands run through Application, which must exist before a button is clicked.
class TForm1 : public QScrollArea {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);

  TImage* Image;
  QPushButton* Button1;  // Load RAW
  QPushButton* BitBtn1;  // Copy
  QPushButton* BitBtn2;  // Paste
  QPushButton* Button2;  // Save RAW
  TFileDialog* OpenDialog1;
  TFileDialog* SaveDialog1;

  void Button1Click();
  void BitBtn1Click();
  void BitBtn2Click();
  void Button2Click();

  // Moves the window just enough for its whole frame to fit on its screen; leaves it at
  // its place when it does.
  void KeepOnScreen();

 protected:
  // The first show keeps the window on its screen, and so does its first exposure, when
  // the window manager's frame is known.
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool placed_ = false;
};

// The program's one window, made at start-up.
extern TForm1* Form1;

}  // namespace ui
