// The orientation of a photograph, from the EXIF data of its JPEG file, read as Qt's JPEG
// reader reads it: a picture decoded without Qt is then turned exactly as Qt turns it.
#pragma once

#include <cstdint>
#include <span>

namespace pz {

// The orientation, 1 to 8 as EXIF numbers them (1: as stored), that the payload of a
// JPEG's APP1 segment (the bytes after its length, "Exif\0\0" first) gives; 1 when it
// gives none. Qt's reader looks at the first APP1 segment alone and reads its TIFF data
// so: forward only (an IFD that starts before the end of the one read before, a loop
// above all, ends the chain), ten IFDs at most; the first orientation entry decides, and
// only one SHORT of 1 to 8 turns the picture; data cut short or an offset past the end
// gives none, but an entry read whole before the end still counts.
int ExifOrientation(std::span<const std::uint8_t> app1);

}  // namespace pz
