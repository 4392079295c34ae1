/*
 * Redirects Qt's per-user settings for the whole process; destroying the object does not undo it.
 */
#include "ui/run_settings.h"

#include <QSettings>

namespace ui {

TRunSettings::TRunSettings() {
  const QString nowhere = QStringLiteral("/dev/null");
  // QSettings keeps a separate path per format, so both are set.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
}

}  // namespace ui
