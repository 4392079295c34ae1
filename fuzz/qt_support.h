// What the fuzz targets reading through Qt share. Kept apart from fuzz_support.h, which the
// targets without Qt include too.
#pragma once

#include <QCoreApplication>

namespace fuzzing {

// Qt's image plugins want an application object, as in the CLI; it lives to the end. Qt's
// and libpng's complaints about broken files are expected by the thousand, so they are
// silenced. name must live to the end too.
inline void StartQuietQt(char* name) {
  static int argc = 1;
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

}  // namespace fuzzing
