// A JPEG photograph reduced to the four greys while it is decoded: libjpeg reads its rows
// on a thread of its own and works out their luminance, the dither takes them as they
// come. The picture is never whole in memory and the two halves of the work share two
// cores. The levels are those ReadImage and pz::Reduce give for the same file.
#pragma once

#include <string>

#include "core/reduce.h"
#include "pictures/image_files.h"

namespace pictures {

// Reduces the JPEG file fileName into out (level indexes, as pz::Reduce gives) when that is all a
// reduction with options needs (pz::OnlyDithers, no solid pixels kept) and the file is an ordinary
// JPEG: whole, of 8-bit grey or colour, upright as stored (or orientation kAsStored), within the
// pixel cap and read by libjpeg without a complaint. Returns false, out empty, for anything else:
// the caller then reads the picture as any other. Raises what opening and reading the file raise
// (platform::TFileReadStream).
bool ReduceJpegFile(const std::string& fileName, Orientation orientation,
                    const pz::TReduceOptions& options, pz::TImage& out);

}  // namespace pictures
