// The application object: what the window's commands need around them. It runs one
// command at a time, shows the errors that end a command, lets Qt process waiting
// events from inside the library's long loops, and ends a command early when the window
// was closed meanwhile.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <functional>
#include <string>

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
  // processing of events and nothing more is shown.
  void SetMainForm(QWidget* form);

  // Runs one command to its end. Ignored while another command runs (a click let
  // through by ProcessMessages). Errors end the command and go to the default error
  // display; none reaches Qt's event loop.
  void RunCommand(const std::function<void()>& command);

  // The boxes of Load RAW and Save RAW. Raises EAbort once the window was closed.
  platform::TMsgDlgBtn MessageDlg(const std::string& text, platform::TMsgDlgType type,
                                  platform::TMsgDlgButtons buttons) override;

  // Lets Qt handle waiting events, at most every kEventInterval ms: the library's long
  // jobs report their progress through it. Raises EAbort once the window was closed.
  void ProcessMessages() override;
  // The same for a block of calls: one look at the clock for all of them.
  void ProcessMessagesFor(std::int64_t calls) override;

  static constexpr int kEventInterval = 10;

  bool Running() const { return running_; }
  bool Terminated() const { return terminated_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The default error display for the exception being handled: its message with the
  // "." rule applied, nothing for EAbort. Call only from inside a catch block.
  void ShowException();

  TDialogs& dialogs_;
  bool running_ = false;
  bool terminated_ = false;
  QElapsedTimer sinceEvents_;
};

// The program's one application object, made at start-up.
extern TApplication* Application;

}  // namespace ui
