// The picture files read here without Qt, because Qt's libraries cost a small conversion
// more time than the conversion itself: PNG (through libpng) and binary PGM and PPM.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pictures/picture.h"

namespace pictures {

// Reads bytes, the whole of a file, into out, as Qt's readers would read it for use:
// the same pixels in the same layout. Returns false, out untouched, for a file in any
// other format and for any file in doubt (a complaint from libpng, a kind of PNG this
// does not read, a cut or malformed file, a picture without pixels or over the cap):
// Qt's readers then read it and say what is wrong with it. Raises EOutOfResources when
// the memory for the pixels cannot be had.
bool ReadOwnFormat(const std::uint8_t* bytes, std::size_t size, TUse use, TPicture& out);

// True when a file's first bytes (head; 8 of them tell) begin a file of a format
// ReadOwnFormat reads: a PNG signature, or P5 or P6 and white space. A reader may peek with
// it before it reads a whole file.
bool MayBeOwnFormat(const std::uint8_t* head, std::size_t size);

}  // namespace pictures
