#include "cli/decode.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "cli/console.h"
#include "cli/streams.h"
#include "pictures/image_files.h"
#include "pictures/raw_image.h"
#include "platform/errors.h"

namespace cli {

namespace {

// The formats that keep the four greys exactly; every other one is refused, since it
// loses greys (jpg, webp) or has two levels (pbm, xbm).
const std::vector<std::string> kExactFormats{"png", "bmp", "ppm", "pgm", "tiff"};
constexpr char kExactFormatList[] = "png, bmp, ppm, pgm or tiff";

}  // namespace

std::string ExactFormatOfName(const std::string& fileName) {
  std::string extension = std::filesystem::path(fileName).extension().string();
  if (extension.starts_with('.')) extension.erase(0, 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (extension == "tif") extension = "tiff";
  if (std::find(kExactFormats.begin(), kExactFormats.end(), extension) != kExactFormats.end())
    return extension;
  if (pictures::WriteFormatFor(fileName).isEmpty())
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
      throw UsageError("decode to - needs --format (" + std::string(kExactFormatList) + ")");
    return options.format;
  }
  const std::string named = ExactFormatOfName(output);
  if (!options.format.empty() && options.format != named)
    throw Failure(output + ": the name says " + named + ", --format says " + options.format);
  return named;
}

void DecodeOne(const std::string& format, const Conversion& files, ConsoleHost& host) {
  std::error_code unknown;
  const auto size = std::filesystem::file_size(files.input, unknown);
  host.ExpectSteps(unknown ? 0 : static_cast<std::int64_t>(size));  // about a step per RLE byte
  // One byte a pixel: the four greys and white need no more.
  const pictures::TRawImage raw = pictures::LoadRawImage(files.input, host);
  if (raw.refused) throw platform::EAbort();  // the host has said why
  if (raw.image.isNull()) throw Failure(NoPixelsMessage(raw.width, raw.height));
  const QImage& image = raw.image;
  if (files.output == kStandardStream) {
    // Made in memory and sent as a whole: nothing goes out for a failure, and nothing is
    // left anywhere when the reader goes away.
    const QByteArray bytes = pictures::EncodeImage(image, QString::fromStdString(format));
    WriteToStandardOutput(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  } else {
    pictures::WriteImageFile(image, files.output);
  }
  // Said of a picture written: the loader draws only the four greys, so a white pixel is
  // one the file does not reach.
  std::int64_t white = 0;
  for (int y = 0; y < image.height(); ++y)
    white += std::count(image.constScanLine(y), image.constScanLine(y) + image.width(), 0xFF);
  if (white > 0)
    host.MessageDlg("the file is incomplete: " + std::to_string(white) + " of the picture's " +
                        std::to_string(std::int64_t{image.width()} * image.height()) +
                        " pixels are not in it and stay white",
                    platform::TMsgDlgType::mtWarning, {platform::TMsgDlgBtn::mbOK});
}

}  // namespace

CLI::App* AddDecodeCommand(CLI::App& app, DecodeOptions& options) {
  CLI::App* command = app.add_subcommand("decode", "Decode Visual RAW files into picture files.");
  AddBatchOptions(*command, options.batch, "no warnings, no progress bar or summary");
  command->add_option("--format", options.format, "the picture format (png with -o)")
      ->check(CLI::IsMember(kExactFormats))
      ->type_name("FORMAT");
  command->footer(
      "FILES are INPUT.raw OUTPUT, or inputs with -o DIR; - stands for standard input or\n"
      "output. OUTPUT's extension names the picture format. Only formats that keep the\n"
      "four greys exactly are written: png, bmp, ppm, pgm and tiff.\n"
      "\n"
      "Example:\n"
      "  pallarizer-cli decode logo.raw logo.png\n"
      "  pallarizer-cli decode - - --format png < logo.raw | display");
  return command;
}

int RunDecode(const DecodeOptions& options) {
  const std::string format = OutputFormat(options);
  return RunConversions(
      options.batch, "decode",
      [&](const std::string& input) {
        return std::filesystem::path(input).stem().string() + "." + format;
      },
      [&](const Conversion& files, ConsoleHost& host) { DecodeOne(format, files, host); });
}

}  // namespace cli
