#include "cli/encode.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <set>

#include "cli/console.h"
#include "cli/streams.h"
#include "pictures/image_files.h"
#include "pictures/preview.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/raw_files.h"
#include "platform/save_file.h"

namespace cli {

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The formats Qt reads here, for the help text.
std::string ReadableFormats() {
  pictures::LoadImagePlugins();
  std::string list;
  for (const QByteArray& format : QImageReader::supportedImageFormats())
    list += (list.empty() ? "" : " ") + format.toStdString();
  return list;
}

// An extension that names a picture format: a Visual RAW file under that name would be
// taken for a picture by everything that opens it.
bool IsPictureExtension(const std::string& extension) {
  if (Lower(extension) == "raw") return false;  // without asking Qt, whose plugins cost time
  std::set<std::string> pictures{"png",  "jpg", "jpeg", "gif", "bmp",  "webp", "tif",
                                 "tiff", "ppm", "pgm",  "pbm", "pnm",  "xbm",  "xpm",
                                 "svg",  "ico", "cur",  "tga", "heic", "avif"};
  if (pictures.contains(Lower(extension))) return true;
  pictures::LoadImagePlugins();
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

// What a file name leads to: an existing file by device and inode, or a file still to
// be made by the absolute name it will get (symbolic links followed, as a save follows
// them). "-" is the standard stream fd.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::filesystem::path path;

  bool operator==(const FileIdentity& other) const {
    return exists == other.exists &&
           (exists ? device == other.device && inode == other.inode : path == other.path);
  }
};

FileIdentity IdentityOf(const std::string& name, int standardStream) {
  namespace fs = std::filesystem;
  FileIdentity identity;
  struct stat st {};
  if (name == kStandardStream ? ::fstat(standardStream, &st) == 0
                              : ::stat(name.c_str(), &st) == 0) {
    identity.exists = true;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    return identity;
  }
  std::error_code ec;
  fs::path path = fs::absolute(name, ec);
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(path, ec)); ++hops) {
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) break;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  const fs::path folder = fs::weakly_canonical(path.parent_path(), ec);
  identity.path = (ec ? path.parent_path().lexically_normal() : folder) / path.filename();
  return identity;
}

// A preview written over the input or the output would replace what it shows.
void CheckPreviewIsItsOwnFile(const EncodeOptions& options) {
  if (options.batch.files.size() != 2) return;
  const FileIdentity preview = IdentityOf(options.preview, -1);
  if (preview == IdentityOf(options.batch.files[0], STDIN_FILENO))
    throw Failure(options.preview + ": the preview is the input file; nothing written");
  if (preview == IdentityOf(options.batch.files[1], STDOUT_FILENO))
    throw Failure(options.preview + ": the preview is the output file; nothing written");
}

void CheckExtraOptions(const EncodeOptions& options) {
  if (options.reduce && options.palette == Palette::kCensus)
    throw UsageError(
        "--reduce stores each grey at its own index; it does not take --palette census");
  if (options.preview.empty()) return;
  if (!options.batch.outDir.empty()) throw UsageError("--preview goes with one INPUT OUTPUT");
  if (pictures::WriteFormatFor(options.preview).isEmpty())
    throw Failure("cannot tell the picture format from '" + options.preview +
                  "' (use .png, .bmp, .ppm, ...)");
  CheckPreviewIsItsOwnFile(options);
  platform::CheckSaveName(options.preview);
}

// Saves with save, then with --preview writes the saved file decoded: beside input (the
// picture as encoded) with --preview-compare. The RAW file stays when the preview
// cannot be written, and the message says so.
void SaveWithPreview(const EncodeOptions& options, const Conversion& files, const QImage& input,
                     platform::THost& host, const std::function<void(const std::string&)>& save) {
  QImage shown;
  WriteOutput(files.output, "picture.raw", [&](const std::string& file) {
    save(file);
    if (options.preview.empty()) return;
    shown = preview::Screen(file, host);
    if (options.previewCompare) shown = preview::SideBySide(input, shown);
  });
  if (shown.isNull()) return;
  try {
    pictures::WriteImageFile(shown, options.preview);
  } catch (const std::exception& e) {
    throw platform::Exception(files.output + " is written, its preview is not: " + e.what());
  }
}

// --reduce: any picture, laid over the background, fitted and reduced to the four greys.
void EncodeReduced(const EncodeOptions& options, const Conversion& files, platform::THost& host) {
  QImage picture = reduce::Flatten(pictures::ReadImageFile(files.input), options.background);
  if (options.resize)
    picture = reduce::Resize(picture, options.resize->width(), options.resize->height(),
                             options.fit, options.background);
  const platform::TBitmap greys = reduce::ToLevels(picture, options.dither);
  if (!options.previewCompare) picture = QImage();  // not needed any more
  SaveWithPreview(options, files, picture, host, [&](const std::string& file) {
    platform::SaveLevels(file, greys.View(), options.layout);
  });
}

void EncodeOne(const EncodeOptions& options, const Conversion& files, ConsoleHost& host) {
  if (options.reduce) return EncodeReduced(options, files, host);
  const QImage image = pictures::ReadImageFile(files.input);
  if (pictures::HasMoreThan8BitsPerChannel(image))
    host.MessageDlg(files.input +
                        " has more than 8 bits per channel; its colours are counted by their "
                        "8-bit values",
                    platform::TMsgDlgType::mtWarning, {platform::TMsgDlgBtn::mbOK});
  // Grey and 32-bit pictures are read where Qt made them: a copy of 4 bytes a pixel
  // would take most of the memory and much of the time. --preview-compare shows the
  // bitmap the others go through.
  platform::TBitmap bitmap;
  pz::TPixelView view;
  if (options.previewCompare || !pictures::DirectView(image, view)) {
    bitmap = pictures::FromQImage(image);
    view = bitmap.View();
  }
  if (view.Empty()) throw Failure(NoPixelsMessage(image.width(), image.height()));
  const QImage input = options.previewCompare ? pictures::ToQImage(bitmap) : QImage();
  if (options.palette == Palette::kLevels) {
    SaveWithPreview(options, files, input, host, [&](const std::string& file) {
      platform::SaveLevels(file, view, options.layout);
    });
    return;
  }
  host.ExpectSteps(std::int64_t{view.width} * view.height);  // a step per pixel
  pz::TCensus census = platform::CollectColors(view, host);
  if (!platform::CheckColorCount(census.colors.size(), host)) throw platform::EAbort();
  platform::BuildPalette(census.colors);
  SaveWithPreview(options, files, input, host, [&](const std::string& file) {
    platform::SaveRaw(file, view, census.colors, options.layout);
  });
}

// Accepts what parse turns into a value; the message names what was expected.
template <typename T>
CLI::Validator Parses(std::optional<T> (*parse)(const std::string&), const std::string& what) {
  return CLI::Validator(
      [parse, what](std::string& text) {
        return parse(text) ? std::string() : "'" + text + "' is not " + what;
      },
      "");
}

// The options beyond the window's Save RAW.
void AddExtraOptions(CLI::App& command, EncodeOptions& options) {
  CLI::Option* reduceFlag = command.add_flag(
      "--reduce", options.reduce, "any picture to the four greys, each stored at its own index");
  command
      .add_option_function<std::string>(
          "--dither",
          [&options](const std::string& name) {
            options.dither = name == "none"       ? reduce::Dither::kNone
                             : name == "atkinson" ? reduce::Dither::kAtkinson
                             : name == "bayer"    ? reduce::Dither::kBayer
                                                  : reduce::Dither::kFloydSteinberg;
          },
          "with --reduce: floyd-steinberg (the default), atkinson, bayer or none")
      ->check(CLI::IsMember({"floyd-steinberg", "atkinson", "bayer", "none"}))
      ->type_name("METHOD")
      ->needs(reduceFlag);
  command
      .add_option_function<std::string>(
          "--palette",
          [&options](const std::string& name) {
            options.palette = name == "levels" ? Palette::kLevels : Palette::kCensus;
          },
          "census (the default, the window's rule) or levels (see below)")
      ->check(CLI::IsMember({"census", "levels"}))
      ->type_name("RULE");
  CLI::Option* resizeOption =
      command
          .add_option_function<std::string>(
              "--resize",
              [&options](const std::string& text) { options.resize = ParseScreenSize(text); },
              "with --reduce: scale to this screen size first")
          ->check(Parses(&ParseScreenSize, "a size WxH such as 320x240"))
          ->type_name("WxH")
          ->needs(reduceFlag);
  command
      .add_option_function<std::string>(
          "--fit",
          [&options](const std::string& name) {
            options.fit = name == "cover"     ? reduce::Fit::kCover
                          : name == "stretch" ? reduce::Fit::kStretch
                                              : reduce::Fit::kContain;
          },
          "with --resize: contain (the default), cover or stretch")
      ->check(CLI::IsMember({"contain", "cover", "stretch"}))
      ->type_name("FIT")
      ->needs(resizeOption);
  command
      .add_option_function<std::string>(
          "--background",
          [&options](const std::string& text) { options.background = *ParseColor(text); },
          "with --reduce: under transparency and around --fit contain (white); opaque")
      ->check(Parses(&ParseColor, "an opaque colour such as FFFFFF, #808080 or black"))
      ->type_name("COLOR")
      ->needs(reduceFlag);
  CLI::Option* previewOption = command.add_option(
      "--preview", options.preview, "also write what the screen will show (the RAW file decoded)");
  previewOption->type_name("FILE.png");
  command
      .add_flag("--preview-compare", options.previewCompare,
                "with --preview: the input and the screen side by side")
      ->needs(previewOption);
}

}  // namespace

std::optional<QSize> ParseScreenSize(const std::string& text) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return std::nullopt;
  const auto side = [](const char* first, const char* last) -> std::optional<int> {
    int value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || value < 1 || value > reduce::kMaxResizeSide)
      return std::nullopt;
    return value;
  };
  const auto width = side(text.data(), text.data() + x);
  const auto height = side(text.data() + x + 1, text.data() + text.size());
  if (!width || !height || std::int64_t{*width} * *height > platform::kMaxBitmapPixels)
    return std::nullopt;
  return QSize(*width, *height);
}

std::optional<QColor> ParseColor(const std::string& text) {
  QString name = QString::fromStdString(text);
  if (name.size() == 6 && QColor::isValidColor(u'#' + name)) name.prepend(u'#');
  const QColor color = QColor::fromString(name);
  // A background covers the screen: one that lets something through ("transparent",
  // #80FFFFFF) has no meaning here.
  if (!color.isValid() || color.alpha() != 255) return std::nullopt;
  return color;
}

CLI::App* AddEncodeCommand(CLI::App& app, EncodeOptions& options) {
  CLI::App* command = app.add_subcommand(
      "encode", "Encode pictures as Visual RAW files (any picture with --reduce).");
  AddBatchOptions(*command, options.batch,
                  "no warning for fewer than four colours, no progress bar or summary");
  command
      ->add_option_function<std::string>(
          "-l,--layout",
          [&options](const std::string& name) {
            options.layout = name == "packed" ? pz::rlPacked : pz::rlRLE;
          },
          "rle (the default) or packed")
      ->check(CLI::IsMember({"rle", "packed"}))
      ->type_name("LAYOUT");
  // Only letters and digits: anything else could lead an output out of its folder.
  command->add_option("--ext", options.extension, "extension of the outputs with -o (RAW)")
      ->check(CLI::Validator(
          [](std::string& text) {
            const std::string extension = WithoutDot(text);
            const bool plain =
                !extension.empty() && std::all_of(extension.begin(), extension.end(), [](char c) {
                  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                });
            return plain ? std::string()
                         : "'" + text + "' is not an extension: letters and digits only";
          },
          ""));
  command->add_flag("-f,--force", options.force,
                    "allow an output named like a picture (out.png) to hold Visual RAW bytes");
  AddExtraOptions(*command, options);
  command->footer([] {
    return "FILES are INPUT OUTPUT.raw, or inputs with -o DIR; - stands for standard\n"
           "input or output. Pictures are read in these formats: " +
           ReadableFormats() +
           ".\n"
           "\n"
           "By default (--palette census) the colours of a picture are given the four colour\n"
           "indexes from dark to bright, as the window's Save RAW does; a picture of more\n"
           "than four colours is refused. Colours are counted by their 8-bit values, also in\n"
           "pictures of more bits per channel.\n"
           "\n"
           "--palette levels stores each of the greys 000000 535353 A6A6A6 F9F9F9 at its own\n"
           "index 0..3; any other colour is an error. decode, then encode --palette levels in\n"
           "the same layout, gives back the file byte for byte.\n"
           "\n"
           "--reduce takes any picture: transparent pixels are laid over the background, the\n"
           "picture is scaled to --resize (area averaging when shrinking; contain pads it with\n"
           "the background, cover crops it, stretch distorts it), and every pixel becomes the\n"
           "nearest of the four greys by luminance (Rec. 709, in linear light), dithered\n"
           "unless --dither none. Grey i is stored at index i even when some greys are\n"
           "unused, so the screen shows what decode shows; the census palette is not applied.\n"
           "\n"
           "Example:\n"
           "  pallarizer-cli encode logo.png logo.raw --layout packed\n"
           "  pallarizer-cli encode art/*.png -o out/\n"
           "  pallarizer-cli encode photo.jpg photo.raw --reduce --resize 320x240 --preview p.png";
  });
  return command;
}

int RunEncode(const EncodeOptions& options) {
  CheckOutputNames(options);
  CheckExtraOptions(options);
  return RunConversions(
      options.batch, "encode",
      [&](const std::string& input) {
        return std::filesystem::path(input).stem().string() + "." + WithoutDot(options.extension);
      },
      [&](const Conversion& files, ConsoleHost& host) { EncodeOne(options, files, host); });
}

}  // namespace cli
