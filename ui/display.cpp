// Kept apart from Qt's headers: Xlib's macros (None, Bool, Status) clash with them.
#include "ui/display.h"

#include <X11/Xlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace ui {

namespace {

// An empty value counts as unset, so callers may pass getenv's result to std::string once this
// returned true.
bool Set(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

bool XServerAnswers() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XCloseDisplay(display);
  return true;
}

// A compositor listens on a socket, named relative to XDG_RUNTIME_DIR unless absolute.
bool WaylandCompositorAnswers() {
  if (!Set("WAYLAND_DISPLAY")) return false;
  const std::string name = std::getenv("WAYLAND_DISPLAY");
  const bool absolute = name.starts_with('/');
  if (!absolute && !Set("XDG_RUNTIME_DIR")) return false;
  // With XDG_RUNTIME_DIR=/run/user/1000, the name "wayland-0" gives /run/user/1000/wayland-0.
  const std::string path =
      absolute ? name : std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" + name;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The >= keeps one byte for the terminating zero, which the copy below includes; a longer path
  // counts as no answer.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

}  // namespace

// A platform named in QT_QPA_PLATFORM decides alone, with no fallback: "xcb" fails without an X
// server even if a compositor runs. Other names, such as "offscreen", pass unprobed. With none
// named, X is tried first, then Wayland.
bool ADisplayAnswers() {
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  const std::string_view platform = chosen ? chosen : "";
  if (platform == "xcb") return XServerAnswers();
  if (platform == "wayland") return WaylandCompositorAnswers();
  if (!platform.empty()) return true;
  return (Set("DISPLAY") && XServerAnswers()) || WaylandCompositorAnswers();
}

std::string DisplayVariables() {
  std::string names;
  for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    if (!Set(variable)) continue;
    std::string value = std::getenv(variable);
    // Control characters become "?", so a value cannot break the line it is shown in. The cast
    // keeps UTF-8 bytes above 0x7F, negative where char is signed, from counting as below 0x20.
    for (char& c : value)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    names += (names.empty() ? "" : ", ") + std::string(variable) + "=" + value;
  }
  return names;
}

}  // namespace ui
