#include "cli/decode.h"

#include "cli/console.h"
#include "codec/loader.h"
#include "pictures/image_files.h"

namespace cli {

CLI::App* AddDecodeCommand(CLI::App& app, DecodeOptions& options) {
  CLI::App* command = app.add_subcommand("decode", "Decode a Visual RAW file into a picture file.");
  command->add_option("FILES", options.files, "INPUT.raw OUTPUT");
  command->footer(
      "OUTPUT's extension names the picture format (png, bmp, ppm, pgm, ...).\n"
      "\n"
      "Example:\n"
      "  pallarizer-cli decode logo.raw logo.png");
  return command;
}

int RunDecode(const DecodeOptions& options) {
  if (options.files.size() != 2) throw UsageError("decode takes INPUT and OUTPUT");
  const std::string& output = options.files[1];
  if (pictures::WriteFormatFor(output).isEmpty()) {
    Report("cannot tell the picture format from '" + output + "' (use .png, .bmp, .ppm, ...)");
    return kFailed;
  }
  ConsoleHost host(false);
  const auto bitmap = codec::LoadRaw(options.files[0], host);
  if (!bitmap) return kFailed;  // refused; the host has said why
  if (!bitmap->HasPixels()) {
    Report(NoPixelsMessage(bitmap->Width(), bitmap->Height()));
    return kFailed;
  }
  pictures::WriteImageFile(pictures::ToQImage(*bitmap), output);
  return kOk;
}

}  // namespace cli
