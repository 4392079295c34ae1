// Visual RAW files by name: thin wrappers over the library that read and write files,
// show boxes through a THost and raise the errors of their kind.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/census.h"
#include "core/decode.h"
#include "core/encode.h"
#include "core/inspect.h"
#include "platform/bitmap.h"
#include "platform/host.h"
#include "platform/save_file.h"

namespace platform {

using pz::rlPacked;
using pz::rlRLE;
using pz::TColorList;
using pz::TRawLayout;

// Decodes the file into sink. Returns false after showing the refusal box through host;
// the sink then holds a raster that is no picture. The file is held exclusively while the
// load runs, and closed before errors pass out. During RLE decoding the host processes
// messages for every run byte.
bool LoadRaw(const std::string& fileName, pz::TPixelSink& sink, THost& host);

// Decodes the file into a new bitmap, or returns null after showing the refusal box.
std::unique_ptr<TBitmap> LoadRaw(const std::string& fileName, THost& host);

// The census of a bitmap; the host processes messages for every pixel.
pz::TCensus CollectColors(const TBitmap& bitmap, THost& host);
// The same of pixels in someone else's memory (a picture file's own image).
pz::TCensus CollectColors(const pz::TPixelView& view, THost& host);

// Shows the box for count colours (error for more than four, warning for fewer) and
// returns whether the save may go on.
bool CheckColorCount(std::size_t count, THost& host);

// Save RAW's palette of a census (pz::BuildPalette); ListIndexError(1) for an empty census.
void BuildPalette(TColorList& census);

// Writes the bitmap in the given layout with a palette of four entries; the file replaces
// fileName only once it is complete: on any failure the old file stays as it was.
// Raises CreateError when the file cannot be made, WriteError when a write fails,
// ListIndexError(4) for a colour the palette lacks and the kMemoryStream error when the RLE
// buffers cannot grow.
void SaveRaw(const std::string& fileName, const TBitmap& bitmap, const TColorList& palette,
             TRawLayout layout);
void SaveRaw(const std::string& fileName, const pz::TPixelView& view, const TColorList& palette,
             TRawLayout layout);

// Writes a picture of the four greys with the levels palette (grey i at index i); raises
// platform::Error with the library's text for another colour, before anything is
// written.
void SaveLevels(const std::string& fileName, const pz::TPixelView& view, TRawLayout layout);

// The library's bytes into a TSaveFile; a failed write is kept to be raised again.
class TSaveFileSink : public pz::TByteSink {
 public:
  explicit TSaveFileSink(TSaveFile& file) : file_(file) {}
  pz::TStatus Write(const std::uint8_t* data, std::size_t size) override;
  bool CanRewrite() const override { return true; }
  pz::TStatus Rewrite(std::size_t offset, const std::uint8_t* data, std::size_t size) override;
  // Raises what the file raised, else the library's failure; nothing for success.
  void ThrowIfFailed(const pz::TStatus& status) const;

 private:
  // Runs write; what it raises is kept for ThrowIfFailed.
  pz::TStatus Catching(const std::function<void()>& write);

  TSaveFile& file_;
  std::exception_ptr error_;
};

// The judgement of info, of a whole file read into memory. Raises what opening and reading
// raise, kTooShort, and kOutOfResources when memory cannot be had.
pz::TRawJudgement JudgeRaw(const std::string& fileName);

}  // namespace platform
