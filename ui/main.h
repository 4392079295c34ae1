// The main window: one picture in an image view and four commands on four buttons.
#pragma once

#include <QPushButton>
#include <QScrollArea>

#include "core/status.h"
#include "ui/dialogs.h"
#include "ui/image_view.h"

namespace ui {

using pz::kLayoutQuestion;
using pz::kNoPictureText;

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
