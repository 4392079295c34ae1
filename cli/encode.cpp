#include "cli/encode.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "cli/console.h"
#include "cli/decode.h"
#include "cli/qt_pictures.h"
#include "cli/streams.h"
#include "cli/table_options.h"
#include "core/census.h"
#include "pictures/grey_files.h"
#include "pictures/own_reader.h"
#include "pictures/readers.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/file_identity.h"
#include "platform/raw_files.h"
#include "platform/save_file.h"

namespace cli {

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The help's line on the formats Qt reads here; why they are not listed when its module
// cannot be loaded.
std::string ReadableFormats() {
  std::string list;
  try {
    for (const std::string& format : Qt().ReadableFormats())
      list += (list.empty() ? "" : " ") + format;
  } catch (const QtUnavailable& e) {
    return "The picture formats Qt reads cannot be listed: " + e.Why() + ".";
  }
  return "Pictures are read in these formats: " + list + ".";
}

// An extension that names a picture format: a Visual RAW file under that name would be
// taken for a picture by everything that opens it.
bool IsPictureExtension(const std::string& extension) {
  if (Lower(extension) == "raw") return false;  // without asking Qt, whose plugins cost time
  std::set<std::string> pictures{"png",  "jpg", "jpeg", "gif", "bmp",  "webp", "tif",
                                 "tiff", "ppm", "pgm",  "pbm", "pnm",  "xbm",  "xpm",
                                 "svg",  "ico", "cur",  "tga", "heic", "avif"};
  if (pictures.contains(Lower(extension))) return true;
  for (const auto& list : {Qt().ReadableFormats(), Qt().WritableFormats()})
    pictures.insert(list.begin(), list.end());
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

// The file a name leads to; "-" is the standard stream fd.
platform::TFileIdentity IdentityOf(const std::string& name, int standardStream) {
  return name == kStandardStream ? platform::FileIdentityOf(standardStream, name)
                                 : platform::FileIdentityOf(name);
}

// A preview written over the input or the output would replace what it shows.
void CheckPreviewIsItsOwnFile(const EncodeOptions& options) {
  if (options.batch.files.size() != 2) return;
  const platform::TFileIdentity preview = IdentityOf(options.preview, -1);
  if (preview == IdentityOf(options.batch.files[0], STDIN_FILENO))
    throw Failure(options.preview + ": the preview is the input file; nothing written");
  if (preview == IdentityOf(options.batch.files[1], STDOUT_FILENO))
    throw Failure(options.preview + ": the preview is the output file; nothing written");
}

}  // namespace

void CheckPictureOptions(const EncodeOptions& options) {
  if (options.reduce && options.palette == Palette::kCensus)
    throw UsageError(
        "--reduce stores each grey at its own index; it does not take --palette census");
  // Options that go only with another's value (--anchor with --fit cover): the core's words.
  if (options.reduce) {
    const pz::TStatus status = pz::CheckReduceRanges(options.reducing);
    if (!status.Ok()) throw UsageError(status.text);
  }
}

namespace {

void CheckExtraOptions(const EncodeOptions& options) {
  CheckPictureOptions(options);
  if (options.preview.empty()) return;
  if (!options.batch.outDir.empty()) throw UsageError("--preview goes with one INPUT OUTPUT");
  // A preview shows the four greys as they are: decode's rule for its pictures.
  ExactFormatOfName(options.preview);
  CheckPreviewIsItsOwnFile(options);
  platform::CheckSaveName(options.preview);
}

pictures::Orientation OrientationOf(const EncodeOptions& options) {
  return options.autoOrient ? pictures::Orientation::kUpright : pictures::Orientation::kAsStored;
}

// The picture of files.input as a reader of the list gives it (pictures::ReadPicture), those
// of Qt's module among them.
pictures::TPictureRead ReadInput(const EncodeOptions& options, const Conversion& files,
                                 pictures::TNeeds needs) {
  needs.orientation = OrientationOf(options);
  pictures::TSource source(files.input);
  return pictures::ReadPicture(source, needs, QtReads());
}

// Refuses a magnified preview beyond the bitmap cap, before any of it is made.
void CheckPreviewSize(const EncodeOptions& options, const pz::TImage& input,
                      const pz::TImage& shown) {
  const int scale = options.previewScale;
  if (scale == 1) return;
  std::int64_t width = shown.view.width;
  std::int64_t height = shown.view.height;
  if (options.previewCompare) {
    width += input.view.width;
    height = std::max<std::int64_t>(height, input.view.height);
  }
  if (width * scale * height * scale > platform::kMaxBitmapPixels)
    throw Failure("--preview-scale " + std::to_string(scale) + ": a preview of " +
                  std::to_string(width * scale) + " x " + std::to_string(height * scale) +
                  " pixels is too large; nothing written");
}

// Saves with save, then with --preview writes the saved file decoded: beside input (the
// picture as encoded; its colours without alpha with inputColours, else grey) with
// --preview-compare. The RAW file stays when the preview cannot be written, and the
// message says so.
void SaveWithPreview(const EncodeOptions& options, const Conversion& files, const pz::TImage& input,
                     bool inputColours, platform::THost& host,
                     const std::function<void(const std::string&)>& save) {
  pz::TImage shown;
  WriteOutput(files.output, "picture.raw", [&](const std::string& file) {
    save(file);
    if (!options.preview.empty()) shown = pictures::DecodedScreen(file, host);
  });
  if (shown.Null()) return;
  try {
    CheckPreviewSize(options, input, shown);
    PreviewOptions preview;
    preview.compare = options.previewCompare;
    preview.inputColours = inputColours;
    preview.scale = options.previewScale;
    preview.greys = options.reducing.dither.greys;
    // The screen's four greys as the panel shows them (--panel-greys).
    preview.panelGreys = options.reduce && preview.greys != pz::TDitherOptions().greys;
    Qt().WritePreview(input, shown, preview, options.preview);
  } catch (const Failure&) {
    throw;
  } catch (const std::exception& e) {
    throw platform::Error(files.output + " is written, its preview is not: " + e.what());
  }
}

// The RAW file of view with palette into memory, as platform::SaveRaw writes it.
void KeepRaw(const pz::TPixelView& view, const pz::TColorList& palette, int filler,
             const EncodeOptions& options, std::vector<std::uint8_t>& memory) {
  platform::ThrowIfFailed(pz::EncodeRaw(view, palette, options.layout, memory, filler));
}

// The same with the levels palette, as platform::SaveLevels writes it.
void KeepLevels(const pz::TPixelView& view, const EncodeOptions& options,
                std::vector<std::uint8_t>& memory) {
  pz::TColorList palette;
  int filler = 0;
  platform::ThrowIfFailed(pz::LevelsPalette(view, palette, filler));
  KeepRaw(view, palette, filler, options, memory);
}

// --reduce: any picture, turned, fitted, toned and dithered to the four greys by the core.
// With memory the file goes there, without a preview.
void EncodeReduced(const EncodeOptions& options, const Conversion& files, ConsoleHost& host,
                   std::vector<std::uint8_t>* memory) {
  const auto save = [&](const pz::TImage& levels, const pz::TImage& aimed) {
    // The indexes are saved as they are: index i stands for grey i.
    if (memory) return KeepLevels(levels.view, options, *memory);
    SaveWithPreview(options, files, aimed, false, host, [&](const std::string& file) {
      platform::SaveLevels(file, levels.view, options.layout);
    });
  };
  pictures::TNeeds needs;
  needs.use = pictures::TUse::kReduce;
  // A photograph that needs nothing but the dither may be dithered while it is decoded;
  // not for --preview-compare, which shows the greys aimed at.
  if (!options.previewCompare) needs.levels = &options.reducing;
  pictures::TPictureRead read = ReadInput(options, files, needs);
  if (read.kind == pictures::TPictureRead::TKind::kLevels) return save(read.levels, {});
  pz::TImage& picture = read.picture;
  pz::TImage levels;
  // Beside the screen, --preview-compare shows the greys the dither aimed at.
  pz::TImage aimed;
  // Steps for the progress bar of a long reduction.
  host.ExpectSteps(pz::ReduceUnits(options.reducing, picture.view.width, picture.view.height));
  platform::THostProgress progress(host);
  const pz::TStatus status = pz::Reduce(picture.view, options.reducing, levels, progress.Callback(),
                                        options.previewCompare ? &aimed : nullptr);
  progress.Rethrow();
  platform::ThrowIfFailed(status);
  picture = {};  // not needed any more
  save(levels, aimed);
}

// Save RAW counts a picture's colours as stored, its alpha ignored.
void WarnOfTransparency(const Conversion& files, platform::THost& host) {
  host.Notify(platform::TNotice::kWarning, files.input + " " + pz::kTransparencyIgnoredText);
}

// Save RAW of a picture of at most four colours, held as their indexes: its census was
// taken as it was read.
void EncodeFewColours(const EncodeOptions& options, const Conversion& files,
                      const pictures::TFewColours& few, ConsoleHost& host,
                      std::vector<std::uint8_t>* memory) {
  const pz::TPixelView& view = few.indexes.view;
  if (few.transparent) WarnOfTransparency(files, host);
  const std::int64_t pixels = std::int64_t{view.width} * view.height;
  host.ExpectSteps(pixels);
  host.ProcessMessagesFor(pixels);
  if (!platform::CheckColorCount(few.colours.size(), host)) throw platform::Abort();
  pz::TColorList palette = few.colours;
  platform::BuildPalette(palette);
  if (memory) return KeepRaw(view, palette, -1, options, *memory);
  // No picture to show beside the screen: that takes the colours as they were read.
  SaveWithPreview(options, files, {}, true, host, [&](const std::string& file) {
    platform::SaveRaw(file, view, palette, options.layout);
  });
}

// One picture as encode saves it: into files.output, or into memory when it is given (the
// RAW file export takes a picture through).
void EncodeOne(const EncodeOptions& options, const Conversion& files, ConsoleHost& host,
               std::vector<std::uint8_t>* memory = nullptr) {
  if (options.reduce) return EncodeReduced(options, files, host, memory);
  pictures::TNeeds needs;
  // A picture of at most four colours (the only ones the census takes) may come in a
  // quarter of a byte a pixel; --palette levels and --preview-compare want the picture.
  needs.fewColours = options.palette != Palette::kLevels && !options.previewCompare;
  pictures::TPictureRead read = ReadInput(options, files, needs);
  if (read.kind == pictures::TPictureRead::TKind::kFewColours)
    return EncodeFewColours(options, files, read.few, host, memory);
  const pz::TImage& picture = read.picture;
  if (read.moreThan8Bits)
    host.Notify(platform::TNotice::kWarning,
                files.input +
                    " has more than 8 bits per channel; its colours are counted by their "
                    "8-bit values");
  // Grey pictures in one byte a pixel, others in four: read where they were made.
  const pz::TPixelView& view = picture.view;
  if (view.Empty()) throw Failure(NoPixelsMessage(view.width, view.height));
  // --preview-compare shows the colours counted.
  if (options.palette == Palette::kLevels) {
    if (memory) return KeepLevels(view, options, *memory);
    SaveWithPreview(options, files, picture, true, host, [&](const std::string& file) {
      platform::SaveLevels(file, view, options.layout);
    });
    return;
  }
  host.ExpectSteps(std::int64_t{view.width} * view.height);  // a step per pixel
  pz::TCensus census = platform::CollectColors(view, host);
  if (census.transparent) WarnOfTransparency(files, host);
  if (pz::JudgeColorCount(census.colors.size()) == pz::TColorCount::kTooMany) {
    // The window's text, and the way out that only the command line has.
    host.Notify(platform::TNotice::kError, pz::TooManyColorsText(census.colors.size()) +
                                               " With --reduce, any picture becomes four greys.");
    throw platform::Abort();
  }
  if (!platform::CheckColorCount(census.colors.size(), host)) throw platform::Abort();
  platform::BuildPalette(census.colors);
  if (memory) return KeepRaw(view, census.colors, -1, options, *memory);
  SaveWithPreview(options, files, picture, true, host, [&](const std::string& file) {
    platform::SaveRaw(file, view, census.colors, options.layout);
  });
}

// The dithers, each with its line from the core's list.
std::string DitherList() {
  std::string text =
      "Dithers (--dither); one marked * does not keep the average tone (pale\n"
      "areas go white, dark ones black):\n";
  for (const pz::TDitherInfo& info : pz::DitherInfos()) {
    const std::string name = std::string(info.name) + (info.keepsTone ? "" : " *");
    text +=
        "  " + name + std::string(name.size() < 22 ? 22 - name.size() : 1, ' ') + info.help + "\n";
  }
  return text;
}

// Accepts what the core's SetReduceOption takes for name; the message is the core's,
// without the option's name, which CLI11 puts in front.
CLI::Validator ReduceCheck(const std::string& name) {
  return CLI::Validator(
      [name](std::string& text) {
        pz::TReduceOptions scratch;
        const pz::TStatus status = pz::SetReduceOption(scratch, name, text);
        if (status.Ok()) return std::string();
        const std::string prefix = "--" + name + ": ";
        return status.text.starts_with(prefix) ? status.text.substr(prefix.size()) : status.text;
      },
      "");
}

}  // namespace

void AddPictureOptions(CLI::App& command, EncodeOptions& options,
                       const std::set<std::string>& taken) {
  CLI::Option* reduceFlag = command.add_flag(
      "--reduce", options.reduce, "any picture to the four greys, each stored at its own index");
  AddTableOption(command, "encode", "palette", [&options](const std::string& name) {
    options.palette = name == "levels" ? Palette::kLevels : Palette::kCensus;
  });
  // Every --reduce option is the core's, by the same name: the Python module and the
  // browser page take the same texts.
  for (const pz::TReduceOptionInfo& info : pz::ReduceOptionInfos()) {
    if (taken.contains(info.name)) continue;
    const std::string name = info.name;
    CLI::Option* option = AddTableOption(
        command, "reduce", info.name,
        [&options, name](const std::string& text) {
          platform::ThrowIfFailed(pz::SetReduceOption(options.reducing, name, text));
        },
        false);
    const std::string needs = *info.needs ? info.needs : "reduce";
    option->description("with --" + needs + ": " + info.help);
    if (*info.valueName != '\0') option->check(ReduceCheck(name));
    option->needs(needs == "reduce" ? reduceFlag : command.get_option("--" + needs));
  }
  for (const pz::TReduceOptionInfo& info : pz::ReduceOptionInfos())
    if (*info.excludes && !taken.contains(info.name) && !taken.contains(info.excludes))
      command.get_option(std::string("--") + info.name)
          ->excludes(command.get_option(std::string("--") + info.excludes));
  command.add_flag_callback(
      "--no-auto-orient", [&options] { options.autoOrient = false; },
      "keep a photograph's stored orientation (by default its EXIF tag turns it upright)");
}

namespace {

// The options beyond the window's Save RAW.
void AddExtraOptions(CLI::App& command, EncodeOptions& options) {
  AddPictureOptions(command, options, {});
  CLI::Option* previewOption =
      command.add_option("--preview", options.preview,
                         "also write what the screen will show (the RAW file decoded; " +
                             pz::ChoiceList(pz::ChoicesOf("decode", "format")) + ")");
  previewOption->type_name("FILE.png");
  command
      .add_flag("--preview-compare", options.previewCompare,
                "with --preview: the greys aimed at and the screen side by side")
      ->needs(previewOption);
  command
      .add_option("--preview-scale", options.previewScale,
                  "with --preview: each pixel as an N x N square (1)")
      ->check(WholeNumberFrom(1, 64))
      ->type_name("N")
      ->needs(previewOption);
}

}  // namespace

std::vector<std::uint8_t> EncodeInMemory(const EncodeOptions& options, const std::string& input,
                                         ConsoleHost& host) {
  std::vector<std::uint8_t> memory;
  EncodeOne(options, {input, ""}, host, &memory);
  return memory;
}

CLI::App* AddEncodeCommand(CLI::App& app, EncodeOptions& options) {
  CLI::App* command = app.add_subcommand(
      "encode", "Encode pictures as Visual RAW files (any picture with --reduce).");
  AddBatchOptions(*command, options.batch,
                  "no warning for fewer than four colours, no progress bar or summary");
  AddTableOption(
      *command, "encode", "layout",
      [&options](const std::string& name) { pz::RawLayoutOf(name, options.layout); }, true, "-l");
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
           "input or output. " +
           ReadableFormats() +
           "\n"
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
           "--reduce takes any picture and works in this order: a photograph is turned\n"
           "upright by its EXIF orientation (unless --no-auto-orient); --rotate, then --flip;\n"
           "transparent pixels are laid over the background and the picture is fitted to\n"
           "--resize (contain pads it with the background, cover crops it, stretch distorts\n"
           "it), both in linear light, scaled by --filter; then tone (--auto-levels, --gamma,\n"
           "--brightness, --contrast, on the picture's sRGB values), --sharpen (in linear\n"
           "light), --invert; last every pixel becomes one of the four greys by luminance\n"
           "(Rec. 709, in linear light), dithered unless --dither none. The defaults of the\n"
           "tone options change nothing. Grey i is stored at index i even when some greys are\n"
           "unused, so the screen shows what decode shows; the census palette is not applied.\n"
           "\n" +
           DitherList() +
           "\n--keep-solid leaves pixels that already are one of the greys as they are (text,\n"
           "lines). --panel-greys names the greys a real panel shows; dithering aims at them,\n"
           "the preview shows them.\n"
           "\n"
           "Example:\n"
           "  pallarizer-cli encode logo.png logo.raw --layout packed\n"
           "  pallarizer-cli encode art/*.png -o out/\n"
           "  pallarizer-cli encode photo.jpg photo.raw --reduce --resize 320x240 --preview p.png\n"
           "  # a phone photo, upright, cropped to fill the panel, a little brighter and sharper\n"
           "  pallarizer-cli encode IMG_0042.jpg photo.raw --reduce --resize 296x128 --fit cover "
           "\\\n"
           "      --auto-levels --gamma 1.2 --sharpen 0.5 --preview p.png --preview-scale 3\n"
           "  # a portrait picture for a 296 x 128 panel mounted sideways; a crisp icon\n"
           "  pallarizer-cli encode poster.png poster.raw --reduce --rotate 90 --resize 296x128\n"
           "  pallarizer-cli encode icon.png icon.raw --reduce --rotate 90 --resize 296x128 \\\n"
           "      --filter nearest --dither none";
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
