#include "cli/export.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <string_view>

#include "cli/console.h"
#include "cli/streams.h"
#include "cli/table_options.h"
#include "core/c_header.h"
#include "core/containers.h"
#include "core/format.h"
#include "core/layout.h"
#include "pictures/png_writer.h"
#include "platform/errors.h"
#include "platform/file_stream.h"
#include "platform/save_file.h"

namespace cli {

namespace {

// What is wrong with the value of one of the table's export options, "" for nothing: a
// choice the table does not name, codes that are not 0..3 once each, a name no C array
// can have, an attribute that cannot stand in a header.
std::string Refusal(const pz::TOptionInfo& info, const std::string& value) {
  const std::string_view name = info.name;
  if (info.kind == pz::TOptionKind::kChoice) {
    // A choice without a default may be left out (--color-format).
    if (value.empty() && *info.defaultValue == '\0') return "";
    if (pz::ChoiceIndex(info.choices, value) >= 0) return "";
    return "unknown value '" + value + "' (one of " + pz::ChoiceList(info.choices, ", ") + ")";
  }
  std::uint8_t codes[4];
  if (name == "codes" && !value.empty() && !pz::ParseCodes(value, codes))
    return "'" + value + "' is not the four codes 0, 1, 2 and 3 in some order, as A,B,C,D";
  // The core's refusals start with the argument's name; here it is the option.
  pz::TStatus checked;
  if (name == "name" && !value.empty()) checked = pz::CheckArrayName(value);
  if (name == "attribute") checked = pz::CheckAttribute(value);
  const std::string prefix = info.name + std::string(": ");
  if (!checked.Ok())
    return checked.text.starts_with(prefix) ? checked.text.substr(prefix.size()) : checked.text;
  return "";
}

// The value of an option that names one of a layout axis's choices, checked before.
template <class T>
T Choice(const ExportOptions& options, const char* option) {
  T value{};
  (void)pz::Parse(options.Value(option), value);
  return value;
}

pz::TLayout LayoutOf(const ExportOptions& options) {
  using namespace pz;
  TLayout layout;
  layout.pack = Choice<TPack>(options, "pack");
  layout.pixelOrder = Choice<TPixelOrder>(options, "pixel-order");
  layout.scan = Choice<TScan>(options, "scan");
  layout.origin = Choice<TOrigin>(options, "origin");
  layout.planeOrder = Choice<TPlaneOrder>(options, "plane-order");
  layout.rowPadding = Choice<TRowPadding>(options, "row-padding");
  if (!options.Value("codes").empty()) (void)ParseCodes(options.Value("codes"), layout.codes);
  if (options.Value("invert") == "true") {  // it excludes --codes
    const std::uint8_t inverted[4] = {3, 2, 1, 0};
    std::copy(inverted, inverted + 4, layout.codes);
  }
  return layout;
}

bool IsLvgl(const std::string& to) {
  return to.starts_with("lvgl");
}

// The containers whose text names the array.
bool TakesName(const std::string& to) {
  return to == "c" || to == "xbm" || to == "lvgl8-c" || to == "lvgl9-c";
}

bool IsBinary(const std::string& to) {
  return to == "bin" || to == "png" || to == "png-palette" || to == "lvgl8-bin" ||
         to == "lvgl9-bin";
}

// A container that cannot hold the layout or the picture's size is the command line's
// mistake.
void ThrowIfRefused(const pz::TStatus& status, const std::string& to) {
  if (status.code == pz::TCode::kInvalidArgument)
    throw UsageError("--to " + to + ": " + status.text);
  platform::ThrowIfFailed(status);
}

pz::TLvglImage LvglImageOf(const ExportOptions& options, const pz::TLayoutShape& shape,
                           const pz::TPaletteGreys& greys, bool greysGiven) {
  const std::string& to = options.Value("to");
  pz::TLvglImage image;
  image.version = to.starts_with("lvgl8") ? pz::TLvglVersion::k8 : pz::TLvglVersion::k9;
  image.greys = greys;
  if (!options.Value("color-format").empty())
    image.format = Choice<pz::TLvglFormat>(options, "color-format");
  else if (!pz::LvglFormatFor(shape, image.format))
    throw UsageError("--to " + to +
                     ": LVGL's colour formats take one plane of 1, 2 or 8 bits a pixel");
  const bool indexed = image.format == pz::TLvglFormat::kI1 || image.format == pz::TLvglFormat::kI2;
  if (greysGiven && !indexed)
    throw UsageError(std::string("--panel-greys: LVGL's ") + pz::NameOf(image.format) +
                     " has no palette");
  return image;
}

void Emit(const std::string& output, const void* data, std::size_t size) {
  if (output.empty() || output == kStandardStream) {
    WriteToStandardOutput(data, size);
    return;
  }
  platform::TSaveFile file(output);
  file.Write(data, size);
  file.Commit();
}

}  // namespace

CLI::App* AddExportCommand(CLI::App& app, ExportOptions& options) {
  CLI::App* command = app.add_subcommand(
      "export", "Write a Visual RAW file's picture in the layout a panel's driver expects.");
  command->add_option("FILES", options.files, "INPUT.raw, or - for standard input");
  command->add_option("-o,--output", options.output, "the file to write (default: standard output)")
      ->type_name("OUT");
  // Every option of the table's export group, in its order. The values are checked when
  // the command runs, which names every choice.
  for (const pz::TOptionInfo& info : pz::Options()) {
    if (std::string_view(info.command) != "export") continue;
    std::string& value = options.values[info.name];
    value = info.defaultValue;
    CLI::Option* option = info.kind == pz::TOptionKind::kFlag
                              ? AddTableOption(*command, "export", info.name,
                                               [&value](const std::string&) { value = "true"; })
                              : AddTableOption(*command, "export", info.name, value, false);
    if (*info.excludes) option->excludes(command->get_option(std::string("--") + info.excludes));
  }
  command->get_option("--to")->required();
  command->footer(
      "A line is a row, or a column with --scan columns; the first line and the first pixel\n"
      "of each line are the --origin corner's. With --pack 2bpp each pixel's code takes two\n"
      "bits, four pixels a byte; with --pack planes the code's low bit goes to the first\n"
      "plane and its high bit to the second (--plane-order high-low swaps them), eight\n"
      "pixels a byte, the first plane's bytes before the second's. --pixel-order says\n"
      "which pixel takes a byte's high bits. --row-padding byte starts every line on a new\n"
      "byte; bits no pixel takes are 0.\n"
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

const std::string& ExportOptions::Value(std::string_view name) const {
  const auto found = values.find(name);
  if (found == values.end()) throw std::logic_error("no export option --" + std::string(name));
  return found->second;
}

int RunExport(const ExportOptions& options) {
  if (options.files.size() != 1) throw UsageError("export takes one INPUT.raw");
  const std::string& input = options.files[0];
  for (const pz::TOptionInfo& info : pz::Options()) {
    if (std::string_view(info.command) != "export" || info.kind == pz::TOptionKind::kFlag) continue;
    const std::string refusal = Refusal(info, options.Value(info.name));
    if (!refusal.empty()) throw UsageError("--" + std::string(info.name) + ": " + refusal);
  }
  const pz::TLayout layout = LayoutOf(options);
  const std::string& to = options.Value("to");
  const std::string& name = options.Value("name");
  const std::string& attribute = options.Value("attribute");
  const std::string& colorFormat = options.Value("color-format");
  // Given, or the table's default (which no container but these reads).
  const std::string& panelGreys = options.Value("panel-greys");
  const bool greysGiven = panelGreys != pz::FindOption("export", "panel-greys")->defaultValue;
  if (!TakesName(to) && (!name.empty() || !attribute.empty()))
    throw UsageError("--name and --attribute are for --to c");
  if (to != "c" && !attribute.empty()) throw UsageError("--attribute is for --to c");
  const bool png = to == "png" || to == "png-palette";
  if (png && (layout.pack != pz::TPack::k2bpp || layout.pixelOrder != pz::TPixelOrder::kMsbFirst ||
              layout.rowPadding != pz::TRowPadding::kByte))
    throw UsageError("--to " + to +
                     ": a PNG's rows are 2bpp, msb-first and padded to a byte; only --scan, "
                     "--origin and the codes apply");
  if (!IsLvgl(to) && !colorFormat.empty())
    throw UsageError("--color-format is for --to lvgl8-c, lvgl8-bin, lvgl9-c and lvgl9-bin");
  if (!IsLvgl(to) && to != "png-palette" && greysGiven)
    throw UsageError("--panel-greys is for --to png-palette and the LVGL images");
  pz::TPaletteGreys greys = pz::DefaultPaletteGreys();
  if (greysGiven) {
    const pz::TStatus read = pz::ReadColors("export", "panel-greys", panelGreys, greys);
    if (!read.Ok()) throw UsageError(read.text);
  }
  const bool toStandardOutput = options.output.empty() || options.output == kStandardStream;
  if (toStandardOutput && IsBinary(to)) CheckStandardOutputTakesBinary();

  if (!toStandardOutput) CheckOutputIsNotInput(input, options.output);

  const bool fromStandardInput = input == kStandardStream;
  const std::string file = fromStandardInput ? StandardInputFile(TInput::kVisualRaw) : input;
  const std::string shownName = fromStandardInput ? "standard input" : input;
  // Read once, after its header has said how large a clean file of it can be: a longer
  // one is refused unread. A header without a picture is refused for what it is, which
  // the first bytes show.
  platform::TFileReadStream stream(file);
  std::uint8_t head[pz::kLayoutTestSize];
  pz::TRawHeader header;
  platform::ThrowIfFailed(pz::ReadHeader({head, stream.Read(head, sizeof head)}, header));
  const std::int64_t bound = pz::MaxFileBytes(header);
  const bool holdsPicture = pz::HasRaster(header.width, header.height) &&
                            pz::CheckRasterSize(header.width, header.height).Ok();
  if (holdsPicture && stream.Size() > bound)
    throw Failure((fromStandardInput ? "standard input holds more than " + std::to_string(bound)
                                     : shownName + " is " + std::to_string(stream.Size())) +
                  " bytes; export takes files of up to " + std::to_string(bound) + " bytes");
  const platform::TFileBytes raw = stream.ReadAll(std::max(bound, pz::kLayoutTestSize));
  pz::TGreyRaster picture;
  const pz::TStatus decoded = pz::DecodeForExport({raw.data(), raw.size()}, picture);
  if (decoded.code == pz::TCode::kInvalidArgument) throw Failure(shownName + ": " + decoded.text);
  platform::ThrowIfFailed(decoded);
  std::vector<std::uint8_t> bytes;
  platform::ThrowIfFailed(
      pz::ExportLayout(picture.bytes.data(), picture.width, picture.height, layout, bytes));
  picture.bytes = {};
  pz::TLayoutShape shape;
  platform::ThrowIfFailed(pz::ShapeOf(layout, picture.width, picture.height, shape));
  const std::string arrayName = name.empty() ? pz::IdentifierFor(input) : name;

  if (to == "bin") {
    Emit(options.output, bytes.data(), bytes.size());
  } else if (png) {
    const auto width = static_cast<std::int32_t>(shape.lineLength);
    const auto height = static_cast<std::int32_t>(shape.lines);
    std::string encoded;
    const auto append = [&](const void* data, std::size_t size) {
      encoded.append(static_cast<const char*>(data), size);
    };
    bool ok = false;
    if (to == "png") {
      ok = pictures::WriteGrey2Png(width, height, bytes.data(), append);
    } else {
      const std::vector<pz::TColor> colours = pz::PaletteInCodeOrder(layout.codes, 4, greys);
      pictures::TPngRgb palette[4];
      for (std::size_t i = 0; i < 4; ++i) {
        const auto rgb = static_cast<std::uint32_t>(colours[i]);
        palette[i] = {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                      static_cast<std::uint8_t>(rgb >> 16)};
      }
      ok = pictures::WriteIndexed2Png(width, height, bytes.data(),
                                      static_cast<std::size_t>(shape.lineBytes), palette, append);
    }
    if (!ok) throw platform::WriteError();
    Emit(options.output, encoded.data(), encoded.size());
  } else if (to == "lvgl8-bin" || to == "lvgl9-bin") {
    std::vector<std::uint8_t> image;
    ThrowIfRefused(pz::MakeLvglBin(LvglImageOf(options, shape, greys, greysGiven), bytes, layout,
                                   shape, image),
                   to);
    Emit(options.output, image.data(), image.size());
  } else {
    // An LVGL image the layout cannot make is refused before its size is.
    const bool lvgl = IsLvgl(to);
    const pz::TLvglImage image =
        lvgl ? LvglImageOf(options, shape, greys, greysGiven) : pz::TLvglImage();
    if (lvgl) ThrowIfRefused(pz::CheckLvglImage(image, layout, shape), to);
    if (static_cast<std::int64_t>(bytes.size()) > pz::kMaxExportBytes)
      throw Failure("the layout gives " + std::to_string(bytes.size()) + " bytes; --to " + to +
                    " takes up to " + std::to_string(pz::kMaxExportBytes) +
                    " (--to bin takes any)");
    std::string text;
    if (to == "c")
      text = pz::MakeLayoutHeader(bytes, picture.width, picture.height, layout, arrayName,
                                  attribute, shownName);
    else if (to == "micropython")
      text = pz::MakeMicroPython(bytes, picture.width, picture.height, layout, shownName);
    else if (to == "xbm")
      ThrowIfRefused(pz::MakeXbm(bytes, layout, shape, arrayName, text), to);
    else
      ThrowIfRefused(pz::MakeLvglC(image, bytes, layout, shape, arrayName, shownName, text), to);
    Emit(options.output, text.data(), text.size());
  }
  return kOk;
}

}  // namespace cli
