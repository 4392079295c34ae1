// What a screen reader learns of the window: a window named by its caption, holding the
// controls in their tab order, "Load RAW", "Save RAW", the picture, "&Copy", "&Paste",
// and the picture as an image whose name tells its size.
#pragma once

namespace ui {

// Installs the window's accessibility interfaces; once is enough, more do nothing.
void InstallAccessibility();

}  // namespace ui
