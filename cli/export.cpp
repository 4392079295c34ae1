#include "cli/export.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "cli/console.h"
#include "cli/messages.h"
#include "cli/streams.h"
#include "cli/table_options.h"
#include "core/c_header.h"
#include "core/containers.h"
#include "core/export.h"
#include "core/format.h"
#include "core/layout.h"
#include "core/presets.h"
#include "pictures/png_writer.h"
#include "pictures/signatures.h"
#include "platform/errors.h"
#include "platform/file_stream.h"
#include "platform/save_file.h"

namespace cli {

namespace {

bool Given(const ExportOptions& options, std::string_view name) {
  return std::any_of(options.given.begin(), options.given.end(),
                     [name](const pz::TExportOption& option) { return option.name == name; });
}

void ListPresets() {
  std::string text;
  for (const pz::TPreset& preset : pz::Presets())
    text += std::string(preset.name) + ": " + preset.library + "\n    " + preset.format +
            "\n    draw: " + preset.draw + "\n    options: " + preset.options + "\n";
  std::cout << text << std::flush;
  if (!std::cout) throw platform::WriteError();
}

// The core's refusals of the options are usage; its size limit is a failure.
void ThrowIfRefused(const pz::TStatus& status) {
  if (status.code == pz::TCode::kInvalidArgument) throw UsageError(status.text);
  if (status.code == pz::TCode::kRangeError) throw Failure(status.text);
  platform::ThrowIfFailed(status);
}

// Whether any of encode's options for a picture was given (a reduce option needs --reduce).
bool PictureOptionsGiven(const EncodeOptions& picture) {
  return picture.reduce || picture.palette.has_value() || !picture.autoOrient;
}

// A picture's Visual RAW file as encode makes it; empty when encode has told why not.
// Export's --panel-greys is reduce's too: the dither aims at the greys the palette names.
std::vector<std::uint8_t> EncodePicture(const ExportOptions& options, const std::string& file,
                                        const std::string& shownName) {
  EncodeOptions picture = options.picture;
  for (const pz::TExportOption& option : options.given)
    if (picture.reduce && option.name == "panel-greys")
      platform::ThrowIfFailed(pz::SetReduceOption(picture.reducing, option.name, option.value));
  ShowInLinesAs(file, shownName);
  ConsoleHost host(false);
  try {
    ForgetComplaints();
    return EncodeInMemory(picture, file, host);
  } catch (const Failure&) {
    throw;
  } catch (...) {
    if (platform::IsAbort()) return {};  // already said
    throw;
  }
}

// Takes the complete output in one call. An empty name and "-" both mean standard output; for a
// file, Commit has to follow Write, as it is the step that completes the save.
void Emit(const std::string& output, const void* data, std::size_t size) {
  if (output.empty() || output == kStandardStream) {
    WriteToStandardOutput(data, size);
    return;
  }
  platform::TSaveFile file(output);
  file.Write(data, size);
  file.Commit();
}

// The Visual RAW file's picture laid out and written; name is the input's as given.
int ExportRaw(const ExportOptions& options, const pz::TExportPlan& plan, pz::TRawBytes raw,
              const std::string& name, const std::string& shownName) {
  pz::TImage picture;
  const pz::TStatus decoded = pz::DecodeForExport(raw, picture);

  if (decoded.code == pz::TCode::kInvalidArgument) throw Failure(shownName + ": " + decoded.text);
  platform::ThrowIfFailed(decoded);
  pz::TExportOutput output;
  const pz::TStatus made = pz::MakeExport(plan, picture.view.pixels, picture.view.width,
                                          picture.view.height, name, shownName, output);
  picture = {};
  // The warning is told even when the container then refuses the bytes.
  if (!output.warning.empty()) Report("Warning: " + output.warning);
  ThrowIfRefused(made);
  if (plan.png) {
    std::string png;
    if (!pictures::WriteExportPng(output, png)) throw platform::WriteError();
    Emit(options.output, png.data(), png.size());
    return kOk;
  }
  Emit(options.output, output.Data(), output.Size());
  return kOk;
}

// A picture through encode, in memory, then exported as its Visual RAW file would be.
int ExportPicture(const ExportOptions& options, const pz::TExportPlan& plan,
                  const std::string& file, const std::string& name, const std::string& shownName) {
  const std::vector<std::uint8_t> raw = EncodePicture(options, file, shownName);
  if (raw.empty()) return kFailed;
  return ExportRaw(options, plan, {raw.data(), raw.size()}, name, shownName);
}

// A Visual RAW file whose first bytes, head, are read: the rest, once its header has said
// how large a clean file of it can be; a longer one is refused unread. A header without a
// picture is refused for what it is, which the first bytes show.
platform::TFileBytes ReadRaw(platform::TFileReadStream& stream, pz::TRawBytes head,
                             bool fromStandardInput, const std::string& shownName) {
  pz::TRawHeader header;
  platform::ThrowIfFailed(pz::ReadHeader(head, header));
  const std::int64_t bound = pz::MaxFileBytes(header);
  const bool holdsPicture = pz::HasRaster(header.width, header.height) &&
                            pz::CheckRasterSize(header.width, header.height).Ok();
  if (holdsPicture && stream.Size() > bound)
    throw Failure((fromStandardInput ? "standard input holds more than " + std::to_string(bound)
                                     : shownName + " is " + std::to_string(stream.Size())) +
                  " bytes; export takes files of up to " + std::to_string(bound) + " bytes");
  return stream.ReadAll(std::max(bound, pz::kLayoutTestSize));
}

// The input's picture decoded for export: a Visual RAW file's (ReadRaw), or a picture's
// through encode in memory.
// Nothing when encode has told why not.
std::optional<pz::TImage> ReadPicture(const ExportOptions& options, const std::string& input,
                                      const std::string& shownName) {
  const bool fromStandardInput = input == kStandardStream;
  const std::string file = fromStandardInput ? StandardInputFile(TInput::kPictureOrRaw) : input;
  auto stream = std::make_unique<platform::TFileReadStream>(file);
  std::uint8_t head[pz::kLayoutTestSize];
  const std::size_t headSize = stream->Read(head, sizeof head);
  platform::TFileBytes raw;
  std::vector<std::uint8_t> encoded;
  pz::TRawBytes bytes;
  if (pictures::IsPictureNotRaw(head, headSize)) {
    stream.reset();  // the picture's reader opens it
    encoded = EncodePicture(options, file, shownName);
    if (encoded.empty()) return std::nullopt;
    bytes = {encoded.data(), encoded.size()};
  } else {
    raw = ReadRaw(*stream, {head, headSize}, fromStandardInput, shownName);
    bytes = {raw.data(), raw.size()};
  }
  pz::TImage picture;
  const pz::TStatus decoded = pz::DecodeForExport(bytes, picture);
  if (decoded.code == pz::TCode::kInvalidArgument) throw Failure(shownName + ": " + decoded.text);
  platform::ThrowIfFailed(decoded);
  return picture;
}

// Several inputs make one header with --to c (given or the preset's) and -o FILE.h.
bool WritesOneHeader(const ExportOptions& options, const pz::TExportPlan& plan) {
  return options.files.size() > 1 && plan.to == "c" && options.output.ends_with(".h");
}

// Each input's picture as its own array, and the table of them; one picture decoded at a
// time.
int ExportHeader(const ExportOptions& options, const pz::TExportPlan& plan) {
  for (const std::string& input : options.files) CheckOutputIsNotInput(input, options.output);
  pz::TExportHeader header;
  ThrowIfRefused(header.Start(plan, options.output));
  for (const std::string& input : options.files) {
    const std::string shownName = input == kStandardStream ? "standard input" : input;
    const std::optional<pz::TImage> picture = ReadPicture(options, input, shownName);
    if (!picture) return kFailed;
    std::string warning;
    const pz::TStatus added = header.Add(picture->view.pixels, picture->view.width,
                                         picture->view.height, input, shownName, warning);
    if (!warning.empty()) Report("Warning: " + shownName + ": " + warning);
    ThrowIfRefused(added);
  }
  const std::string text = header.Finish();
  Emit(options.output, text.data(), text.size());
  return kOk;
}

}  // namespace

CLI::App* AddExportCommand(CLI::App& app, ExportOptions& options) {
  CLI::App* command = app.add_subcommand(
      "export",
      "Write a Visual RAW file's picture, or a picture's, in the layout a panel's driver expects.");
  command->add_option("FILES", options.files,
                      "INPUT.raw or a picture (as encode reads it), or - for standard input; "
                      "several with --to c -o FILE.h");
  command->add_option("-o,--output", options.output, "the file to write (default: standard output)")
      ->type_name("OUT");
  // Every option of the table's export group, in its order, kept as given: the core
  // checks and settles them when the command runs, which names every choice.
  for (const pz::TOptionInfo& info : pz::Options()) {
    if (std::string_view(info.command) != "export") continue;
    const std::string name = info.name;
    const bool flag = info.kind == pz::TOptionKind::kFlag;
    CLI::Option* option = AddTableOption(
        *command, "export", info.name,
        [&options, name, flag](const std::string& value) {
          options.given.push_back({name, flag ? "true" : value});
        },
        false);
    if (*info.excludes) option->excludes(command->get_option(std::string("--") + info.excludes));
  }
  // A picture becomes four greys as encode makes them. --panel-greys and --invert are
  // export's: its --panel-greys feeds the dither too, its --invert turns the codes.
  AddPictureOptions(*command, options.picture, {"panel-greys", "invert"});
  command->footer(
      "A line is a row, or a column with --scan columns; the first line and the first pixel\n"
      "of each line are the --origin corner's. With --pack 2bpp each pixel's code takes two\n"
      "bits, four pixels a byte; with --pack planes the code's low bit goes to the first\n"
      "plane and its high bit to the second (--plane-order high-low swaps them), eight\n"
      "pixels a byte, the first plane's bytes before the second's. --pixel-order says\n"
      "which pixel takes a byte's high bits. --row-padding byte starts every line on a new\n"
      "byte; bits no pixel takes are 0.\n"
      "--pack 1bpp, 4bpp and 8bpp give a code 1, 4 or 8 bits; 1bpp's codes (0,0,1,1 when\n"
      "none are given) make two greys share a value, which a picture of more than black\n"
      "and white needs --codes for. --scan pages makes each line a page of 8 rows (4 at\n"
      "2bpp, 2 at 4bpp), a byte a column of it, its top pixel in bit 0 unless --pixel-order\n"
      "msb-first is given (--pack 1bpp --scan pages is MONO_VLSB and the SSD13xx buffers).\n"
      "--stride-align N makes each line a multiple of N bytes.\n"
      "\n"
      "--to c writes a header with NAME_WIDTH, NAME_HEIGHT, NAME_SIZE and the layout as\n"
      "macros, and 'static const uint8_t NAME[]'; --to micropython a module with WIDTH,\n"
      "HEIGHT and DATA (bytes); --to bin the bytes alone; --to png a PNG of 2-bit grey\n"
      "samples, the codes, as the scan reads the picture (the default packing, pixel\n"
      "order and padding only); --to png-palette the same as an indexed PNG whose four\n"
      "colours are the greys at their codes (--panel-greys). --to lvgl8-c and lvgl9-c\n"
      "write LVGL's image descriptor NAME and NAME_map[] in C, lvgl8-bin and lvgl9-bin its\n"
      "image file; the I formats' palette, like the PNG's, holds each grey at its code.\n"
      "--to xbm writes NAME_width, NAME_height and NAME_bits[] (one bit a pixel,\n"
      "lsb-first, 1 drawn). 'pallarizer-cli test-pattern' makes a picture to find a\n"
      "panel's layout with.\n"
      "\n"
      "Example:\n"
      "  pallarizer-cli export logo.raw --to c -o logo.h --pack planes --attribute PROGMEM");
  return command;
}

int RunExport(const ExportOptions& options) {
  if (Given(options, "list-presets")) {
    ListPresets();
    return kOk;
  }
  pz::TExportPlan plan;
  const pz::TStatus planned = pz::PlanExport(options.given, plan);
  // The container, given or the preset's, is settled before the files are counted; the
  // other options after.
  if (plan.to.empty()) ThrowIfRefused(planned);
  if (WritesOneHeader(options, plan)) {
    ThrowIfRefused(planned);
    CheckPictureOptions(options.picture);
    return ExportHeader(options, plan);
  }
  if (options.files.size() != 1) throw UsageError("export takes one INPUT.raw");
  const std::string& input = options.files[0];
  ThrowIfRefused(planned);
  CheckPictureOptions(options.picture);
  const bool toStandardOutput = options.output.empty() || options.output == kStandardStream;
  if (toStandardOutput && plan.binary) CheckStandardOutputTakesBinary();

  if (!toStandardOutput) CheckOutputIsNotInput(input, options.output);

  const bool fromStandardInput = input == kStandardStream;
  const std::string file = fromStandardInput ? StandardInputFile(TInput::kPictureOrRaw) : input;
  const std::string shownName = fromStandardInput ? "standard input" : input;
  auto stream = std::make_unique<platform::TFileReadStream>(file);
  std::uint8_t head[pz::kLayoutTestSize];
  const std::size_t headSize = stream->Read(head, sizeof head);
  if (pictures::IsPictureNotRaw(head, headSize)) {
    stream.reset();  // the picture's reader opens it
    return ExportPicture(options, plan, file, input, shownName);
  }
  if (PictureOptionsGiven(options.picture))
    throw UsageError(shownName +
                     " is a Visual RAW file: --reduce, --palette and --no-auto-orient are for "
                     "a picture");
  const platform::TFileBytes raw = ReadRaw(*stream, {head, headSize}, fromStandardInput, shownName);
  return ExportRaw(options, plan, {raw.data(), raw.size()}, input, shownName);
}

}  // namespace cli
