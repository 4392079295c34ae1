// Keeps what Qt's own widgets would store for later runs (the file dialogs' history, last
// folder and column widths) out of the user's configuration: nothing is remembered from
// one run to the next.
#pragma once

#include <QTemporaryDir>

namespace ui {

// While it lives, Qt's user settings go to a folder of this run's own, removed with it.
// Make it before the first widget.
class TRunSettings {
 public:
  TRunSettings();

 private:
  QTemporaryDir folder_;
};

}  // namespace ui
