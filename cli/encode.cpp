#include "cli/encode.h"

#include "cli/console.h"
#include "codec/census.h"
#include "codec/saver.h"
#include "pictures/image_files.h"

namespace cli {

CLI::App* AddEncodeCommand(CLI::App& app, EncodeOptions& options) {
  CLI::App* command = app.add_subcommand(
      "encode", "Encode a picture of at most four colours as a Visual RAW file.");
  command->add_option("FILES", options.files, "INPUT OUTPUT.raw");
  command
      ->add_option_function<std::string>(
          "-l,--layout",
          [&options](const std::string& name) {
            options.layout = name == "packed" ? codec::rlPacked : codec::rlRLE;
          },
          "rle (the default) or packed")
      ->check(CLI::IsMember({"rle", "packed"}))
      ->type_name("LAYOUT");
  command->add_flag("-q,--quiet", options.quiet,
                    "no warning for a picture of fewer than four colours");
  command->footer(
      "The colours are given the four grey levels from dark to bright; a picture of more\n"
      "than four colours is refused.\n"
      "\n"
      "Example:\n"
      "  pallarizer-cli encode logo.png logo.raw --layout packed");
  return command;
}

int RunEncode(const EncodeOptions& options) {
  if (options.files.size() != 2) throw UsageError("encode takes INPUT and OUTPUT");
  ConsoleHost host(options.quiet);
  const platform::TBitmap bitmap = pictures::FromQImage(pictures::ReadImageFile(options.files[0]));
  if (!bitmap.HasPixels()) {
    Report(NoPixelsMessage(bitmap.Width(), bitmap.Height()));
    return kFailed;
  }
  codec::TCensus census = codec::CollectColors(bitmap, host);
  if (!codec::CheckColorCount(census.colors.size(), host)) return kFailed;
  codec::BuildPalette(census.colors);
  codec::SaveRaw(options.files[1], bitmap, census.width, census.height, census.colors,
                 options.layout);
  return kOk;
}

}  // namespace cli
