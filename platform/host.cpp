#include "platform/host.h"

namespace platform {

std::string DialogCaption(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning:
      return "Warning";
    case TMsgDlgType::mtError:
      return "Error";
    case TMsgDlgType::mtConfirmation:
      return "Confirm";
  }
  return {};
}

std::string ButtonCaption(TMsgDlgBtn button) {
  switch (button) {
    case TMsgDlgBtn::mbYes:
      return "&Yes";
    case TMsgDlgBtn::mbNo:
      return "&No";
    case TMsgDlgBtn::mbOK:
      return "OK";
    case TMsgDlgBtn::mbCancel:
      return "Cancel";
  }
  return {};
}

namespace {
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
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

}  // namespace platform
