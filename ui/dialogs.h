// The file dialogs and message boxes of the window, and the seam through which the
// window runs them: the program runs them on Qt's dialogs, the tests answer them from a
// script without any modal loop.
#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <memory>
#include <string>

#include "ui/boxes.h"

namespace ui {

// One of the window's two file dialogs. It keeps the full path last confirmed in it and
// offers it pre-filled the next time it runs.
class TFileDialog : public QFileDialog {
 public:
  TFileDialog(QWidget* parent, AcceptMode mode);

  std::string FileName;  // the path last confirmed; empty until then

 protected:
  // A save dialog refuses a read-only file, or any file in a write-protected folder, and
  // stays open.
  void accept() override;
  // Hides the name completer's popup along with the dialog.
  void done(int result) override;
  // Opens wide enough for every column of the file list.
  void showEvent(QShowEvent* event) override;
};

class TDialogs {
 public:
  virtual ~TDialogs() = default;
  // Runs the dialog modally. True when the user confirmed a name, now in dialog.FileName.
  virtual bool Execute(TFileDialog& dialog) = 0;
  // The program's own boxes (warning, error, confirmation); returns the button that
  // closed the box.
  virtual TMsgDlgBtn MessageDlg(const std::string& text, TMsgDlgType type,
                                TMsgDlgButtons buttons) = 0;
  // The default error display, showing text as it is.
  virtual void ShowError(const std::string& text) = 0;
};

// The real dialogs, modal Qt dialogs.
class TQtDialogs final : public TDialogs {
 public:
  bool Execute(TFileDialog& dialog) override;
  TMsgDlgBtn MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) override;
  void ShowError(const std::string& text) override;
};

// The boxes TQtDialogs shows, built but not run, so their captions, icons and buttons can
// be checked. Each button carries its TMsgDlgBtn in the property kButtonProperty.
inline constexpr char kButtonProperty[] = "pallarizerButton";
std::unique_ptr<QMessageBox> MakeMessageBox(const std::string& text, TMsgDlgType type,
                                            TMsgDlgButtons buttons);
std::unique_ptr<QMessageBox> MakeErrorBox(const std::string& text);

}  // namespace ui
