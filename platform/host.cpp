/*
 * Chooses the captions and buttons of message boxes and carries a host's exceptions past the
 * library. Both button choices go through FirstOf with their own order of preference.
 * THostProgress keeps what the host throws in Step until the caller asks for it with Rethrow.
 */
#include "platform/host.h"

#include "core/status.h"

namespace platform {

std::string DialogCaption(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning:
      return pz::kWarningCaption;
    case TMsgDlgType::mtError:
      return pz::kErrorCaption;
    case TMsgDlgType::mtConfirmation:
      return pz::kConfirmCaption;
  }
  return {};
}

std::string ButtonCaption(TMsgDlgBtn button) {
  switch (button) {
    case TMsgDlgBtn::mbYes:
      return pz::kYesButton;
    case TMsgDlgBtn::mbNo:
      return pz::kNoButton;
    case TMsgDlgBtn::mbOK:
      return pz::kOkButton;
    case TMsgDlgBtn::mbCancel:
      return pz::kCancelButton;
  }
  return {};
}

namespace {
// Falls back to box order, then to mbOK for an empty set. For Escape on {mbYes, mbNo}, mbCancel is
// absent, so mbNo is returned.
TMsgDlgBtn FirstOf(TMsgDlgButtons buttons, std::initializer_list<TMsgDlgBtn> preference) {
  for (TMsgDlgBtn b : preference)
    if (buttons.Contains(b)) return b;
  for (TMsgDlgBtn b : kButtonOrder)
    if (buttons.Contains(b)) return b;
  return TMsgDlgBtn::mbOK;
}
}  // namespace

TMsgDlgBtn DefaultButton(TMsgDlgButtons buttons) {
  return FirstOf(buttons, {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbYes});
}

TMsgDlgBtn EscapeButton(TMsgDlgButtons buttons) {
  return FirstOf(buttons, {TMsgDlgBtn::mbCancel, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbOK});
}

std::string ErrorDisplayText(const std::string& message) {
  return pz::ErrorDisplayText(message);
}

bool THostProgress::Step(void* self, std::int64_t units) {
  auto* progress = static_cast<THostProgress*>(self);
  try {
    progress->host_.ProcessMessagesFor(units);
    return true;
  } catch (...) {
    // The exception_ptr keeps the original type, so an EAbort is raised again as EAbort; returning
    // false cancels the job.
    progress->error_ = std::current_exception();
    return false;
  }
}

void THostProgress::Rethrow() const {
  if (error_) std::rethrow_exception(error_);
}

}  // namespace platform
