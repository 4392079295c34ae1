// The option table and the setter that walks it. Each option is one entry: its
// declaration (TOptionInfo) and, for encode --reduce's, what a value it took does to
// TReduceOptions (apply) and where CheckOptions finds it again (read).
#include "core/options.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include "core/layout.h"
#include "core/reduce.h"

namespace pz {

namespace {

// --- Parsing the options' texts ---------------------------------------------------------

// The whole of text as a number, or false. A stream in the classic locale, not
// from_chars: WebAssembly's standard library cannot read floats with it, and every front
// end must read the same numbers.
bool ParseFloat(std::string_view text, float& value) {
  if (text.empty() || text.front() == '+' || std::isspace(static_cast<unsigned char>(text.front())))
    return false;
  std::istringstream in{std::string(text)};
  in.imbue(std::locale::classic());
  in >> value;
  return !in.fail() && in.get() == std::char_traits<char>::eof() && std::isfinite(value);
}

bool ParseInt(std::string_view text, int& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

std::string Lower(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "RRGGBB", "#RRGGBB", "#RGB" or a plain colour name; opaque only, as a background or a
// panel's grey covers what is under it.
bool ParseColor(std::string_view text, TColor& color) {
  static constexpr std::pair<const char*, std::uint32_t> kNames[] = {
      {"black", 0x000000},     {"white", 0xFFFFFF},     {"grey", 0x808080},
      {"gray", 0x808080},      {"silver", 0xC0C0C0},    {"dimgray", 0x696969},
      {"dimgrey", 0x696969},   {"darkgray", 0xA9A9A9},  {"darkgrey", 0xA9A9A9},
      {"lightgray", 0xD3D3D3}, {"lightgrey", 0xD3D3D3}, {"red", 0xFF0000},
      {"green", 0x008000},     {"lime", 0x00FF00},      {"blue", 0x0000FF},
      {"yellow", 0xFFFF00},    {"cyan", 0x00FFFF},      {"aqua", 0x00FFFF},
      {"magenta", 0xFF00FF},   {"fuchsia", 0xFF00FF},   {"maroon", 0x800000},
      {"navy", 0x000080},      {"olive", 0x808000},     {"purple", 0x800080},
      {"teal", 0x008080},      {"orange", 0xFFA500}};
  const std::string name = Lower(text);
  for (const auto& [known, rgb] : kNames) {
    if (name == known) {
      color = static_cast<TColor>((rgb >> 16) | (rgb & 0xFF00) | (rgb & 0xFF) << 16);
      return true;
    }
  }
  std::string_view hex = text;
  if (hex.starts_with('#'))
    hex.remove_prefix(1);
  else if (hex.size() != 6)
    return false;
  std::uint32_t rgb = 0;
  if (hex.size() != 6 && hex.size() != 3) return false;
  for (char c : hex) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    rgb = rgb << (hex.size() == 3 ? 8 : 4) |
          static_cast<std::uint32_t>(d * (hex.size() == 3 ? 17 : 1));
  }
  color = static_cast<TColor>((rgb >> 16) | (rgb & 0xFF00) | (rgb & 0xFF) << 16);
  return true;
}

// "" and "true" set a flag, "false" clears it.
bool ParseFlag(std::string_view text, bool& value) {
  if (text.empty() || text == "true")
    value = true;
  else if (text == "false")
    value = false;
  else
    return false;
  return true;
}

// --- Values -----------------------------------------------------------------------------

// A value of any kind, as the setter read it and apply takes it.
struct TValue {
  bool on = false;
  float number = 0;
  float second = 0;
  bool hasSecond = false;
  int width = 0;
  int height = 0;
  TColor color = clWhite;
  std::array<TColor, 4> colors{};
  std::string_view text;
};

bool InRange(double low, double high, float v) {
  return !(v < static_cast<float>(low) || v > static_cast<float>(high));
}

// Whether a value read from text or from TReduceOptions lies within its option's range:
// the one range check there is.
bool Fits(const TOptionInfo& info, const TValue& v) {
  switch (info.kind) {
    case TOptionKind::kNumber:
      if (!InRange(info.low, info.high, v.number)) return false;
      if (info.step > 0 && std::fmod(v.number, static_cast<float>(info.step)) != 0) return false;
      return !v.hasSecond || InRange(info.secondLow, info.secondHigh, v.second);
    case TOptionKind::kSize:
      return v.width >= info.low && v.height >= info.low && v.width <= info.high &&
             v.height <= info.high && std::int64_t{v.width} * v.height <= kMaxPixels;
    default:
      return true;
  }
}

// text as a value of info's kind (not yet checked against its range), or false.
bool Read(const TOptionInfo& info, std::string_view text, TValue& v) {
  v.text = text;
  switch (info.kind) {
    case TOptionKind::kFlag:
      return ParseFlag(text, v.on);
    case TOptionKind::kNumber: {
      if (info.step > 0) {
        int whole = 0;
        if (!ParseInt(text, whole)) return false;
        v.number = static_cast<float>(whole);
        return true;
      }
      const bool pair = info.secondHigh > info.secondLow;
      const std::size_t comma = pair ? text.find(',') : std::string_view::npos;
      if (!ParseFloat(text.substr(0, comma), v.number)) return false;
      v.hasSecond = comma != std::string_view::npos;
      return !v.hasSecond || ParseFloat(text.substr(comma + 1), v.second);
    }
    case TOptionKind::kChoice:
      return ChoiceIndex(info.choices, text) >= 0;
    case TOptionKind::kSize: {
      const std::size_t x = text.find_first_of("xX");
      return x != std::string_view::npos && ParseInt(text.substr(0, x), v.width) &&
             ParseInt(text.substr(x + 1), v.height);
    }
    case TOptionKind::kColor:
      return ParseColor(text, v.color);
    case TOptionKind::kColorList: {
      std::size_t from = 0;
      for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t comma = i < 3 ? text.find(',', from) : text.size();
        if (comma == std::string_view::npos) return false;
        std::string_view item = text.substr(from, comma - from);
        if (item.starts_with('#')) item.remove_prefix(1);
        if (item.size() != 6 || !ParseColor(item, v.colors[i]) ||
            (i > 0 && Luminance(v.colors[i]) <= Luminance(v.colors[i - 1])))
          return false;
        from = comma + 1;
      }
      return true;
    }
    case TOptionKind::kText:
      return true;
  }
  return false;
}

TStatus Refuse(const TOptionInfo& info, std::string_view value) {
  return Fail(TCode::kInvalidArgument, "--" + std::string(info.name) + ": '" + std::string(value) +
                                           "' is not " + info.refusal);
}

// A number as a user would type it back.
std::string Format(float v) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << v;
  return out.str();
}

// --- The table ----------------------------------------------------------------------------

using TApply = void (*)(TReduceOptions&, const TValue&);
using TReadBack = TValue (*)(const TReduceOptions&);

struct TEntry {
  TOptionInfo info;
  TApply apply = nullptr;    // encode --reduce's options: what a value does
  TReadBack read = nullptr;  // and where CheckOptions finds it again, for a range
};

TValue Number(float number) {
  TValue v;
  v.number = number;
  return v;
}

// "floyd-steinberg|...|bayer|bayer:2|...|none": what ParseDither takes, from its list.
const std::string& DitherNames() {
  static const std::string names = [] {
    std::string text;
    for (const TDitherInfo& info : DitherInfos()) {
      text += (text.empty() ? "" : "|") + std::string(info.name);
      if (std::string_view(info.name) == "bayer")
        for (int size : kBayerSizes) text += "|bayer:" + std::to_string(size);
    }
    return text;
  }();
  return names;
}

// The dithers in words, bayer with its sizes: "floyd-steinberg" + first + ", ..., bayer[:2|4|8|16],
// blue-noise or none".
std::string DitherWords(std::string_view first) {
  std::string text;
  const std::vector<TDitherInfo>& infos = DitherInfos();
  for (std::size_t i = 0; i < infos.size(); ++i) {
    if (i > 0) text += i + 1 == infos.size() ? " or " : ", ";
    text += infos[i].name;
    if (i == 0) text += first;
    if (std::string_view(infos[i].name) == "bayer") {
      std::string sizes;
      for (int size : kBayerSizes) sizes += (sizes.empty() ? "" : "|") + std::to_string(size);
      text += "[:" + sizes + "]";
    }
  }
  return text;
}

// The names of a layout axis, as layout.cpp spells them.
template <class T>
std::string Names(std::initializer_list<T> all) {
  std::string text;
  for (const T each : all) text += (text.empty() ? "" : "|") + std::string(NameOf(each));
  return text;
}

// "2bpp (the default) or planes": a choice's help from its names.
std::string ChoiceHelp(const std::string& choices, bool withDefault) {
  std::string text;
  const std::vector<std::string> names = ChoiceNames(choices.c_str());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
    if (i == 0 && withDefault) text += " (the default)";
  }
  return text;
}

// Texts made from other lists, kept for the table's const char*s.
const char* Keep(std::string text) {
  static std::vector<std::unique_ptr<std::string>> kept;
  kept.push_back(std::make_unique<std::string>(std::move(text)));
  return kept.back()->c_str();
}

const std::vector<TEntry>& Entries() {
  using K = TOptionKind;
  static const std::vector<TEntry> entries = [] {
    const char* dithers = Keep(DitherNames());
    const char* packs = Keep(Names({TPack::k2bpp, TPack::kPlanes}));
    const char* pixelOrders = Keep(Names({TPixelOrder::kMsbFirst, TPixelOrder::kLsbFirst}));
    const char* scans = Keep(Names({TScan::kRows, TScan::kColumns}));
    const char* origins = Keep(Names(
        {TOrigin::kTopLeft, TOrigin::kTopRight, TOrigin::kBottomLeft, TOrigin::kBottomRight}));
    const char* planeOrders = Keep(Names({TPlaneOrder::kLowHigh, TPlaneOrder::kHighLow}));
    const char* paddings = Keep(Names({TRowPadding::kByte, TRowPadding::kNone}));
    const char* flagRefusal = "true or false (or nothing)";
    const auto help = [](const char* choices) { return Keep(ChoiceHelp(choices, true)); };
    // clang-format off
    std::vector<TEntry> list{
      {{"reduce", "resize", "WxH",
        "the panel's size: fit the picture to it (the picture's own otherwise)",
        K::kSize, 1, kMaxPanelSide, 0, 0, 0, "", "", "reduce", "", "a size WxH such as 320x240"},
       [](TReduceOptions& o, const TValue& v) { o.width = v.width; o.height = v.height; }},
      {{"reduce", "fit", "FIT",
        "how the picture meets the panel's size: contain (the default; pads with the "
        "background), cover (crops) or stretch",
        K::kChoice, 0, 0, 0, 0, 0, "contain|cover|stretch", "contain", "resize", "",
        "a fit: contain, cover or stretch"},
       [](TReduceOptions& o, const TValue& v) {
         o.fit = static_cast<TFit>(ChoiceIndex("contain|cover|stretch", v.text)); }},
      {{"reduce", "filter", "FILTER",
        "scaling: lanczos (the default), mitchell, box, or nearest for crisp pixel art",
        K::kChoice, 0, 0, 0, 0, 0, "lanczos|mitchell|box|nearest", "lanczos", "reduce", "",
        "a filter: lanczos, mitchell, box or nearest"},
       [](TReduceOptions& o, const TValue& v) {
         o.filter = static_cast<TFilter>(ChoiceIndex("lanczos|mitchell|box|nearest", v.text)); }},
      {{"reduce", "background", "COLOR", "under transparency and around a contained picture (white)",
        K::kColor, 0, 0, 0, 0, 0, "", "FFFFFF", "reduce", "",
        "an opaque colour such as FFFFFF, #808080 or black"},
       [](TReduceOptions& o, const TValue& v) { o.background = v.color; }},
      {{"reduce", "rotate", "DEGREES", "turn clockwise by 90, 180 or 270, for a panel mounted sideways",
        K::kNumber, 0, 270, 90, 0, 0, "", "0", "reduce", "", "a clockwise turn: 90, 180 or 270"},
       [](TReduceOptions& o, const TValue& v) { o.rotate = static_cast<int>(v.number); },
       [](const TReduceOptions& o) { return Number(static_cast<float>(o.rotate)); }},
      {{"reduce", "flip", "h|v", "mirror left for right (h) or top for bottom (v), after rotating",
        K::kChoice, 0, 0, 0, 0, 0, "none|h|v", "none", "reduce", "",
        "a mirror: h (left for right) or v (top for bottom)"},
       [](TReduceOptions& o, const TValue& v) {
         o.flip = static_cast<TFlip>(ChoiceIndex("none|h|v", v.text)); }},
      {{"reduce", "invert", "", "black for white: level i becomes level 3 - i",
        K::kFlag, 0, 0, 0, 0, 0, "", "false", "reduce", "", flagRefusal},
       [](TReduceOptions& o, const TValue& v) { o.invert = v.on; }},
      {{"reduce", "gamma", "G", "above 1 brightens the middle tones, below 1 darkens them (1)",
        K::kNumber, 0.1, 10, 0, 0, 0, "", "1", "reduce", "",
        "a gamma from 0.1 to 10 (1 changes nothing)"},
       [](TReduceOptions& o, const TValue& v) { o.gamma = v.number; },
       [](const TReduceOptions& o) { return Number(o.gamma); }},
      {{"reduce", "brightness", "B", "-1..1, added to every value (0)",
        K::kNumber, -1, 1, 0, 0, 0, "", "0", "reduce", "", "a brightness from -1 to 1"},
       [](TReduceOptions& o, const TValue& v) { o.brightness = v.number; },
       [](const TReduceOptions& o) { return Number(o.brightness); }},
      {{"reduce", "contrast", "C", "-1..1: above 0 steeper around the middle grey (0)",
        K::kNumber, -1, 1, 0, 0, 0, "", "0", "reduce", "", "a contrast from -1 to 1"},
       [](TReduceOptions& o, const TValue& v) { o.contrast = v.number; },
       [](const TReduceOptions& o) { return Number(o.contrast); }},
      {{"reduce", "auto-levels", "",
        "stretch the picture's own darkest and brightest (but 0.5% each) to black and white",
        K::kFlag, 0, 0, 0, 0, 0, "", "false", "reduce", "", flagRefusal},
       [](TReduceOptions& o, const TValue& v) { o.autoLevels = v.on; }},
      {{"reduce", "sharpen", "AMOUNT[,RADIUS]", "unsharp mask in linear light (radius 1 pixel)",
        K::kNumber, 0, 10, 0, 0.1, 100, "", "0", "reduce", "",
        "AMOUNT[,RADIUS]: an amount from 0 to 10, a radius from 0.1 to 100"},
       [](TReduceOptions& o, const TValue& v) {
         o.sharpenAmount = v.number;
         o.sharpenRadius = v.hasSecond ? v.second : 1;
       },
       [](const TReduceOptions& o) {
         TValue v = Number(o.sharpenAmount);
         v.second = o.sharpenRadius;
         v.hasSecond = true;
         return v;
       }},
      {{"reduce", "dither", "METHOD", Keep(DitherWords(" (the default)")),
        K::kChoice, 0, 0, 0, 0, 0, dithers, DitherInfos().front().name, "reduce", "",
        Keep("a dither: " + DitherWords(""))},
       [](TReduceOptions& o, const TValue& v) { (void)ParseDither(v.text, o.dither); }},
      {{"reduce", "strength", "S", "0..1: how much of the error or ordered offset is used (1)",
        K::kNumber, 0, 1, 0, 0, 0, "", "1", "reduce", "", "a strength from 0 to 1"},
       [](TReduceOptions& o, const TValue& v) { o.dither.strength = v.number; },
       [](const TReduceOptions& o) { return Number(o.dither.strength); }},
      {{"reduce", "serpentine", "", "error diffusion runs odd rows right to left (the default)",
        K::kFlag, 0, 0, 0, 0, 0, "", "true", "reduce", "no-serpentine", flagRefusal},
       [](TReduceOptions& o, const TValue& v) { o.dither.serpentine = v.on; }},
      {{"reduce", "no-serpentine", "", "every row left to right",
        K::kFlag, 0, 0, 0, 0, 0, "", "false", "reduce", "serpentine", flagRefusal},
       [](TReduceOptions& o, const TValue& v) { o.dither.serpentine = !v.on; }},
      {{"reduce", "keep-solid", "", "pixels already one of the greys stay and spread no error",
        K::kFlag, 0, 0, 0, 0, 0, "", "false", "reduce", "", flagRefusal},
       [](TReduceOptions& o, const TValue& v) { o.dither.keepSolid = v.on; }},
      {{"reduce", "panel-greys", "C0,C1,C2,C3",
        "what the panel really shows for levels 0..3, dark to bright: dithering aims at these",
        K::kColorList, 0, 0, 0, 0, 0, "", "000000,535353,A6A6A6,F9F9F9", "reduce", "",
        "four colours RRGGBB, dark to bright, such as 000000,4A4A4A,9C9C9C,F0F0F0"},
       [](TReduceOptions& o, const TValue& v) { o.dither.greys = v.colors; }},

      {{"encode", "layout", "LAYOUT", help("rle|packed"), K::kChoice, 0, 0, 0, 0, 0,
        "rle|packed", "rle"}},
      {{"encode", "palette", "RULE", "census (the default, the window's rule) or levels (see below)",
        K::kChoice, 0, 0, 0, 0, 0, "census|levels", "census"}},
      {{"decode", "format", "FORMAT", "the picture format (png with -o)", K::kChoice, 0, 0, 0, 0, 0,
        "png|bmp|ppm|pgm|tiff"}},

      {{"export", "to", "CONTAINER", Keep(ChoiceHelp("c|micropython|bin|png", false)), K::kChoice,
        0, 0, 0, 0, 0, "c|micropython|bin|png"}},
      {{"export", "pack", "PACK", help(packs), K::kChoice, 0, 0, 0, 0, 0, packs, "2bpp"}},
      {{"export", "pixel-order", "ORDER", help(pixelOrders), K::kChoice, 0, 0, 0, 0, 0,
        pixelOrders, "msb-first"}},
      {{"export", "scan", "SCAN", help(scans), K::kChoice, 0, 0, 0, 0, 0, scans, "rows"}},
      {{"export", "origin", "CORNER", help(origins), K::kChoice, 0, 0, 0, 0, 0, origins,
        "top-left"}},
      {{"export", "codes", "A,B,C,D", "the codes of black, dark grey, light grey and white (0,1,2,3)",
        K::kText, 0, 0, 0, 0, 0, "", "0,1,2,3"}},
      {{"export", "invert", "", "the codes 3,2,1,0", K::kFlag, 0, 0, 0, 0, 0, "", "false", "",
        "codes"}},
      {{"export", "plane-order", "ORDER", help(planeOrders), K::kChoice, 0, 0, 0, 0, 0,
        planeOrders, "low-high"}},
      {{"export", "row-padding", "PADDING", help(paddings), K::kChoice, 0, 0, 0, 0, 0, paddings,
        "byte"}},
      {{"export", "name", "NAME", "--to c: the array's name (default: from the file name)",
        K::kText}},
      {{"export", "attribute", "TEXT",
        "--to c: put TEXT before the array (PROGMEM, a section, an alignment)", K::kText}},
    };
    // clang-format on
    return list;
  }();
  return entries;
}

const TEntry* FindEntry(std::string_view command, std::string_view name) {
  for (const TEntry& entry : Entries())
    if (command == entry.info.command && name == entry.info.name) return &entry;
  return nullptr;
}

}  // namespace

const std::vector<TOptionInfo>& Options() {
  static const std::vector<TOptionInfo> infos = [] {
    std::vector<TOptionInfo> list;
    for (const TEntry& entry : Entries()) list.push_back(entry.info);
    return list;
  }();
  return infos;
}

const TOptionInfo* FindOption(std::string_view command, std::string_view name) {
  const TEntry* entry = FindEntry(command, name);
  return entry ? &entry->info : nullptr;
}

std::vector<std::string> ChoiceNames(const char* choices) {
  std::vector<std::string> names;
  std::string_view rest = choices;
  while (!rest.empty()) {
    const std::size_t bar = rest.find('|');
    names.emplace_back(rest.substr(0, bar));
    rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
  }
  return names;
}

int ChoiceIndex(const char* choices, std::string_view name) {
  const std::vector<std::string> names = ChoiceNames(choices);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

std::string ChoiceList(const char* choices, std::string_view last, std::string_view quote) {
  const std::vector<std::string> names = ChoiceNames(choices);
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? last : ", ";
    text += std::string(quote) + names[i] + std::string(quote);
  }
  return text;
}

const char* ChoicesOf(std::string_view command, std::string_view name) {
  const TOptionInfo* info = FindOption(command, name);
  return info ? info->choices : "";
}

bool RawLayoutOf(int choice, TRawLayout& layout) {
  if (choice < 0 || choice > 1) return false;
  layout = choice == 0 ? rlRLE : rlPacked;
  return true;
}

bool RawLayoutOf(std::string_view name, TRawLayout& layout) {
  return RawLayoutOf(ChoiceIndex(ChoicesOf("encode", "layout"), name), layout);
}

TStatus SetReduceOption(TReduceOptions& options, std::string_view name, std::string_view value) {
  const TEntry* entry = FindEntry("reduce", name);
  if (entry == nullptr)
    return Fail(TCode::kInvalidArgument, "--" + std::string(name) + ": no such reduce option");
  TValue v;
  if (!Read(entry->info, value, v) || !Fits(entry->info, v)) return Refuse(entry->info, value);
  entry->apply(options, v);
  return Ok();
}

TStatus CheckReduceRanges(const TReduceOptions& options) {
  for (const TEntry& entry : Entries()) {
    if (entry.read == nullptr) continue;
    const TValue v = entry.read(options);
    if (!Fits(entry.info, v))
      return Refuse(entry.info,
                    Format(v.number) + (v.hasSecond ? "," + Format(v.second) : std::string()));
  }
  return Ok();
}

const std::vector<TReduceOptionInfo>& ReduceOptionInfos() {
  static const std::vector<TReduceOptionInfo> infos = [] {
    std::vector<TReduceOptionInfo> list;
    for (const TOptionInfo& info : Options())
      if (std::string_view(info.command) == "reduce") list.push_back(info);
    return list;
  }();
  return infos;
}

}  // namespace pz
