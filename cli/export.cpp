#include "cli/export.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <string_view>

#include "cli/console.h"
#include "cli/streams.h"
#include "cli/table_options.h"
#include "core/c_header.h"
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
      "order and padding only). 'pallarizer-cli test-pattern' makes a picture to find a\n"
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
  if (to != "c" && (!name.empty() || !attribute.empty()))
    throw UsageError("--name and --attribute are for --to c");
  if (to == "png" &&
      (layout.pack != pz::TPack::k2bpp || layout.pixelOrder != pz::TPixelOrder::kMsbFirst ||
       layout.rowPadding != pz::TRowPadding::kByte))
    throw UsageError(
        "--to png: a PNG's rows are 2bpp, msb-first and padded to a byte; only --scan, "
        "--origin and the codes apply");
  const bool toStandardOutput = options.output.empty() || options.output == kStandardStream;
  if (toStandardOutput && (to == "bin" || to == "png")) CheckStandardOutputTakesBinary();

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

  if (to == "bin") {
    Emit(options.output, bytes.data(), bytes.size());
  } else if (to == "png") {
    pz::TLayoutShape shape;
    platform::ThrowIfFailed(pz::ShapeOf(layout, picture.width, picture.height, shape));
    std::string png;
    const bool written = pictures::WriteGrey2Png(
        static_cast<std::int32_t>(shape.lineLength), static_cast<std::int32_t>(shape.lines),
        bytes.data(), [&](const void* data, std::size_t size) {
          png.append(static_cast<const char*>(data), size);
        });
    if (!written) throw platform::WriteError();
    Emit(options.output, png.data(), png.size());
  } else {
    if (static_cast<std::int64_t>(bytes.size()) > pz::kMaxExportBytes)
      throw Failure("the layout gives " + std::to_string(bytes.size()) + " bytes; --to " + to +
                    " takes up to " + std::to_string(pz::kMaxExportBytes) +
                    " (--to bin takes any)");
    const std::string text =
        to == "c" ? pz::MakeLayoutHeader(bytes, picture.width, picture.height, layout,
                                         name.empty() ? pz::IdentifierFor(input) : name, attribute,
                                         shownName)
                  : pz::MakeMicroPython(bytes, picture.width, picture.height, layout, shownName);
    Emit(options.output, text.data(), text.size());
  }
  return kOk;
}

}  // namespace cli
