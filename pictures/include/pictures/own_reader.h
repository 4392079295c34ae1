// The picture files read here without Qt, because Qt's libraries cost a small conversion
// more time than the conversion itself: PNG (through libpng) and binary PGM and PPM.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/census.h"
#include "pictures/picture.h"

namespace pictures {

// Reads bytes, the whole of a file, into out, as Qt's readers would read it for use:
// the same pixels in the same layout (rows of kQtRowAlignment bytes). Two things are read
// otherwise: a grey PNG's transparent grey (tRNS) keeps its stored value under alpha 0,
// where Qt makes it transparent black, since the census counts stored colours; and the samples of a
// PGM or PPM of a maximum above 255 are scaled by pz::ScaleSample (pz::Narrow16 for
// 65535, the rule of Qt's 16-bit PNGs), where Qt's PGM reader truncates. Returns false, out
// untouched, for a file in any other format and for any file in doubt (a complaint from libpng, a
// kind of PNG this does not read, a cut or malformed file, a picture without pixels or over the
// cap): Qt's readers then read it and say what is wrong with it. Raises kOutOfResources when the
// memory for the pixels cannot be had. moreThan8Bits, where given, is set to whether the file
// keeps more bits per channel than out.
bool ReadOwnFormat(const std::uint8_t* bytes, std::size_t size, TUse use, pz::TImage& out,
                   bool* moreThan8Bits = nullptr);

// A picture of at most four colours in a quarter of a byte a pixel: indexes.view is
// kIndex2, index k standing for colours[k], which the view's colours give it, so that it is
// counted and saved as any picture. The colours are in the order a census meets them (rows
// from the top, each from the left), alpha not counted.
struct TFewColours {
  pz::TImage indexes;
  pz::TColorList colours;
  bool transparent = false;  // some pixel's alpha is below 255
};

// Reads bytes as ReadOwnFormat does for TUse::kColours, but into out's indexes, counting the
// colours as the rows come; a picture ReadOwnFormat holds in one or four bytes a pixel then
// takes a quarter of a byte. Returns false, out untouched, where ReadOwnFormat would, and
// for a picture of more than four colours and an interlaced PNG (whose rows come in
// passes); ReadOwnFormat reads those.
bool ReadFewColours(const std::uint8_t* bytes, std::size_t size, TFewColours& out);

// True when a file's first bytes (head; 8 of them tell) begin a file of a format
// ReadOwnFormat reads: a PNG, or a binary PGM or PPM (FileKindOf). A reader may peek with
// it before it reads a whole file.
bool MayBeOwnFormat(const std::uint8_t* head, std::size_t size);

}  // namespace pictures
