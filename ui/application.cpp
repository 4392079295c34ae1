#include "ui/application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include "platform/errors.h"

namespace ui {

TApplication* Application = nullptr;

namespace {

// The normal cursor over a dialog or box that a command opens, while the wait cursor
// stays over the window.
class TNormalCursor {
 public:
  TNormalCursor() : pushed_(QGuiApplication::overrideCursor() != nullptr) {
    if (pushed_) QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
  }
  ~TNormalCursor() {
    if (pushed_) QGuiApplication::restoreOverrideCursor();
  }
  TNormalCursor(const TNormalCursor&) = delete;
  TNormalCursor& operator=(const TNormalCursor&) = delete;

 private:
  bool pushed_;
};

}  // namespace

TApplication::TApplication(TDialogs& dialogs) : dialogs_(dialogs) {}

void TApplication::SetMainForm(QWidget* form) {
  form->installEventFilter(this);
  controls_.clear();
  // Its own buttons, not those of its dialogs, which are windows of their own.
  for (QAbstractButton* button : form->findChildren<QAbstractButton*>())
    if (button->window() == form) controls_.emplace_back(button);
}

bool TApplication::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close) terminated_ = true;
  return QObject::eventFilter(watched, event);
}

void TApplication::ShowBusy(bool busy) {
  if (busy) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Disabling the focused button would pass the focus on; it comes back afterwards.
    focused_ = QApplication::focusWidget();
  } else {
    QGuiApplication::restoreOverrideCursor();
  }
  for (const QPointer<QWidget>& control : controls_)
    if (control) control->setEnabled(!busy);
  if (!busy && focused_ && focused_->isEnabled()) focused_->setFocus(Qt::OtherFocusReason);
}

void TApplication::RunCommand(const std::function<void()>& command) {
  if (running_ || terminated_) return;
  running_ = true;
  ShowBusy(true);
  sinceEvents_.invalidate();  // the first call of ProcessMessages handles events at once
  try {
    command();
  } catch (...) {
    ShowException();
  }
  ShowBusy(false);
  running_ = false;
}

bool TApplication::Execute(TFileDialog& dialog) {
  const TNormalCursor normal;
  return dialogs_.Execute(dialog);
}

void TApplication::ShowException() {
  // Silent by design for an abandoned command.
  if (platform::IsAbort() || terminated_) return;
  try {
    const TNormalCursor normal;
    dialogs_.ShowError(platform::ErrorDisplayText(platform::CurrentErrorMessage()));
  } catch (...) {
    // A box that cannot be shown has nothing left to show its failure with; the
    // error must still not reach Qt's event loop.
  }
}

TMsgDlgBtn TApplication::MessageDlg(const std::string& text, TMsgDlgType type,
                                    TMsgDlgButtons buttons) {
  if (terminated_) throw platform::Abort();
  const TNormalCursor normal;
  return dialogs_.MessageDlg(text, type, buttons);
}

void TApplication::Notify(platform::TNotice notice, const std::string& text) {
  MessageDlg(text,
             notice == platform::TNotice::kWarning ? TMsgDlgType::mtWarning : TMsgDlgType::mtError,
             {TMsgDlgBtn::mbOK});
}

void TApplication::ProcessMessagesFor(std::int64_t calls) {
  if (calls > 0) ProcessMessages();
}

void TApplication::ProcessMessagesNow() {
  sinceEvents_.invalidate();
  ProcessMessages();
}

void TApplication::ProcessMessages() {
  if (!sinceEvents_.isValid() || sinceEvents_.hasExpired(kEventInterval)) {
    QCoreApplication::processEvents();
    sinceEvents_.start();
  }
  if (terminated_) throw platform::Abort();
}

}  // namespace ui
