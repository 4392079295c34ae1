// Keeps what Qt's own widgets would store for later runs (the file dialogs' history, last
// folder and column widths) out of the user's configuration: nothing is remembered from
// one run to the next.
#pragma once

namespace ui {

// While it lives, Qt's user settings go nowhere: their "folder" is below a device file,
// where nothing can be made. No folder of the run's own either, which a signal or a
// crash would leave behind. The window's dialogs remember their folders themselves.
// Make it before the first widget.
class TRunSettings {
 public:
  TRunSettings();
};

}  // namespace ui
