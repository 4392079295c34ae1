// Pallarizer: the window.
#include <QApplication>

#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/main.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // The name, not a display name: Qt would append a display name to the caption.
  QApplication::setApplicationName(ui::kApplicationTitle);
  QGuiApplication::setDesktopFileName("pallarizer");

  ui::TQtDialogs dialogs;
  ui::TApplication application(dialogs);
  ui::Application = &application;

  ui::TForm1 form;
  ui::Form1 = &form;
  application.SetMainForm(&form);
  form.show();
  return QApplication::exec();
}
