// The window's pictures on the clipboard. Copy offers one format that any program reads
// and that is cheap to make, a PNG file; Paste decodes a PNG straight into the bitmap.
// Both work a row at a time and let the host process waiting events in between, so that
// the window stays responsive with the largest pictures.
#pragma once

#include <QByteArray>
#include <optional>

#include "platform/bitmap.h"
#include "platform/host.h"

namespace pictures {

// The one format Copy offers.
inline constexpr char kClipboardFormat[] = "image/png";

// The picture as a PNG file: a picture of the four grey levels (and white) as the
// indexed PNG that decode writes, any other as 8-bit RGB. Raises what host raises, and
// kOutOfMemory when the file does not fit in memory.
QByteArray EncodePng(const platform::TBitmap& bitmap, platform::THost& host);

// The picture of a PNG file, each pixel by its stored red, green and blue (reduced to 8
// bits each); alpha is ignored. Nothing when the bytes are not a PNG that libpng reads.
// Raises kOutOfResources for a picture over the bitmap cap (before its memory is taken),
// and what host raises.
std::optional<platform::TBitmap> DecodePng(const QByteArray& png, platform::THost& host);

// Copy: empties the clipboard, then puts the picture on it as a PNG; a picture without
// pixels leaves it emptied.
void CopyToClipboard(const platform::TBitmap& bitmap, platform::THost& host);

// Paste: the clipboard's PNG, else any other picture Qt reads from it; nothing when it
// holds no picture, or a PNG that cannot be read. Raises as DecodePng and ClipboardImage.
std::optional<platform::TBitmap> PasteFromClipboard(platform::THost& host);

}  // namespace pictures
