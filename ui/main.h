// The main window: one picture in an image view and four commands on four buttons.
#pragma once

#include <QPushButton>
#include <QScrollArea>

#include "ui/dialogs.h"
#include "ui/image_view.h"

namespace ui {

// The layout question of Save RAW: "&Yes" saves RLE, "&No" packed, Cancel nothing.
inline constexpr char kLayoutQuestion[] =
    "Do you want the file RLE compressed? (select \"No\" for packed pixel format)";
// Save RAW of a picture without pixels: there is nothing a file could hold.
inline constexpr char kNoPictureText[] = "There is no picture to save.";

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
};

// The program's one window, made at start-up.
extern TForm1* Form1;

}  // namespace ui
