#include "cli/encode.h"

#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "cli/console.h"
#include "cli/streams.h"
#include "codec/census.h"
#include "codec/saver.h"
#include "pictures/image_files.h"
#include "platform/errors.h"

namespace cli {

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The formats Qt reads here, for the help text.
std::string ReadableFormats() {
  std::string list;
  for (const QByteArray& format : QImageReader::supportedImageFormats())
    list += (list.empty() ? "" : " ") + format.toStdString();
  return list;
}

// An extension that names a picture format: a Visual RAW file under that name would be
// taken for a picture by everything that opens it.
bool IsPictureExtension(const std::string& extension) {
  std::set<std::string> pictures{"png",  "jpg", "jpeg", "gif", "bmp",  "webp", "tif",
                                 "tiff", "ppm", "pgm",  "pbm", "pnm",  "xbm",  "xpm",
                                 "svg",  "ico", "cur",  "tga", "heic", "avif"};
  for (const auto& list :
       {QImageReader::supportedImageFormats(), QImageWriter::supportedImageFormats()})
    for (const QByteArray& format : list) pictures.insert(Lower(format.toStdString()));
  return extension != "raw" && pictures.contains(Lower(extension));
}

std::string WithoutDot(const std::string& extension) {
  return extension.starts_with('.') ? extension.substr(1) : extension;
}

void CheckOutputNames(const EncodeOptions& options) {
  if (options.force) return;
  if (!options.batch.outDir.empty()) {
    const std::string extension = WithoutDot(options.extension);
    if (IsPictureExtension(extension))
      throw Failure("--ext " + extension +
                    ": the outputs would hold Visual RAW bytes; name them "
                    ".raw or use --force");
  } else if (options.batch.files.size() == 2 && options.batch.files[1] != kStandardStream) {
    const std::string& output = options.batch.files[1];
    if (IsPictureExtension(WithoutDot(std::filesystem::path(output).extension().string())))
      throw Failure(output + " would hold Visual RAW bytes; name it .raw or use --force");
  }
}

void EncodeOne(const EncodeOptions& options, const Conversion& files, platform::THost& host) {
  const QImage image = pictures::ReadImageFile(files.input);
  if (pictures::HasMoreThan8BitsPerChannel(image))
    host.MessageDlg(files.input +
                        " has more than 8 bits per channel; its colours are counted by their "
                        "8-bit values",
                    platform::TMsgDlgType::mtWarning, {platform::TMsgDlgBtn::mbOK});
  const platform::TBitmap bitmap = pictures::FromQImage(image);
  if (!bitmap.HasPixels()) throw Failure(NoPixelsMessage(bitmap.Width(), bitmap.Height()));
  codec::TCensus census = codec::CollectColors(bitmap, host);
  if (!codec::CheckColorCount(census.colors.size(), host)) throw platform::EAbort();
  codec::BuildPalette(census.colors);
  WriteOutput(files.output, "picture.raw", [&](const std::string& file) {
    codec::SaveRaw(file, bitmap, census.width, census.height, census.colors, options.layout);
  });
}

}  // namespace

CLI::App* AddEncodeCommand(CLI::App& app, EncodeOptions& options) {
  CLI::App* command =
      app.add_subcommand("encode", "Encode pictures of at most four colours as Visual RAW files.");
  AddBatchOptions(*command, options.batch,
                  "no warning for fewer than four colours, no progress bar or summary");
  command
      ->add_option_function<std::string>(
          "-l,--layout",
          [&options](const std::string& name) {
            options.layout = name == "packed" ? codec::rlPacked : codec::rlRLE;
          },
          "rle (the default) or packed")
      ->check(CLI::IsMember({"rle", "packed"}))
      ->type_name("LAYOUT");
  command->add_option("--ext", options.extension, "extension of the outputs with -o (RAW)");
  command->add_flag("-f,--force", options.force,
                    "allow an output named like a picture (out.png) to hold Visual RAW bytes");
  command->footer([] {
    return "FILES are INPUT OUTPUT.raw, or inputs with -o DIR; - stands for standard\n"
           "input or output. The colours of a picture are given the four grey levels from\n"
           "dark to bright; a picture of more than four colours is refused. Colours are\n"
           "counted by their 8-bit values, also in pictures of more bits per channel.\n"
           "Pictures are "
           "read in these formats: " +
           ReadableFormats() +
           ".\n"
           "\n"
           "Example:\n"
           "  pallarizer-cli encode logo.png logo.raw --layout packed\n"
           "  pallarizer-cli encode art/*.png -o out/";
  });
  return command;
}

int RunEncode(const EncodeOptions& options) {
  CheckOutputNames(options);
  return RunConversions(
      options.batch, "encode",
      [&](const std::string& input) {
        return std::filesystem::path(input).stem().string() + "." + WithoutDot(options.extension);
      },
      [&](const Conversion& files, platform::THost& host) { EncodeOne(options, files, host); });
}

}  // namespace cli
