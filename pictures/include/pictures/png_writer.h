// PNG files written with libpng a row at a time: pictures of the four grey levels (and
// white) as indexed PNGs of 2 or 4 bits a pixel, any other as 8-bit RGB. The bytes go to
// a callback and another runs after each row; what either raises ends the write and is
// raised again once libpng has let go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/export.h"
#include "pictures/png_codec.h"

namespace pictures {

// Row y of a grey picture, one byte a pixel, each 0, 0x53, 0xA6, 0xF9 or white 0xFF:
// either a row of the picture itself or scratch (width bytes) filled with it.
using TGreyRow = std::function<const std::uint8_t*(int y, std::uint8_t* scratch)>;

// The rows of a picture of height rows that GreyPngLevel may ask for, in the order it asks.
std::vector<int> GreyPngSampleRows(int height);
// The zlib level of such a picture's PNG: the default, or 0 (stored) for noise that does
// not shrink. greyRow is asked some of GreyPngSampleRows' rows, in their order.
int GreyPngLevel(int width, int height, bool white, const TGreyRow& greyRow);

// Such a PNG handed its grey rows one at a time, at the level given: Start, Row for each
// row in turn, Finish. What write raises is raised again; false when libpng failed.
class TGreyPngWriter {
 public:
  TGreyPngWriter(int width, int height, bool white, int level, TPngWrite write);
  bool Start() { return encoder_.Start(); }
  bool Row(const std::uint8_t* grey);
  // The same row as palette places: 0 to 3 for the greys, 4 for white (a decoder makes
  // them as fast as greys, and they are packed without a compare a pixel).
  bool RowOfPlaces(const std::uint8_t* places);
  bool Finish() { return encoder_.Finish(); }

 private:
  int width_;
  int depth_;
  std::vector<std::uint8_t> row_;
  TPngEncoder encoder_;
};

// 2 bits a pixel, or 4 when white is among the pixels; deflated at GreyPngLevel. False when
// libpng failed.
bool WriteGreyPng(int width, int height, bool white, const TGreyRow& row, const TPngWrite& write,
                  const TPngRowDone& rowDone = {});

// Any grey picture, one byte a pixel (greyRow's bytes may be any grey), as an 8-bit grey
// PNG made for speed: one fixed filter, zlib's fastest level. False when libpng failed.
bool WriteGrey8Png(int width, int height, const TGreyRow& greyRow, const TPngWrite& write,
                   const TPngRowDone& rowDone = {});

// Row y of any picture as width red, green, blue byte triples.
using TRgbRow = std::function<void(int y, std::uint8_t* rgb)>;

// 8-bit RGB deflated at zlib's fastest level: written as fast as a picture is copied.
// False when libpng failed.
bool WriteRgbPng(int width, int height, const TRgbRow& row, const TPngWrite& write,
                 const TPngRowDone& rowDone = {});

// Rows of 2-bit samples, four a byte from the high bits, each row starting on a new byte
// (pz::ExportLayout's default layout), as a greyscale PNG of 2 bits a pixel, for systems
// that read such files. False when libpng failed.
bool WriteGrey2Png(std::int32_t width, std::int32_t height, const std::uint8_t* rows,
                   const TPngWrite& write);

// The same samples, rows of stride bytes, as an indexed PNG of 2 bits a pixel: sample v
// shows palette[v]. False when libpng failed.
bool WriteIndexed2Png(std::int32_t width, std::int32_t height, const std::uint8_t* rows,
                      std::size_t stride, const TPngRgb (&palette)[4], const TPngWrite& write);

// The PNG of export's --to png or png-palette: the rows MakeExport gave, as 2-bit grey
// samples or indexes into its palette. False when libpng fails.
bool WriteExportPng(const pz::TExportOutput& output, std::string& png);

}  // namespace pictures
