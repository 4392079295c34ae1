#include "ui/run_settings.h"

#include <QSettings>

namespace ui {

TRunSettings::TRunSettings() {
  // Without a temporary folder, a "folder" below a device file, where nothing can be
  // written at all.
  const QString path = folder_.isValid() ? folder_.path() : QStringLiteral("/dev/null");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
}

}  // namespace ui
