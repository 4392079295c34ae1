// Prints the cursor that the X server shows at the pointer: its name where it has one,
// its size and a hash of its pixels, so that a test can tell two cursors apart.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdint>
#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fputs("x_cursor: cannot open the display\n", stderr);
    return 1;
  }
  int eventBase = 0;
  int errorBase = 0;
  XFixesCursorImage* cursor = XFixesQueryExtension(display, &eventBase, &errorBase)
                                  ? XFixesGetCursorImage(display)
                                  : nullptr;
  if (!cursor) {
    std::fputs("x_cursor: no cursor image (is XFIXES there?)\n", stderr);
    XCloseDisplay(display);
    return 1;
  }
  std::uint64_t hash = 0xCBF29CE484222325u;  // FNV-1a over the ARGB pixels
  const unsigned long pixels = static_cast<unsigned long>(cursor->width) * cursor->height;
  for (unsigned long i = 0; i < pixels; ++i) {
    hash ^= static_cast<std::uint32_t>(cursor->pixels[i]);
    hash *= 0x100000001B3u;
  }
  std::printf("%s %ux%u %016llx\n", cursor->name && *cursor->name ? cursor->name : "-",
              unsigned{cursor->width}, unsigned{cursor->height},
              static_cast<unsigned long long>(hash));
  XFree(cursor);
  XCloseDisplay(display);
  return 0;
}
