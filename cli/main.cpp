// pallarizer-cli: Visual RAW conversions for scripts.
//
//   pallarizer-cli decode INPUT.raw OUTPUT     picture file in the format OUTPUT names
//   pallarizer-cli encode INPUT OUTPUT.raw     [--layout rle|packed] [--quiet]
//   pallarizer-cli info INPUT.raw
//
// Exit status: 0 done, 1 failed (nothing written), 2 wrong usage.
#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "codec/census.h"
#include "codec/loader.h"
#include "codec/saver.h"
#include "pictures/image_files.h"
#include "platform/errors.h"
#include "platform/host.h"

namespace {

constexpr char kUsage[] =
    "Usage:\n"
    "  pallarizer-cli decode INPUT.raw OUTPUT\n"
    "      Decode a Visual RAW file into a picture file; OUTPUT's extension names the\n"
    "      format (png, bmp, ppm, pgm, ...).\n"
    "  pallarizer-cli encode INPUT OUTPUT.raw [--layout rle|packed] [--quiet]\n"
    "      Encode a picture of at most four colours as a Visual RAW file (default\n"
    "      layout: rle). --quiet silences the warning for fewer than four colours.\n"
    "  pallarizer-cli info INPUT.raw\n"
    "      Print the width, height, layout and size of a Visual RAW file.\n"
    "  pallarizer-cli --help | --version\n"
    "\n"
    "Exit status: 0 done, 1 failed (nothing written), 2 wrong usage.\n";

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;

void Report(const std::string& message) {
  std::cerr << "pallarizer-cli: " << message << "\n";
}

// Message boxes become lines on stderr, answered with their default button; there are no
// window messages to process.
class ConsoleHost : public platform::THost {
 public:
  explicit ConsoleHost(bool quiet) : quiet_(quiet) {}
  platform::TMsgDlgBtn MessageDlg(const std::string& text, platform::TMsgDlgType type,
                                  platform::TMsgDlgButtons buttons) override {
    if (!(quiet_ && type == platform::TMsgDlgType::mtWarning))
      Report(platform::DialogCaption(type) + ": " + text);
    return platform::DefaultButton(buttons);
  }
  void ProcessMessages() override {}

 private:
  bool quiet_;
};

struct UsageError {
  std::string message;
};

struct Options {
  std::string command;
  std::vector<std::string> files;
  codec::TRawLayout layout = codec::rlRLE;
  bool quiet = false;
  bool encodeOptionGiven = false;
};

Options ParseArguments(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--layout") {
      o.encodeOptionGiven = true;
      if (++i == args.size()) throw UsageError{"--layout needs rle or packed"};
      if (args[i] == "rle")
        o.layout = codec::rlRLE;
      else if (args[i] == "packed")
        o.layout = codec::rlPacked;
      else
        throw UsageError{"unknown layout '" + args[i] + "' (rle or packed)"};
    } else if (a == "--quiet") {
      o.quiet = true;
      o.encodeOptionGiven = true;
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError{"unknown option '" + a + "'"};
    } else if (o.command.empty()) {
      o.command = a;
    } else {
      o.files.push_back(a);
    }
  }
  const std::size_t wanted = o.command == "info" ? 1 : 2;
  if (o.command != "decode" && o.command != "encode" && o.command != "info")
    throw UsageError{o.command.empty() ? "no command given"
                                       : "unknown command '" + o.command + "'"};
  if (o.files.size() != wanted) throw UsageError{"wrong number of files for " + o.command};
  if (o.command != "encode" && o.encodeOptionGiven)
    throw UsageError{"--layout and --quiet go with encode only"};
  return o;
}

std::string NoPixelsMessage(std::int32_t width, std::int32_t height) {
  return "the picture has no pixels (" + std::to_string(width) + " x " + std::to_string(height) +
         "); nothing written";
}

int Decode(const Options& o, platform::THost& host) {
  const std::string& output = o.files[1];
  if (pictures::WriteFormatFor(output).isEmpty()) {
    Report("cannot tell the picture format from '" + output + "' (use .png, .bmp, .ppm, ...)");
    return kFailed;
  }
  const auto bitmap = codec::LoadRaw(o.files[0], host);
  if (!bitmap) return kFailed;  // refused; the host has said why
  if (!bitmap->HasPixels()) {
    Report(NoPixelsMessage(bitmap->Width(), bitmap->Height()));
    return kFailed;
  }
  pictures::WriteImageFile(pictures::ToQImage(*bitmap), output);
  return kOk;
}

int Encode(const Options& o, platform::THost& host) {
  const platform::TBitmap bitmap = pictures::FromQImage(pictures::ReadImageFile(o.files[0]));
  if (!bitmap.HasPixels()) {
    Report(NoPixelsMessage(bitmap.Width(), bitmap.Height()));
    return kFailed;
  }
  codec::TCensus census = codec::CollectColors(bitmap, host);
  if (!codec::CheckColorCount(census.colors.size(), host)) return kFailed;
  codec::BuildPalette(census.colors);
  codec::SaveRaw(o.files[1], bitmap, census.width, census.height, census.colors, o.layout);
  return kOk;
}

int Info(const Options& o) {
  const codec::TRawInfo info = codec::InspectRaw(o.files[0]);
  std::cout << "width: " << info.width << "\n"
            << "height: " << info.height << "\n"
            << "layout: " << (info.layout == codec::rlRLE ? "rle" : "packed") << "\n"
            << "file size: " << info.fileSize << "\n";
  if (info.layout == codec::rlRLE) {
    std::cout << "run bytes: " << info.runBytes << "\n";
    if (!info.tableComplete) std::cout << "note: the file ends inside its row offset table\n";
  }
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // Qt's image plugins want an application object
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return kOk;
    }
    if (a == "--version") {
      std::cout << "pallarizer-cli " << PALLARIZER_VERSION << "\n";
      return kOk;
    }
  }
  Options options;
  try {
    options = ParseArguments(args);
  } catch (const UsageError& e) {
    Report(e.message);
    std::cerr << kUsage;
    return kUsageError;
  }
  ConsoleHost host(options.quiet);
  try {
    if (options.command == "decode") return Decode(options, host);
    if (options.command == "encode") return Encode(options, host);
    return Info(options);
  } catch (...) {
    Report(platform::ErrorDisplayText(platform::CurrentErrorMessage()));
    return kFailed;
  }
}
