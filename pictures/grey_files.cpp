/*
 * Turns decoded raw files into grey rows and writes grey pictures as PNG or PGM through a caller's
 * write function. A raw file going straight to PNG or PGM is decoded twice from the same bytes:
 * first to learn its size, its white and some sample rows, then to pass each row to the output, so
 * the whole raster is never held. Pictures already in memory take the other path, where their
 * pixels decide which PNG encoder gets them.
 */
#include "pictures/grey_files.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "core/decode.h"
#include "core/format.h"
#include "pictures/picture.h"
#include "pictures/png_writer.h"
#include "platform/errors.h"
#include "platform/file_stream.h"
#include "platform/host.h"
#include "platform/raw_files.h"
#include "platform/save_file.h"

namespace pictures {

namespace {

// The pictures written here: grey ones, as PNG or PGM.
bool IsOwnFormat(const pz::TPixelView& grey, const std::string& format) {
  // The names are compared exactly, so "PNG" in capitals is not taken.
  return grey.format == pz::TPixelFormat::kGrey8 && (format == "png" || format == "pgm");
}

// A decode's rows into one line, each handed to done as it is complete: its pixels when
// wants asked for them (null otherwise) and how many of them the file reaches. begin gets
// the header's dimensions.
class TLineSink : public pz::TPixelSink {
 public:
  using TBegin = std::function<void(std::int32_t width, std::int32_t height)>;
  using TWants = std::function<bool(std::int32_t y)>;
  using TDone = std::function<void(std::int32_t y, const std::uint8_t* line, std::int32_t drawn)>;
  TLineSink(TBegin begin, TWants wants, TDone done, bool places = false)
      : begin_(std::move(begin)),
        wants_(std::move(wants)),
        done_(std::move(done)),
        places_(places) {}

  pz::TStatus Begin(std::int32_t width, std::int32_t height, pz::TRasterTarget& target) override {
    begin_(width, height);
    // A picture without a raster gets no line and leaves target as it was, but begin_ has already
    // passed on its dimensions.
    if (!pz::HasRaster(width, height)) return pz::Ok();
    try {
      line_.resize(static_cast<std::size_t>(width));
    } catch (const std::bad_alloc&) {
      return pz::Fail(pz::TCode::kOutOfResources);
    }
    // The line has room for one row only, so the step of 0 between rows makes each row overwrite
    // the one before. Whoever needs a row later must copy it in done_.
    target = pz::GreyTarget(line_.data(), 0);
    // Palette places of a 2- or 4-bit PNG: the greys, then white.
    if (places_)
      for (std::uint32_t i = 0; i < 5; ++i) target.values[i] = i;
    return pz::Ok();
  }
  bool Draws(std::int32_t y) override { return wants_(y); }
  void RowDone(std::int32_t y, std::int32_t drawn) override {
    // wants_ is asked a second time here, after Draws, so its answer for a row must not change
    // until done_ has run. The scan keeps to this because its sampled count grows only in done_.
    done_(y, wants_(y) ? line_.data() : nullptr, drawn);
  }

 private:
  TBegin begin_;
  TWants wants_;
  TDone done_;
  bool places_;
  std::vector<std::uint8_t> line_;
};

// Decodes bytes into sink as platform::LoadRaw does; false when the file is refused.
bool DecodeInto(const platform::TFileBytes& bytes, pz::TPixelSink& sink, platform::THost& host,
                bool progress) {
  platform::THostProgress steps(host);
  const pz::TStatus status = pz::DecodeRaw({bytes.data(), bytes.size()}, sink,
                                           progress ? steps.Callback() : pz::TProgress{});
  // Comes before the status is looked at, so that an exception kept from the host's callback is
  // not hidden behind the status of the stopped decode.
  steps.Rethrow();
  if (status.code == pz::TCode::kRefused) {
    host.Notify(platform::TNotice::kError, status.text);
    return false;
  }
  platform::ThrowIfFailed(status);
  return true;
}

}  // namespace

// Returns false when the file is refused. True does not mean that something was written: without a
// raster, picture.raster is false and write was never called, so callers must look at it.
bool DecodeRawToOwnFormat(const std::string& fileName, const std::string& format,
                          platform::THost& host, const std::string& failure, const TWrite& write,
                          TDecodedPicture& picture) {
  platform::TFileReadStream file(fileName);
  const platform::TFileBytes bytes = file.ReadAll();
  const bool png = format == "png";
  // The walk without drawing: the file's verdict, its white pixels and a PNG's sample rows
  // (as many grey bytes as the level's sample can take at two bits a pixel).
  constexpr std::size_t kSampleGreys = 1024 * 1024;
  std::vector<int> sampleRows;
  std::map<std::int32_t, std::vector<std::uint8_t>> samples;
  std::size_t sampled = 0;
  picture = {};
  TLineSink scan(
      [&](std::int32_t width, std::int32_t height) {
        picture.width = width;
        picture.height = height;
        sampleRows = GreyPngSampleRows(height);
      },
      [&](std::int32_t y) {
        // The cap is tested before a row is added, so the last row may go past it. With a width of
        // 1000, 1048 rows make 1,048,000, still below 1,048,576, so one more row is kept. The
        // binary search needs sampleRows in ascending order.
        return png && sampled < kSampleGreys &&
               std::binary_search(sampleRows.begin(), sampleRows.end(), y);
      },
      [&](std::int32_t y, const std::uint8_t* line, std::int32_t drawn) {
        // Pixels the file does not reach count as white: a row 100 wide with 60 drawn adds 40.
        // This stands before the null test because rows that are not sampled must count too.
        picture.white += picture.width - drawn;
        if (line == nullptr) return;
        samples[y].assign(line, line + picture.width);
        sampled += static_cast<std::size_t>(picture.width);
      });
  if (!DecodeInto(bytes, scan, host, false)) return false;
  picture.raster = pz::HasRaster(picture.width, picture.height);
  if (!picture.raster) return true;

  const std::int32_t width = picture.width;
  const std::int32_t height = picture.height;
  std::unique_ptr<TGreyPngWriter> writer;
  if (png) {
    // The writer is told about white when it is made, before any row, which is why the scan has to
    // come first.
    const bool white = picture.white > 0;
    // samples.at throws for a row the scan did not keep, so the level may ask only for rows that
    // were sampled.
    const int level = GreyPngLevel(width, height, white, [&](int y, std::uint8_t*) {
      return static_cast<const std::uint8_t*>(samples.at(y).data());
    });
    samples.clear();
    writer = std::make_unique<TGreyPngWriter>(
        width, height, white, level,
        [&](const std::uint8_t* data, std::size_t count) { write(data, count); });
    if (!writer->Start()) throw platform::Error(failure + ": the PNG encoder failed");
  } else {
    const std::string header =
        "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    write(header.data(), header.size());
  }
  // Every row is wanted, so line is never null here. For PNG it holds places 0 to 4 for
  // RowOfPlaces, for PGM the grey bytes themselves.
  TLineSink rows([](std::int32_t, std::int32_t) {}, [](std::int32_t) { return true; },
                 [&](std::int32_t, const std::uint8_t* line, std::int32_t) {
                   if (!png)
                     write(line, static_cast<std::size_t>(width));
                   else if (!writer->RowOfPlaces(line))
                     throw platform::Error(failure + ": the PNG encoder failed");
                 },
                 png);
  if (!DecodeInto(bytes, rows, host, true)) return false;  // decoded once already
  if (png && !writer->Finish()) throw platform::Error(failure + ": the PNG encoder failed");
  return true;
}

bool LoadRawGrey(const std::string& fileName, platform::THost& host, pz::TImage& out) {
  pz::TGreyImageSink sink(out, false, kQtRowAlignment);
  if (platform::LoadRaw(fileName, sink, host)) return true;
  // Drops whatever was decoded before the refusal, so the caller is not left with part of a
  // picture.
  out = {};
  return false;
}

pz::TImage DecodedScreen(const std::string& rawFile, platform::THost& host) {
  pz::TImage screen;
  // A file that decodes but has no raster ends here as well, so the screen returned is never null.
  if (!LoadRawGrey(rawFile, host, screen) || screen.Null())
    throw platform::Error("Cannot preview " + rawFile + ": it does not decode to a picture");
  return screen;
}

bool IsRawGrey(const pz::TPixelView& grey) {
  if (grey.format != pz::TPixelFormat::kGrey8) return false;
  for (std::int32_t y = 0; y < grey.height; ++y) {
    const std::uint8_t* line = grey.Row(y);
    std::uint32_t known = 1;
    // The results are and-ed without a branch a pixel, and tested once a row to stop early.
    for (std::int32_t x = 0; x < grey.width; ++x) known &= pz::IsGreyOrWhite(line[x]);
    if (!known) return false;
  }
  return true;
}

// Expects only the grey levels and white, as IsRawGrey checks; it does not check again.
bool WriteRawGreyPng(const pz::TPixelView& grey, const TWrite& write) {
  bool white = false;
  const auto width = static_cast<std::size_t>(grey.width);
  // Only width bytes of a row are searched, so padding after them cannot pass for white.
  for (std::int32_t y = 0; y < grey.height && !white; ++y)
    white = std::memchr(grey.Row(y), pz::kWhiteByte, width) != nullptr;
  return WriteGreyPng(
      grey.width, grey.height, white, [&](int y, std::uint8_t*) { return grey.Row(y); },
      [&](const std::uint8_t* data, std::size_t size) { write(data, size); });
}

bool WriteOwnFormat(const pz::TPixelView& grey, const std::string& format,
                    const std::string& failure, const TWrite& write) {
  if (!IsOwnFormat(grey, format)) return false;
  bool written = true;
  // A single pixel of another grey sends the whole picture to the 8-bit encoder below.
  if (format == "png" && IsRawGrey(grey)) {
    written = WriteRawGreyPng(grey, write);
  } else if (format == "png") {
    written = WriteGrey8Png(
        grey.width, grey.height, [&](int y, std::uint8_t*) { return grey.Row(y); },
        [&](const std::uint8_t* data, std::size_t size) { write(data, size); });
  } else {  // pgm
    const std::string header =
        "P5\n" + std::to_string(grey.width) + " " + std::to_string(grey.height) + "\n255\n";
    write(header.data(), header.size());
    const auto width = static_cast<std::size_t>(grey.width);
    // Rows without padding go out in one write. Otherwise, as with 30 pixels in a stride of 32,
    // each row is written alone to keep the 2 padding bytes out of the file.
    if (static_cast<std::size_t>(grey.stride) == width)
      write(grey.pixels, width * static_cast<std::size_t>(grey.height));
    else
      for (std::int32_t y = 0; y < grey.height; ++y) write(grey.Row(y), width);
  }
  if (!written) throw platform::Error(failure + ": the PNG encoder failed");
  return true;
}

bool WriteOwnFormatFile(const pz::TPixelView& grey, const std::string& format,
                        const std::string& fileName) {
  // Tested before the save file is made, so a picture of another format returns false without
  // touching fileName. It also means the result of WriteOwnFormat below needs no check.
  if (!IsOwnFormat(grey, format)) return false;
  platform::TSaveFile saveFile(fileName);
  WriteOwnFormat(grey, format, "Cannot write " + fileName,
                 [&](const void* data, std::size_t size) { saveFile.Write(data, size); });
  // Reached only when every write succeeded, since failures leave by exception.
  saveFile.Commit();
  return true;
}

}  // namespace pictures
