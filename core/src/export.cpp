/*
 * Turns export options into a checked plan, then a picture's grey indexes into the bytes or text
 * of one container. PlanExport merges given options, preset and defaults, has CheckValues fill the
 * layout, and refuses combinations the container cannot take. MakeExport relies on those checks:
 * it lays the pixels out once and hands them to the writer that plan.to selects. TExportHeader
 * joins several pictures in one C header: Start, then Add for each picture, then Finish. Add runs
 * MakeExport under a name that clashes with nothing taken so far.
 */
#include "core/export.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string_view>
#include <system_error>

#include "core/c_header.h"
#include "core/options.h"
#include "core/presets.h"

namespace pz {

namespace {

TStatus Usage(const std::string& text) {
  return Fail(TCode::kInvalidArgument, text);
}

std::string UnknownValue(const TOptionInfo& info, const std::string& value) {
  return "--" + std::string(info.name) + ": unknown value '" + value + "' (one of " +
         ChoiceList(info.choices, ", ") + ")";
}

bool IsExportOption(const TOptionInfo& info) {
  return std::string_view(info.command) == "export";
}

// The option's value: given, else the preset's setting, else the table's default; and
// whether it was given or set by the preset.
struct TValues {
  std::map<std::string, std::string, std::less<>> given;
  std::map<std::string, std::string, std::less<>> preset;

  // False when just the table's default applies, which lets CheckValues tell a wish from a
  // fallback.
  bool Set(std::string_view name) const { return given.contains(name) || preset.contains(name); }
  // The name must be one of export's options in the table, because the lookup's result is used
  // without a null test.
  std::string Of(std::string_view name) const {
    if (const auto found = given.find(name); found != given.end()) return found->second;
    if (const auto found = preset.find(name); found != preset.end()) return found->second;
    return FindOption("export", name)->defaultValue;
  }
};

template <class T>
T ChoiceOf(const TValues& values, std::string_view name) {
  // Call it for an option only after ChoiceIndex has accepted its value, since a failed parse
  // would go unnoticed here.
  T value{};
  (void)Parse(values.Of(name), value);  // checked before
  return value;
}

// The containers whose text names the array.
bool TakesName(const std::string& to) {
  return to == "c" || to == "xbm" || to == "lvgl8-c" || to == "lvgl9-c";
}

std::string CodesText(const std::uint8_t codes[4]) {
  std::string text;
  for (int i = 0; i < 4; ++i) text += (i ? "," : "") + std::to_string(codes[i]);
  return text;
}

// Each table option's own check, in the table's order: a choice it does not name, codes
// out of the pack's range, a stride alignment out of range or without a stride, a name
// no C array can have, an attribute that cannot stand in a header.
TStatus CheckValues(const TValues& values, TExportPlan& plan) {
  TLayout& layout = plan.layout;
  // The table's order matters, as later rows read what earlier ones set: pack must precede codes,
  // row-padding must precede stride-align, and pixel-order must precede scan, or its default would
  // overwrite the lsb-first order that pages choose.
  for (const TOptionInfo& info : Options()) {
    if (!IsExportOption(info) || info.kind == TOptionKind::kFlag) continue;
    const std::string_view name = info.name;
    const std::string value = values.Of(name);
    if (info.kind == TOptionKind::kChoice) {
      // A choice without a default may be left out (--preset, --color-format).
      if (value.empty() && *info.defaultValue == '\0') continue;
      if (ChoiceIndex(info.choices, value) < 0) return Usage(UnknownValue(info, value));
    }
    if (name == "pack") layout.pack = ChoiceOf<TPack>(values, name);
    if (name == "pixel-order") layout.pixelOrder = ChoiceOf<TPixelOrder>(values, name);
    if (name == "scan") {
      layout.scan = ChoiceOf<TScan>(values, name);
      // A page's byte is a column with its top pixel in bit 0 (MONO_VLSB, SSD13xx), unless
      // asked.
      if (layout.scan == TScan::kPages && !values.Set("pixel-order"))
        layout.pixelOrder = TPixelOrder::kLsbFirst;
    }
    if (name == "origin") layout.origin = ChoiceOf<TOrigin>(values, name);
    if (name == "plane-order") layout.planeOrder = ChoiceOf<TPlaneOrder>(values, name);
    if (name == "row-padding") layout.rowPadding = ChoiceOf<TRowPadding>(values, name);
    if (name == "codes") {
      // The pack's own values unless chosen; --invert (which excludes --codes) overrides
      // a preset's.
      const bool invert = values.given.contains("invert");
      DefaultCodes(layout.pack, invert, layout.codes);
      // Given codes win, then a preset's unless --invert is given. Otherwise the defaults just
      // stored stand and codesChosenBy stays empty, which later makes CheckSharedCodes refuse
      // merged greys instead of warning about them.
      const bool chosen = values.given.contains(name) || (values.preset.contains(name) && !invert);
      if (!chosen) continue;
      const bool twoBits = layout.pack == TPack::k2bpp || layout.pack == TPack::kPlanes;
      if (!ParseCodes(value, layout.pack, layout.codes))
        return Usage("--codes: '" + value + "' is not " +
                     (twoBits ? std::string("the four codes 0, 1, 2 and 3 in some order")
                              : "four values from 0 to " + std::to_string(CodeMax(layout.pack)) +
                                    " (" + NameOf(layout.pack) + ")") +
                     ", as A,B,C,D");
      // Kept as the opening words of a later warning, for example "--codes 0,0,1,1".
      plan.codesChosenBy = values.given.contains(name) ? "--codes " + CodesText(layout.codes)
                                                       : "--preset " + plan.preset + " (codes " +
                                                             CodesText(layout.codes) + ")";
    }
    // The default is not parsed, so without a setting the layout keeps its initial alignment.
    if (name == "stride-align" && values.Set(name)) {
      const auto [end, error] =
          std::from_chars(value.data(), value.data() + value.size(), layout.strideAlign);
      // The parse must use up the whole text: "4x" reads as 4 but stops before the x, and is
      // refused like a number outside the table's range.
      if (error != std::errc() || end != value.data() + value.size() ||
          layout.strideAlign < info.low || layout.strideAlign > info.high)
        return Usage("--stride-align: '" + value + "' is not " + info.refusal);
      // An alignment of 1 adds nothing to a line, so it is accepted even without row padding.
      if (layout.strideAlign > 1 && layout.rowPadding == TRowPadding::kNone)
        return Usage("--stride-align: lines that run on (--row-padding none) have no stride");
    }
    // The core's refusals start with the argument's name; here it is the option.
    TStatus checked;
    // An empty name passes, as MakeExport then derives one from the file name.
    if (name == "name" && !value.empty()) checked = CheckArrayName(value);
    if (name == "attribute") checked = CheckAttribute(value);
    if (!checked.Ok()) return Usage("--" + checked.text);
  }
  // Here --invert has replaced the preset's codes, so the loop recorded no chooser. Naming both
  // options marks the codes as the user's choice, and shared greys then bring a warning, not a
  // refusal.
  if (values.given.contains("invert") && plan.codesChosenBy.empty() && !plan.preset.empty() &&
      values.preset.contains("codes"))
    plan.codesChosenBy =
        "--preset " + plan.preset + " --invert (codes " + CodesText(layout.codes) + ")";
  return {};
}

}  // namespace

// Fills the plan from scratch. On failure the plan may be partly filled, so use it only when the
// status is Ok.
TStatus PlanExport(const std::vector<TExportOption>& given, TExportPlan& plan) {
  plan = TExportPlan();
  TValues values;
  for (const TExportOption& option : given) {
    const TOptionInfo* info = FindOption("export", option.name);
    if (info == nullptr) return Usage("--" + option.name + ": export has no such option");
    // A flag set to false is as if not given.
    if (info->kind == TOptionKind::kFlag && option.value != "true") {
      values.given.erase(option.name);
      continue;
    }
    // A repeated option keeps its last value.
    values.given[option.name] = option.value;
  }
  // As the command line's parser refuses them.
  for (const auto& [name, value] : values.given) {
    // One side of a pair naming the other in the table is enough, because each given option is
    // looked up in turn.
    const char* excludes = FindOption("export", name)->excludes;
    if (*excludes && values.given.contains(excludes))
      return Usage("--" + std::string(excludes) + " excludes --" + name);
  }
  // Read before the preset's settings are loaded, and before CheckValues, which quotes the preset
  // in its messages.
  plan.preset = values.Of("preset");
  if (!plan.preset.empty()) {
    const TPreset* preset = FindPreset(plan.preset);
    if (preset == nullptr) return Usage(UnknownValue(*FindOption("export", "preset"), plan.preset));
    // Settings go in a map of their own, so a given option beats the preset wherever it stood
    // among the arguments.
    for (const TPresetSetting& setting : preset->settings)
      values.preset[setting.option] = setting.value;
  }
  // Read after the preset is loaded, since a preset may set the container too.
  plan.to = values.Of("to");
  if (plan.to.empty()) return Usage("--to is required");
  // An LVGL preset written to another container (--to bin) keeps its layout alone.
  if (!plan.to.starts_with("lvgl")) values.preset.erase("color-format");
  // Runs after the erase above. A color-format the user gave is still in the given map and is
  // refused further down for a container that is not LVGL.
  if (const TStatus checked = CheckValues(values, plan); !checked.Ok()) return checked;

  const std::string& to = plan.to;
  const TLayout& layout = plan.layout;
  plan.name = values.Of("name");
  plan.attribute = values.Of("attribute");
  plan.colorFormat = values.Of("color-format");
  plan.lvgl = to.starts_with("lvgl");
  plan.png = to == "png" || to == "png-palette";
  plan.binary = to == "bin" || plan.png || to == "lvgl8-bin" || to == "lvgl9-bin";
  // Given, or the table's default (which no container but these reads).
  const std::string panelGreys = values.Of("panel-greys");
  // The texts are compared, so spelling out the default counts as not given.
  plan.greysGiven = panelGreys != FindOption("export", "panel-greys")->defaultValue;
  if (!TakesName(to) && (!plan.name.empty() || !plan.attribute.empty()))
    return Usage("--name and --attribute are for --to c");
  // XBM and the LVGL C files got past the test above because they take a name, but an attribute is
  // for plain C alone.
  if (to != "c" && !plan.attribute.empty()) return Usage("--attribute is for --to c");
  if (plan.png && (layout.scan == TScan::kPages || layout.strideAlign > 1))
    return Usage("--to " + to +
                 ": a PNG holds rows or columns; --scan pages and --stride-align do not apply");
  // Tested after the scan: --scan pages also turns the pixel order to lsb-first when none is
  // asked, and would otherwise get this less exact message.
  if (plan.png && (layout.pack != TPack::k2bpp || layout.pixelOrder != TPixelOrder::kMsbFirst ||
                   layout.rowPadding != TRowPadding::kByte))
    return Usage("--to " + to +
                 ": a PNG's rows are 2bpp, msb-first and padded to a byte; only --scan, "
                 "--origin and the codes apply");
  if (!plan.lvgl && !plan.colorFormat.empty())
    return Usage("--color-format is for --to lvgl8-c, lvgl8-bin, lvgl9-c and lvgl9-bin");
  if (!plan.lvgl && to != "png-palette" && plan.greysGiven)
    return Usage("--panel-greys is for --to png-palette and the LVGL images");
  if (plan.greysGiven) {
    const TStatus read = ReadColors("export", "panel-greys", panelGreys, plan.greys);
    if (!read.Ok()) return Usage(read.text);
  }
  // Containers other than LVGL's get k9 as well, which has no effect as MakeExport uses the image
  // only for LVGL output.
  plan.lvglImage.version = to.starts_with("lvgl8") ? TLvglVersion::k8 : TLvglVersion::k9;
  // Must follow the reading of the greys above, or the image would miss the user's colours.
  plan.lvglImage.greys = plan.greys;
  return {};
}

namespace {

// A pack that tells fewer values apart than the picture has greys merges some of them: a
// choice the user makes with --codes or a preset, then told how many pixels it touches.
TStatus CheckSharedCodes(const TExportPlan& plan, const std::uint8_t* indexes, std::int32_t width,
                         std::int32_t height, std::string& warning) {
  const TSharedCodes shared = SharedCodes(indexes, width, height, plan.layout.codes);
  if (shared.pixels == 0) return {};
  // Multiplied in 64 bits, as a large picture overflows 32: 50000 x 50000 is 2,500,000,000 pixels.
  const std::string pixels = " (" + std::to_string(shared.pixels) + " of " +
                             std::to_string(std::int64_t{width} * height) + " pixels)";
  // With no chooser on record the loss would come as a surprise, so it is an error. Chosen codes
  // give a warning and the export goes on.
  if (plan.codesChosenBy.empty())
    return Usage(std::string("--pack ") + NameOf(plan.layout.pack) +
                 " cannot tell the picture's greys apart: " + shared.greys + pixels +
                 "; choose the values with --codes (such as 0,0,1,1) or encode the picture "
                 "with --reduce --levels 2");
  warning = plan.codesChosenBy + ": " + shared.greys + pixels + ", so the panel shows them alike";
  return {};
}

// A container that cannot hold the layout or the picture's size is the options' mistake.
TStatus Refused(const TStatus& status, const std::string& to) {
  // Just invalid arguments are reworded to name the container. Other failures, such as a range
  // error, keep their code and text.
  if (status.code == TCode::kInvalidArgument) return Usage("--to " + to + ": " + status.text);
  return status;
}

// A color-format that was asked for is taken as it is, and its fit with the layout is left to the
// LVGL calls that follow. Without one, the format comes from the layout's shape.
TStatus LvglImageOf(const TExportPlan& plan, const TLayoutShape& shape, TLvglImage& image) {
  image = plan.lvglImage;
  if (!plan.colorFormat.empty())
    (void)Parse(plan.colorFormat, image.format);  // checked before
  else if (!LvglFormatFor(shape, image.format))
    return Usage("--to " + plan.to +
                 ": LVGL's colour formats take one plane of 1, 2 or 8 bits a pixel");
  const bool indexed = image.format == TLvglFormat::kI1 || image.format == TLvglFormat::kI2;
  // Only the indexed formats I1 and I2 carry a palette, so greys given for another format would be
  // lost silently.
  if (plan.greysGiven && !indexed)
    return Usage(std::string("--panel-greys: LVGL's ") + NameOf(image.format) + " has no palette");
  return {};
}

}  // namespace

// The plan must come from a successful PlanExport, as the option values are not checked again. The
// warning is set before the layout is made, so it can be present even when a later step fails.
TStatus MakeExport(const TExportPlan& plan, const std::uint8_t* indexes, std::int32_t width,
                   std::int32_t height, const std::string& fileName, const std::string& sourceName,
                   TExportOutput& output) {
  output = TExportOutput();
  const std::string& to = plan.to;
  const TLayout& layout = plan.layout;
  if (const TStatus shared = CheckSharedCodes(plan, indexes, width, height, output.warning);
      !shared.Ok())
    return shared;
  std::vector<std::uint8_t> bytes;
  if (const TStatus laid = ExportLayout(indexes, width, height, layout, bytes); !laid.Ok())
    return laid;
  TLayoutShape shape;
  if (const TStatus shaped = ShapeOf(layout, width, height, shape); !shaped.Ok()) return shaped;
  const std::string arrayName = plan.name.empty() ? IdentifierFor(fileName) : plan.name;

  if (to == "bin") {
    output.bytes = std::move(bytes);
    return {};
  }
  if (plan.png) {
    // The layout's lines become the PNG's rows, so the size comes from the shape: where a line is
    // a column of the picture, width and height change places.
    output.pngWidth = shape.lineLength;
    output.pngHeight = shape.lines;
    output.lineBytes = shape.lineBytes;
    // The pixels hold codes, not grey indexes, so the palette has to be in code order: with codes
    // 3,2,1,0, grey 0 is stored as 3 and looks up entry 3.
    if (to == "png-palette") output.pngPalette = PaletteInCodeOrder(layout.codes, 4, plan.greys);
    output.bytes = std::move(bytes);
    return {};
  }
  if (to == "lvgl8-bin" || to == "lvgl9-bin") {
    TLvglImage image;
    if (const TStatus made = LvglImageOf(plan, shape, image); !made.Ok()) return made;
    return Refused(MakeLvglBin(image, bytes, layout, shape, output.bytes), to);
  }
  // An LVGL image the layout cannot make is refused before its size is.
  TLvglImage image;
  // For C and the other text containers the image stays at its initial state and is not read.
  if (plan.lvgl) {
    if (const TStatus made = LvglImageOf(plan, shape, image); !made.Ok()) return made;
    if (const TStatus checked = Refused(CheckLvglImage(image, layout, shape), to); !checked.Ok())
      return checked;
  }
  // Limits the text containers alone, since the binary ones have returned by now.
  if (static_cast<std::int64_t>(bytes.size()) > kMaxExportBytes)
    return Fail(TCode::kRangeError, "the layout gives " + std::to_string(bytes.size()) +
                                        " bytes; --to " + to + " takes up to " +
                                        std::to_string(kMaxExportBytes) + " (--to bin takes any)");
  if (to == "c") {
    output.text =
        MakeLayoutHeader(bytes, width, height, layout, arrayName, plan.attribute, sourceName);
    return {};
  }
  if (to == "micropython") {
    // A framebuf format is passed on only for a plan made with a preset; otherwise the text is
    // empty.
    output.text = MakeMicroPython(bytes, width, height, layout, sourceName,
                                  plan.preset.empty() ? "" : FramebufFormatOf(layout));
    return {};
  }
  if (to == "xbm") return Refused(MakeXbm(bytes, layout, shape, arrayName, output.text), to);
  // What remains is lvgl8-c and lvgl9-c. A container added to the table needs its own branch
  // above, or it ends up here.
  return Refused(MakeLvglC(image, bytes, layout, shape, arrayName, sourceName, output.text), to);
}

namespace {

// The names a header defines: its macros (PROGMEM aside, which each defines only where no
// one has) and its array.
std::vector<std::string> NamesDefined(const std::string& text, const std::string& array) {
  // The array's name comes first, then each macro's name up to the first space: "#define
  // LOGO_WIDTH 16" adds LOGO_WIDTH.
  std::vector<std::string> names{array};
  constexpr std::string_view kDefine = "#define ";
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    // A last line without a newline runs to the end of the text, and the step past it ends the
    // loop.
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    if (line.starts_with(kDefine)) {
      const std::string_view rest = line.substr(kDefine.size());
      const std::string name(rest.substr(0, rest.find(' ')));
      if (name != "PROGMEM") names.push_back(name);
    }
    at = end + 1;
  }
  return names;
}

bool AnyTaken(const std::vector<std::string>& names, const std::vector<std::string>& taken) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    return std::find(taken.begin(), taken.end(), name) != taken.end();
  });
}

}  // namespace

TStatus TExportHeader::Start(const TExportPlan& plan, const std::string& tableFileName) {
  *this = TExportHeader();
  if (plan.to != "c") return Usage("one header of several pictures takes --to c");
  plan_ = plan;
  table_ = plan.name.empty() ? IdentifierFor(tableFileName) : plan.name;
  // The plan's name has gone to the table, so it is cleared and each picture is named after its
  // own file.
  plan_.name.clear();
  const std::string macro = Upper(table_);
  // Reserves what Finish will define, so that no picture can take it. With a table called icons, a
  // picture that would be icons_table becomes icons_table_2.
  taken_ = {macro + "_H", macro + "_COUNT", table_ + "_count", table_ + "_table",
            table_ + "_picture"};
  return {};
}

TStatus TExportHeader::Add(const std::uint8_t* indexes, std::int32_t width, std::int32_t height,
                           const std::string& fileName, const std::string& sourceName,
                           std::string& warning) {
  warning.clear();
  TLayoutShape shape;
  if (const TStatus shaped = ShapeOf(plan_.layout, width, height, shape); !shaped.Ok())
    return shaped;
  // The names the picture's text would define, found from a text without its bytes.
  const std::string base = IdentifierFor(fileName);
  std::string name = base;
  std::vector<std::string> names;
  // Tries base, base_2, base_3 and so on. The names are collected anew each time because the
  // macros change with the array's name. Macros are compared too, so Logo and logo clash through
  // LOGO_WIDTH although C tells the arrays apart.
  for (int n = 2;; ++n) {
    names = NamesDefined(
        MakeLayoutHeader({}, width, height, plan_.layout, name, plan_.attribute, ""), name);
    if (NameProblem(name).empty() && !AnyTaken(names, taken_)) break;
    name = base + "_" + std::to_string(n);
  }
  TExportPlan plan = plan_;
  plan.name = name;
  TExportOutput output;
  const TStatus made = MakeExport(plan, indexes, width, height, fileName, sourceName, output);
  // Copied before the status is tested, so the caller gets the warning even if the export failed.
  warning = output.warning;
  if (!made.Ok()) return made;
  // MakeExport limits one picture, this the sum. The total is kept when it passes the limit, so
  // further pictures are refused as well.
  bytes_ += shape.size;
  if (bytes_ > kMaxExportBytes)
    return Fail(TCode::kRangeError, "the pictures' layouts give " + std::to_string(bytes_) +
                                        " bytes or more; one header takes up to " +
                                        std::to_string(kMaxExportBytes));
  // The text, the taken names and the entry are added together, and only once nothing can fail any
  // more: Finish writes table rows that refer to arrays and macros in this text.
  arrays_ += output.text + "\n";
  taken_.insert(taken_.end(), names.begin(), names.end());
  entries_.push_back({name, width, height});
  return {};
}

// Changes no state, so it may be called again, or between two calls of Add for the header so far.
std::string TExportHeader::Finish() const {
  const std::string macro = Upper(table_);
  std::string out = "/* " + table_ + ": " + std::to_string(entries_.size()) +
                    " pictures, written by pallarizer-cli export. Each picture's array and\n"
                    " * macros are as --to c writes them; " +
                    table_ + "_table lists them. */\n";
  out += "#ifndef " + macro + "_H\n#define " + macro +
         "_H\n\n#include <stddef.h>\n"
         "#include <stdint.h>\n\n";
  // The arrays go before the table, whose rows use their names and macros.
  out += arrays_;
  out += "#define " + macro + "_COUNT " + std::to_string(entries_.size()) + "\n\n";
  out += "struct " + table_ +
         "_picture {\n"
         "    const char* name; /* the array's */\n"
         "    const uint8_t* data;\n"
         "    size_t size;\n"
         "    int32_t width, height; /* the picture's, in pixels */\n"
         "};\n\n";
  out += "static const size_t " + table_ + "_count = " + macro + "_COUNT;\n";
  out +=
      "static const struct " + table_ + "_picture " + table_ + "_table[" + macro + "_COUNT] = {\n";
  // A picture named logo gives the row {"logo", logo, LOGO_SIZE, LOGO_WIDTH, LOGO_HEIGHT}, so
  // these macro names must match those MakeLayoutHeader writes.
  for (const TEntry& entry : entries_) {
    const std::string m = Upper(entry.name);
    out += "    {\"" + entry.name + "\", " + entry.name + ", " + m + "_SIZE, " + m + "_WIDTH, " +
           m + "_HEIGHT},\n";
  }
  out += "};\n\n#endif /* " + macro + "_H */\n";
  return out;
}

}  // namespace pz
