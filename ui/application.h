// The application object: what the window's commands need around them. It runs one
// command at a time, shows the errors that end a command, lets Qt process waiting
// events from inside the library's long loops, and ends a command early when the window
// was closed meanwhile.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/host.h"
#include "ui/dialogs.h"

namespace ui {

// The task-bar entry, the window class and the caption of the default error display.
inline constexpr char kApplicationTitle[] = "Pallarizer";

class TApplication : public QObject, public platform::THost {
 public:
  explicit TApplication(TDialogs& dialogs);

  TDialogs& Dialogs() { return dialogs_; }

  // Watches the main window: once it is closed, a running command ends at its next
  // processing of events and nothing more is shown. Its buttons are shown disabled while
  // a command runs.
  void SetMainForm(QWidget* form);

  // Runs one command to its end, with the wait cursor and the command controls disabled.
  // Ignored while another command runs (a click let through by ProcessMessages). Errors
  // end the command and go to the default error display; none reaches Qt's event loop.
  void RunCommand(const std::function<void()>& command);

  // A file dialog of the running command, under the normal cursor.
  bool Execute(TFileDialog& dialog);

  // The boxes of Load RAW and Save RAW, under the normal cursor. Raises Abort once the window was
  // closed.
  TMsgDlgBtn MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons);
  // What the file wrappers tell of: a warning or an error box with the one button OK.
  void Notify(platform::TNotice notice, const std::string& text) override;

  // Lets Qt handle waiting events, at most every kEventInterval ms: the library's long
  // jobs report their progress through it. Raises Abort once the window was closed.
  void ProcessMessages() override;
  // The same for a block of calls: one look at the clock for all of them.
  void ProcessMessagesFor(std::int64_t calls) override;
  // Handles waiting events at once, whenever the last time was: before a step that lets
  // none through (a large allocation), so that the window shows its state first.
  void ProcessMessagesNow();

  static constexpr int kEventInterval = 10;

  bool Running() const { return running_; }
  bool Terminated() const { return terminated_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The default error display for the exception being handled: its message with the
  // "." rule applied, nothing for Abort. Call only from inside a catch block.
  void ShowException();

  // Shows or ends the signs of a running command.
  void ShowBusy(bool busy);

  TDialogs& dialogs_;
  std::vector<QPointer<QWidget>> controls_;
  QPointer<QWidget> focused_;  // where the focus goes back to after a command
  bool running_ = false;
  bool terminated_ = false;
  QElapsedTimer sinceEvents_;
};

// The program's one application object, made at start-up.
extern TApplication* Application;

}  // namespace ui
