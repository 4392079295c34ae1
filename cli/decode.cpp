#include "cli/decode.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <vector>

#include "cli/console.h"
#include "cli/qt_pictures.h"
#include "cli/streams.h"
#include "cli/table_options.h"
#include "pictures/grey_files.h"
#include "platform/errors.h"
#include "platform/save_file.h"

namespace cli {

namespace {

// The formats that keep the four greys exactly; every other one is refused, since it
// loses greys (jpg, webp) or has two levels (pbm, xbm).
const std::vector<std::string> kExactFormats = pz::ChoiceNames(pz::ChoicesOf("decode", "format"));
const std::string kExactFormatList = pz::ChoiceList(pz::ChoicesOf("decode", "format"));

}  // namespace

std::string ExactFormatOfName(const std::string& fileName) {
  std::string extension = std::filesystem::path(fileName).extension().string();
  if (extension.starts_with('.')) extension.erase(0, 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (extension == "tif") extension = "tiff";
  if (std::find(kExactFormats.begin(), kExactFormats.end(), extension) != kExactFormats.end())
    return extension;
  if (Qt().WriteFormatFor(fileName).empty())
    throw Failure("cannot tell the picture format from '" + fileName + "' (use " +
                  kExactFormatList + ")");
  throw Failure(fileName + ": " + extension + " pictures do not keep the four greys exactly; use " +
                kExactFormatList);
}

namespace {

// The format every output is written in.
std::string OutputFormat(const DecodeOptions& options) {
  const BatchOptions& batch = options.batch;
  if (!batch.outDir.empty()) return options.format.empty() ? "png" : options.format;
  if (batch.files.size() != 2) return options.format;  // wrong usage, said when planned
  const std::string& output = batch.files[1];
  if (output == kStandardStream) {
    if (options.format.empty())
      throw UsageError("decode to - needs --format (" + kExactFormatList + ")");
    return options.format;
  }
  const std::string named = ExactFormatOfName(output);
  if (!options.format.empty() && options.format != named)
    throw Failure(output + ": the name says " + named + ", --format says " + options.format);
  return named;
}

// Said of a picture written: the loader draws only the four greys, so a white pixel is
// one the file does not reach.
void WarnOfWhite(std::int64_t white, std::int64_t pixels, ConsoleHost& host) {
  if (white > 0)
    host.Notify(platform::TNotice::kWarning, "the file is incomplete: " + std::to_string(white) +
                                                 " of the picture's " + std::to_string(pixels) +
                                                 " pixels are not in it and stay white");
}

// PNG and PGM go out a row at a time as the file is decoded.
void DecodeToOwnFormat(const std::string& format, const Conversion& files, ConsoleHost& host) {
  pictures::TDecodedPicture picture;
  const bool toStandardOutput = files.output == kStandardStream;
  // Made in memory and sent as a whole: nothing goes out for a failure, and nothing is
  // left anywhere when the reader goes away.
  std::vector<std::uint8_t> bytes;
  // A file is made only once the input decodes, as a Visual RAW file is written.
  std::optional<platform::TSaveFile> saveFile;
  const auto write = [&](const void* data, std::size_t count) {
    if (toStandardOutput) {
      const auto* from = static_cast<const std::uint8_t*>(data);
      bytes.insert(bytes.end(), from, from + count);
      return;
    }
    if (!saveFile) saveFile.emplace(files.output);
    saveFile->Write(data, count);
  };
  const std::string failure =
      toStandardOutput ? "Cannot write the picture" : "Cannot write " + files.output;
  if (!pictures::DecodeRawToOwnFormat(files.input, format, host, failure, write, picture))
    throw platform::Abort();  // said why
  if (!picture.raster) throw Failure(NoPixelsMessage(picture.width, picture.height));
  if (toStandardOutput)
    WriteToStandardOutput(bytes.data(), bytes.size());
  else
    saveFile->Commit();
  WarnOfWhite(picture.white, std::int64_t{picture.width} * picture.height, host);
}

void DecodeOne(const std::string& format, const Conversion& files, ConsoleHost& host) {
  std::error_code unknown;
  const auto size = std::filesystem::file_size(files.input, unknown);
  host.ExpectSteps(unknown ? 0 : static_cast<std::int64_t>(size));  // about a step per RLE byte
  if (format == "png" || format == "pgm") return DecodeToOwnFormat(format, files, host);
  // Other formats by Qt, from the whole picture in one byte a pixel: the four greys and
  // white need no more.
  pz::TImage raw;
  if (!pictures::LoadRawGrey(files.input, host, raw)) throw platform::Abort();  // said why
  if (raw.Null()) throw Failure(NoPixelsMessage(raw.view.width, raw.view.height));
  const pz::TPixelView& grey = raw.view;
  if (files.output == kStandardStream) {
    const std::vector<std::uint8_t> bytes = Qt().Encode(raw, format);
    WriteToStandardOutput(bytes.data(), bytes.size());
  } else {
    Qt().WriteFile(raw, files.output);
  }
  std::int64_t white = 0;
  for (std::int32_t y = 0; y < grey.height; ++y)
    white += std::count(grey.Row(y), grey.Row(y) + grey.width, 0xFF);
  WarnOfWhite(white, std::int64_t{grey.width} * grey.height, host);
}

}  // namespace

CLI::App* AddDecodeCommand(CLI::App& app, DecodeOptions& options) {
  CLI::App* command = app.add_subcommand("decode", "Decode Visual RAW files into picture files.");
  AddBatchOptions(*command, options.batch, "no warnings, no progress bar or summary");
  AddTableOption(*command, "decode", "format", options.format);
  command->footer(
      "FILES are INPUT.raw OUTPUT, or inputs with -o DIR; - stands for standard input or\n"
      "output. OUTPUT's extension names the picture format. Only formats that keep the\n"
      "four greys exactly are written: " +
      pz::ChoiceList(pz::ChoicesOf("decode", "format"), " and ") +
      ".\n"
      "\n"
      "Example:\n"
      "  pallarizer-cli decode logo.raw logo.png\n"
      "  pallarizer-cli decode - - --format png < logo.raw | display");
  return command;
}

int RunDecode(const DecodeOptions& options) {
  const std::string format = OutputFormat(options);
  BatchOptions batch = options.batch;
  batch.inputs = TInput::kVisualRaw;
  return RunConversions(
      batch, "decode",
      [&](const std::string& input) {
        return std::filesystem::path(input).stem().string() + "." + format;
      },
      [&](const Conversion& files, ConsoleHost& host) { DecodeOne(format, files, host); });
}

}  // namespace cli
