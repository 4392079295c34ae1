// Whether the display the window would open answers, asked before Qt is: Qt aborts when
// it does not, with nothing the user can act on.
#pragma once

#include <string>

namespace ui {

// True when the display Qt would use answers: the X server of DISPLAY or the Wayland
// compositor of WAYLAND_DISPLAY, as QT_QPA_PLATFORM chooses (any other platform it names
// is left to Qt).
bool ADisplayAnswers();

// "DISPLAY=:5, WAYLAND_DISPLAY=wayland-0": the variables that are set, on one line.
std::string DisplayVariables();

}  // namespace ui
