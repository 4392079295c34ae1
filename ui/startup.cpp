// Pallarizer: the window.
#include <QApplication>
#include <cstdlib>

#include "platform/signals.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/main.h"

namespace {

QtMessageHandler qtDefaultHandler = nullptr;

// Qt's own warnings ("QImage: out of memory", libpng's complaints) are for developers:
// the user sees the error box. PALLARIZER_DEBUG lets them through.
void DropQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (std::getenv("PALLARIZER_DEBUG") || type == QtFatalMsg) qtDefaultHandler(type, context, text);
}

}  // namespace

int main(int argc, char* argv[]) {
  platform::HandleTerminationSignals();
  qtDefaultHandler = qInstallMessageHandler(DropQtMessage);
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
