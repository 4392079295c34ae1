/*
 * Connects the core's Visual RAW routines to files, bitmaps and a host that shows progress and
 * notices. Loading reads the whole file, decodes it into a sink and turns the resulting status
 * into a notice or an exception. Saving runs the other way: the core writes through TSaveFileSink
 * into a TSaveFile, and the target is replaced only by the commit at the end. Since the core
 * reports by status and the platform by exception, the sinks translate between the two in both
 * directions.
 */
#include "platform/raw_files.h"

#include "platform/errors.h"
#include "platform/file_stream.h"

namespace platform {

namespace {

// The window's sink: a TBitmap.
class TBitmapSink : public pz::TPixelSink {
 public:
  explicit TBitmapSink(TBitmap& bitmap) : bitmap_(bitmap) {}
  pz::TStatus Begin(std::int32_t width, std::int32_t height, pz::TRasterTarget& target) override {
    try {
      bitmap_.SetSizeUninitialized(width, height);
    } catch (const Error& e) {
      // Only running out of resources becomes a status; any other error passes through the decoder
      // as an exception.
      if (e.Code() != pz::TCode::kOutOfResources) throw;
      return pz::Fail(pz::TCode::kOutOfResources);
    }
    // A bitmap without pixels has no first scan line to point at, so target is left as it came.
    if (bitmap_.HasPixels()) target = pz::ColorTarget(bitmap_.ScanLine(0), width);
    return pz::Ok();
  }

 private:
  TBitmap& bitmap_;
};

}  // namespace

bool LoadRaw(const std::string& fileName, pz::TPixelSink& sink, THost& host) {
  TFileReadStream file(fileName);
  const TFileBytes bytes = file.ReadAll();
  THostProgress progress(host);
  const pz::TStatus status = pz::DecodeRaw({bytes.data(), bytes.size()}, sink, progress.Callback());
  // Comes before the status is looked at, so an exception raised here wins over the error the
  // status would give.
  progress.Rethrow();
  if (status.code == pz::TCode::kRefused) {
    host.Notify(TNotice::kError, status.text);
    return false;
  }
  ThrowIfFailed(status);
  return true;
}

std::unique_ptr<TBitmap> LoadRaw(const std::string& fileName, THost& host) {
  auto bitmap = std::make_unique<TBitmap>();
  TBitmapSink sink(*bitmap);
  // Null means the host has already been told why; other failures leave as exceptions.
  if (!LoadRaw(fileName, sink, host)) return nullptr;
  return bitmap;
}

pz::TCensus CollectColors(const pz::TPixelView& view, THost& host) {
  pz::TCensus census;
  THostProgress progress(host);
  const pz::TStatus status = pz::CollectColors(view, census, progress.Callback());
  progress.Rethrow();
  ThrowIfFailed(status);
  // The dimensions as the picture has them, also without pixels.
  census.width = view.width;
  census.height = view.height;
  return census;
}

pz::TCensus CollectColors(const TBitmap& bitmap, THost& host) {
  pz::TCensus census = CollectColors(bitmap.View(), host);
  // The bitmap's own size replaces the one taken from its view.
  census.width = bitmap.Width();
  census.height = bitmap.Height();
  return census;
}

bool CheckColorCount(std::size_t count, THost& host) {
  switch (pz::JudgeColorCount(count)) {
    case pz::TColorCount::kTooMany:
      host.Notify(TNotice::kError, pz::TooManyColorsText(count));
      return false;
    case pz::TColorCount::kFew:
      // Once the user has seen the warning, the save goes on.
      host.Notify(TNotice::kWarning, pz::FewColorsText(count));
      return true;
    case pz::TColorCount::kFour:
      break;
  }
  return true;
}

void BuildPalette(TColorList& census) {
  const pz::TStatus status = pz::BuildPalette(census);
  if (status.code == pz::TCode::kListIndex) throw ListIndexError(1);
  ThrowIfFailed(status);
}

pz::TStatus TSaveFileSink::Catching(const std::function<void()>& write) {
  try {
    write();
    return pz::Ok();
  } catch (...) {
    // Kept so that ThrowIfFailed can raise the original error, with its file name and system
    // reason, once the core has returned the bare kWriteError.
    error_ = std::current_exception();
    return pz::Fail(pz::TCode::kWriteError);
  }
}

pz::TStatus TSaveFileSink::Write(const std::uint8_t* data, std::size_t size) {
  return Catching([&] { file_.Write(data, size); });
}

// The file flushes its buffer first and writes at the offset without moving the append position,
// so later Write calls still go to the end.
pz::TStatus TSaveFileSink::Rewrite(std::size_t offset, const std::uint8_t* data, std::size_t size) {
  return Catching([&] { file_.Rewrite(offset, data, size); });
}

void TSaveFileSink::ThrowIfFailed(const pz::TStatus& status) const {
  if (error_) std::rethrow_exception(error_);
  if (status.code == pz::TCode::kListIndex) throw ListIndexError(4);
  platform::ThrowIfFailed(status);
}

void SaveRaw(const std::string& fileName, const pz::TPixelView& view, const TColorList& palette,
             TRawLayout layout) {
  TSaveFile file(fileName);
  TSaveFileSink sink(file);
  // A throw here skips the commit, and the file's destructor then discards the temporary, leaving
  // an existing target as it was.
  sink.ThrowIfFailed(pz::SaveRaw(view, palette, layout, sink));
  file.Commit();
}

void SaveRaw(const std::string& fileName, const TBitmap& bitmap, const TColorList& palette,
             TRawLayout layout) {
  SaveRaw(fileName, bitmap.View(), palette, layout);
}

void SaveLevels(const std::string& fileName, const pz::TPixelView& view, TRawLayout layout) {
  // Checked before the file is made, so that nothing is written for a wrong picture.
  TColorList palette;
  int filler = 0;
  ThrowIfFailed(pz::LevelsPalette(view, palette, filler));
  TSaveFile file(fileName);
  TSaveFileSink sink(file);
  sink.ThrowIfFailed(pz::SaveRaw(view, palette, layout, sink, filler));
  file.Commit();
}

pz::TRawJudgement JudgeRaw(const std::string& fileName) {
  const TFileBytes bytes = ReadWholeFile(fileName);
  pz::TRawJudgement judgement;
  // The core gets just a pointer and a size, so bytes must outlive this call.
  ThrowIfFailed(pz::JudgeRaw({bytes.data(), bytes.size()}, judgement));
  return judgement;
}

}  // namespace platform
