/*
 * Turns box kinds and buttons into their captions, and picks the buttons for Enter and Escape
 * through one shared search.
 */
#include "ui/boxes.h"

namespace ui {

std::string DialogCaption(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning:
      return kWarningCaption;
    case TMsgDlgType::mtError:
      return kErrorCaption;
    case TMsgDlgType::mtConfirmation:
      return kConfirmCaption;
  }
  // Reached only by a value that is none of the enumerators; the caption is then empty.
  return {};
}

std::string ButtonCaption(TMsgDlgBtn button) {
  switch (button) {
    case TMsgDlgBtn::mbYes:
      return kYesButton;
    case TMsgDlgBtn::mbNo:
      return kNoButton;
    case TMsgDlgBtn::mbOK:
      return kOkButton;
    case TMsgDlgBtn::mbCancel:
      return kCancelButton;
  }
  return {};
}

namespace {
// Tries the preferences in order, then box order; an empty set yields mbOK although it holds no
// such button.
TMsgDlgBtn FirstOf(TMsgDlgButtons buttons, std::initializer_list<TMsgDlgBtn> preference) {
  for (TMsgDlgBtn b : preference)
    if (buttons.Contains(b)) return b;
  for (TMsgDlgBtn b : kButtonOrder)
    if (buttons.Contains(b)) return b;
  return TMsgDlgBtn::mbOK;
}
}  // namespace

// With {mbNo, mbCancel} neither preference is present, so box order gives mbNo.
TMsgDlgBtn DefaultButton(TMsgDlgButtons buttons) {
  return FirstOf(buttons, {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbYes});
}

TMsgDlgBtn EscapeButton(TMsgDlgButtons buttons) {
  return FirstOf(buttons, {TMsgDlgBtn::mbCancel, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbOK});
}

}  // namespace ui
