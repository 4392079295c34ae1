// Pallarizer: the window.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/version.h"
#include "platform/kernels.h"
#include "platform/raster_memory.h"
#include "platform/signals.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/display.h"
#include "ui/main.h"
#include "ui/run_settings.h"

namespace {

constexpr char kHelp[] =
    "Usage: pallarizer\n"
    "Opens the Pallarizer window, which converts pictures to and from Visual RAW files.\n"
    "It reads no arguments; for scripts, see pallarizer-cli --help.\n";

constexpr char kNoDisplay[] =
    "pallarizer: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is "
    "set).\n"
    "pallarizer: start it from a desktop session, or on a virtual X server: xvfb-run "
    "pallarizer\n";

bool Set(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

QtMessageHandler qtDefaultHandler = nullptr;

// Qt's own warnings ("QImage: out of memory", libpng's complaints) are for developers:
// the user sees the error box. PALLARIZER_DEBUG lets them through.
void DropQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (std::getenv("PALLARIZER_DEBUG") || type == QtFatalMsg) qtDefaultHandler(type, context, text);
}

}  // namespace

int main(int argc, char* argv[]) {
  // The window reads no command line; these two answer without one.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (argument == "--version") {
      std::printf("pallarizer %s\n", PALLARIZER_VERSION);
      return 0;
    }
  }
  // Qt would abort without a display; a chosen platform (offscreen, vnc, ...) needs none.
  if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    std::fputs(kNoDisplay, stderr);
    return 1;
  }

  if (!platform::ApplyVectorUnitsFromEnvironment("pallarizer")) return 1;
  platform::UseHugePages();
  if (!ui::ADisplayAnswers()) {
    std::fprintf(stderr, "pallarizer: cannot connect to the display (%s): nothing answers there.\n",
                 ui::DisplayVariables().c_str());
    return 1;
  }

  platform::HandleTerminationSignals();
  qtDefaultHandler = qInstallMessageHandler(DropQtMessage);
  const ui::TRunSettings settings;
  int qtArgc = 1;  // nor are Qt's own options read
  QApplication app(qtArgc, argv);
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
