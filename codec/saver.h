// Encoding a bitmap into a Visual RAW file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/census.h"
#include "codec/visual_raw.h"
#include "platform/bitmap.h"

namespace codec {

// Appends the run byte count * 4 + (colorIndex & 3).
void WriteRun(std::vector<std::uint8_t>& runs, int count, int colorIndex);

// Writes width x height pixels of bitmap in the given layout, each pixel's colour index
// being its position in palette. The file replaces fileName only once it is complete: on
// any failure the old file stays as it was. Raises EFCreateError when the file cannot be
// made, EWriteError when a write fails, EListError(4) for a colour the palette lacks and
// EMemoryStreamError when the RLE buffers cannot grow.
void SaveRaw(const std::string& fileName, const platform::TBitmap& bitmap, std::int32_t width,
             std::int32_t height, const TColorList& palette, TRawLayout layout);

// The index the packed layout gives the filler half of its last byte (odd pixel counts):
// the palette's first spare (clInvalid) entry, else 0.
int PackedFillerIndex(const TColorList& palette);

// SaveRaw with the packed filler index chosen by the caller, for palettes that are not
// the census's but must give the bytes Save RAW gives a census palette (packedFiller is
// then PackedFillerIndex of that census palette). Ignored for RLE.
void SaveRaw(const std::string& fileName, const platform::TBitmap& bitmap, std::int32_t width,
             std::int32_t height, const TColorList& palette, TRawLayout layout, int packedFiller);

}  // namespace codec
