#include "ui/application.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "platform/errors.h"

namespace ui {

TApplication* Application = nullptr;

TApplication::TApplication(TDialogs& dialogs) : dialogs_(dialogs) {}

void TApplication::SetMainForm(QWidget* form) {
  form->installEventFilter(this);
}

bool TApplication::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close) terminated_ = true;
  return QObject::eventFilter(watched, event);
}

void TApplication::RunCommand(const std::function<void()>& command) {
  if (running_ || terminated_) return;
  running_ = true;
  sinceEvents_.invalidate();  // the first call of ProcessMessages handles events at once
  try {
    command();
  } catch (...) {
    ShowException();
  }
  running_ = false;
}

void TApplication::ShowException() {
  try {
    throw;
  } catch (const platform::EAbort&) {
    // Silent by design: the command was abandoned.
  } catch (...) {
    if (terminated_) return;
    try {
      dialogs_.ShowError(platform::ErrorDisplayText(platform::CurrentErrorMessage()));
    } catch (...) {
      // A box that cannot be shown has nothing left to show its failure with; the
      // error must still not reach Qt's event loop.
    }
  }
}

platform::TMsgDlgBtn TApplication::MessageDlg(const std::string& text, platform::TMsgDlgType type,
                                              platform::TMsgDlgButtons buttons) {
  if (terminated_) throw platform::EAbort();
  return dialogs_.MessageDlg(text, type, buttons);
}

void TApplication::ProcessMessagesFor(std::int64_t calls) {
  if (calls > 0) ProcessMessages();
}

void TApplication::ProcessMessages() {
  if (!sinceEvents_.isValid() || sinceEvents_.hasExpired(kEventInterval)) {
    QCoreApplication::processEvents();
    sinceEvents_.start();
  }
  if (terminated_) throw platform::EAbort();
}

}  // namespace ui
