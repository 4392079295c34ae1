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

#include "core/containers.h"
#include "core/layout.h"
#include "core/presets.h"
#include "core/reduce.h"

namespace pz {

namespace {

// --- Parsing the options' texts ---------------------------------------------------------

// The whole of text as a number, or false. A stream in the classic locale, not
// from_chars: WebAssembly's standard library cannot read floats with it, and every front
// end must read the same numbers.
bool ParseFloat(std::string_view text, float& value) {
  // Reading with >> would skip leading blanks and take a plus sign, so both are refused up front:
  // " 1" and "+1" fail, "-1" passes. The cast to unsigned char is needed because isspace is
  // undefined for negative char values.
  if (text.empty() || text.front() == '+' || std::isspace(static_cast<unsigned char>(text.front())))
    return false;
  // The stream needs a string of its own, since a string_view need not end in a NUL. value may be
  // overwritten even when the result is false, so callers must drop it on failure.
  std::istringstream in{std::string(text)};
  // The decimal separator is then a point whatever global locale the host program has set; "0,5"
  // stops at the comma and is refused below.
  in.imbue(std::locale::classic());
  in >> value;
  // get() must hit the end, which rejects leftovers: "1.5x" reads 1.5, finds the x and fails. A
  // number too large for a float sets the fail bit, and isfinite refuses infinities and NaN.
  return !in.fail() && in.get() == std::char_traits<char>::eof() && std::isfinite(value);
}

// The whole of text as a decimal int, or false. from_chars takes a minus sign but neither a plus
// sign nor blanks, and ignores the locale.
bool ParseInt(std::string_view text, int& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: the error code catches text without digits and numbers beyond int, the
  // end pointer catches a tail. "12x" stores 12 in value and still returns false.
  return error == std::errc() && end == text.data() + text.size();
}

// Works on ASCII letters alone, without tolower, so the result does not vary with the locale;
// other bytes pass unchanged.
std::string Lower(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The value 0..15 of a hex digit in either case, or -1, which ParseColor takes as the sign to
// refuse the whole text.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "RRGGBB", "#RRGGBB", "#RGB" or a plain colour name; opaque only, as a background or a
// panel's grey covers what is under it.
bool ParseColor(std::string_view text, TColor& color) {
  // Written as 0xRRGGBB, the order users type, and turned round to TColor's order when a name
  // matches.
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
  // Names match in any case. They are tried before the digits, which hides no colour: none of the
  // names above consists of hex digits alone.
  const std::string name = Lower(text);
  for (const auto& [known, rgb] : kNames) {
    if (name == known) {
      // TColor keeps red in the low byte and blue in the third, so the outer bytes trade places
      // and green stays. Orange, 0xFFA500, gives 0xFF | 0xA500 | 0 = 0x00A5FF.
      color = static_cast<TColor>((rgb >> 16) | (rgb & 0xFF00) | (rgb & 0xFF) << 16);
      return true;
    }
  }
  std::string_view hex = text;
  // Without the '#' the text must have six digits, so "#fff" is a colour and "fff" is not.
  if (hex.starts_with('#'))
    hex.remove_prefix(1);
  else if (hex.size() != 6)
    return false;
  std::uint32_t rgb = 0;
  // Still needed after the test above, which lets a '#' be followed by any number of digits:
  // "#FFFF" ends here.
  if (hex.size() != 6 && hex.size() != 3) return false;
  for (char c : hex) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    // A digit of the short form stands for a doubled one: 17 * d repeats it in both halves of a
    // byte, and the shift makes room for that byte. "#F80" grows as 0xFF, 0xFF88, 0xFF8800. With
    // six digits each adds just its four bits.
    rgb = rgb << (hex.size() == 3 ? 8 : 4) |
          static_cast<std::uint32_t>(d * (hex.size() == 3 ? 17 : 1));
  }
  // The same exchange of red and blue as for a name. color is written after the last digit has
  // been accepted, so a refused text leaves it alone.
  color = static_cast<TColor>((rgb >> 16) | (rgb & 0xFF00) | (rgb & 0xFF) << 16);
  return true;
}

// "" and "true" set a flag, "false" clears it.
bool ParseFlag(std::string_view text, bool& value) {
  // The empty text stands for an option given without a value. The words are matched exactly:
  // "True", "1" and "yes" are refused.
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
  // Read fills the fields that belong to the option's kind and leaves the others at these
  // defaults, so an apply function must look at its own kind's fields.
  bool on = false;
  int choice = -1;  // kChoice: its place among the choices
  float number = 0;
  float second = 0;
  // Tells a second number that was given from one left out; Fits skips second's range while this
  // is false.
  bool hasSecond = false;
  int width = 0;
  int height = 0;
  TColor color = clWhite;
  std::array<TColor, 4> colors{};
  std::array<int, 3> cuts{};
  // A view of the caller's text, not a copy: it may be used while the setter runs but must not be
  // stored in the options.
  std::string_view text;
};

// Both ends belong to the range. The limits are narrowed to float so that they are rounded just as
// the value was: a typed 0.1 then equals a limit of 0.1 exactly.
bool InRange(double low, double high, float v) {
  return !(v < static_cast<float>(low) || v > static_cast<float>(high));
}

// Whether a value read from text or from TReduceOptions lies within its option's range:
// the one range check there is.
bool Fits(const TOptionInfo& info, const TValue& v) {
  switch (info.kind) {
    case TOptionKind::kNumber:
      if (!InRange(info.low, info.high, v.number)) return false;
      // Multiples count from 0, not from low. With levels' range 2..4 and step 2, 3 leaves a
      // remainder of 1 and is refused; rotate's step of 90 leaves 0, 90, 180 and 270. A step of 0
      // admits fractions.
      if (info.step > 0 && std::fmod(v.number, static_cast<float>(info.step)) != 0) return false;
      // A missing second number is no error; the option's apply chooses what stands in for it.
      return !v.hasSecond || InRange(info.secondLow, info.secondHigh, v.second);
    case TOptionKind::kSize:
      // low and high bound each side on its own, and kMaxPixels bounds the area. The product is
      // taken in 64 bits because two sides that fit in an int can overflow it when multiplied.
      return v.width >= info.low && v.height >= info.low && v.width <= info.high &&
             v.height <= info.high && std::int64_t{v.width} * v.height <= kMaxPixels;
    // The other kinds have no range here: Read has already refused a wrong flag, choice or colour,
    // and a kText option of reduce's may bring its own check in readText.
    default:
      return true;
  }
}

// text as a value of info's kind (not yet checked against its range), or false.
bool Read(const TOptionInfo& info, std::string_view text, TValue& v) {
  // Kept for each kind, not just kText: dither is a kChoice, yet its apply parses the text again
  // rather than using the place in the list.
  v.text = text;
  switch (info.kind) {
    case TOptionKind::kFlag:
      return ParseFlag(text, v.on);
    case TOptionKind::kNumber: {
      // A step marks a whole number, so it is parsed as an int: "90.0" is refused for rotate
      // although its value would fit.
      if (info.step > 0) {
        int whole = 0;
        if (!ParseInt(text, whole)) return false;
        v.number = static_cast<float>(whole);
        return true;
      }
      // A second range that is not empty is what declares an option to take a pair; sharpen is the
      // one that does in this table.
      const bool pair = info.secondHigh > info.secondLow;
      // For a single number the comma is not looked for, so the full text goes to ParseFloat and
      // "1,5" fails on its tail. For a pair, "2,0.5" gives number 2 and second 0.5, while "2,"
      // fails on the empty second part.
      const std::size_t comma = pair ? text.find(',') : std::string_view::npos;
      if (!ParseFloat(text.substr(0, comma), v.number)) return false;
      v.hasSecond = comma != std::string_view::npos;
      return !v.hasSecond || ParseFloat(text.substr(comma + 1), v.second);
    }
    case TOptionKind::kChoice:
      // The match is exact, case included. The place found is cast straight to an enum by several
      // apply functions, so the order of an option's choices is part of its meaning.
      v.choice = ChoiceIndex(info.choices, text);
      return v.choice >= 0;
    case TOptionKind::kSize: {
      // Splits at the first x of either case: "320x240" becomes 320 and 240. "x240" fails on its
      // empty width, and "320x240x2" fails because "240x2" is no int.
      const std::size_t x = text.find_first_of("xX");
      return x != std::string_view::npos && ParseInt(text.substr(0, x), v.width) &&
             ParseInt(text.substr(x + 1), v.height);
    }
    case TOptionKind::kColor:
      return ParseColor(text, v.color);
    case TOptionKind::kColorList: {
      std::size_t from = 0;
      for (std::size_t i = 0; i < 4; ++i) {
        // The first three colours must end at a comma; the fourth runs to the end of the text. A
        // fifth colour therefore stays inside the fourth item and fails the length test.
        const std::size_t comma = i < 3 ? text.find(',', from) : text.size();
        if (comma == std::string_view::npos) return false;
        std::string_view item = text.substr(from, comma - from);
        // The '#' goes before the length is tested, so "#535353" and "535353" are equal here and
        // the short form "#555" is refused.
        if (item.starts_with('#')) item.remove_prefix(1);
        // Each colour must be strictly brighter than the one before, so two equal greys are
        // refused as well as two in the wrong order. The first has nothing to be compared with.
        if (item.size() != 6 || !ParseColor(item, v.colors[i]) ||
            (i > 0 && Luminance(v.colors[i]) <= Luminance(v.colors[i - 1])))
          return false;
        from = comma + 1;
      }
      return true;
    }
    // Any text passes, the empty one too. SetReduceOption follows up with the entry's readText
    // where there is one.
    case TOptionKind::kText:
      return true;
  }
  // Each case above returns, so this is reached just by a kind without a case, which is refused
  // rather than taken unread.
  return false;
}

// The refusal completes the sentence "is not ...", so it has to be worded as a noun phrase. Three
// levels give "--levels: '3' is not a number of levels: 2 or 4".
TStatus Refuse(const TOptionInfo& info, std::string_view value) {
  return Fail(TCode::kInvalidArgument, "--" + std::string(info.name) + ": '" + std::string(value) +
                                           "' is not " + info.refusal);
}

// A number as a user would type it back.
std::string Format(float v) {
  // The stream's default precision gives up to six significant digits without trailing zeros: 0.25
  // prints as "0.25" and 3 as "3". The classic locale keeps the point and adds no thousands
  // separators, so ParseFloat can read the result.
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << v;
  return out.str();
}

// --- The table ----------------------------------------------------------------------------

using TApply = void (*)(TReduceOptions&, const TValue&);
using TReadBack = TValue (*)(const TReduceOptions&);

using TReadText = bool (*)(std::string_view, TValue&);

// One row of the table. Rows of encode, decode and export leave the three pointers null; a row of
// reduce must have apply, because SetReduceOption calls it without a test. read and readText are
// tested for null before use.
struct TEntry {
  TOptionInfo info;
  TApply apply = nullptr;        // encode --reduce's options: what a value does
  TReadBack read = nullptr;      // and where CheckOptions finds it again, for a range
  TReadText readText = nullptr;  // a kText option of reduce's: its value read and checked
};

// "T1,T2,T3": three greys 0..255, each above the one before.
bool ReadThresholds(std::string_view text, TValue& v) {
  // Cuts the text as the colour list is cut: "64,128,192" gives items at 0, 3 and 7, the last
  // running to the end, so a fourth number makes the item "192,..." fail as an int.
  std::size_t from = 0;
  for (std::size_t i = 0; i < v.cuts.size(); ++i) {
    const std::size_t comma = i + 1 < v.cuts.size() ? text.find(',', from) : text.size();
    if (comma == std::string_view::npos || !ParseInt(text.substr(from, comma - from), v.cuts[i]))
      return false;
    from = comma + 1;
  }
  // Strictly rising cuts can never be 0,0,0, which leaves that triple free to mean "not given";
  // CheckReduceRanges relies on it.
  return 0 <= v.cuts[0] && v.cuts[0] < v.cuts[1] && v.cuts[1] < v.cuts[2] && v.cuts[2] <= 255;
}

// Wraps a field of TReduceOptions for the read functions. hasSecond stays false, so Fits looks at
// this one number alone.
TValue Number(float number) {
  TValue v;
  v.number = number;
  return v;
}

// "floyd-steinberg|...|bayer|bayer:2|...|none": what ParseDither takes, from its list.
const std::string& DitherNames() {
  // Built once, on the first call, and kept for the rest of the program, which is why a reference
  // can be returned.
  static const std::string names = [] {
    std::string text;
    for (const TDitherInfo& info : DitherInfos()) {
      text += (text.empty() ? "" : "|") + std::string(info.name);
      // Each size becomes a choice of its own next to the plain name, so that ChoiceIndex accepts
      // "bayer:2" as it stands; the apply function then hands the same text to ParseDither.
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
  // first goes behind the first dither's name. The table uses that same entry of DitherInfos as
  // the option's default, so the words " (the default)" land on the right one as long as both take
  // the front of the list.
  std::string text;
  const std::vector<TDitherInfo>& infos = DitherInfos();
  for (std::size_t i = 0; i < infos.size(); ++i) {
    if (i > 0) text += i + 1 == infos.size() ? " or " : ", ";
    text += infos[i].name;
    if (i == 0) text += first;
    // The sizes are folded into one bracket here, where DitherNames spells out a choice for each,
    // so the sentence stays short.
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
  // Keeps the order of the list given, and so decides both the place of each choice and which name
  // the help calls the default.
  std::string text;
  for (const T each : all) text += (text.empty() ? "" : "|") + std::string(NameOf(each));
  return text;
}

// "2bpp (the default) or planes": a choice's help from its names.
std::string ChoiceHelp(const std::string& choices, bool withDefault) {
  // The words " (the default)" go to whichever name comes first, so with withDefault set the list
  // has to begin with the option's defaultValue. "rle|packed" gives "rle (the default) or packed".
  std::string text;
  const std::vector<std::string> names = ChoiceNames(choices.c_str());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
    if (i == 0 && withDefault) text += " (the default)";
  }
  return text;
}

// "framebuf-gs2|...": the presets' names.
std::string PresetNames() {
  std::string text;
  for (const TPreset& preset : Presets())
    text += (text.empty() ? "" : "|") + std::string(preset.name);
  return text;
}

// Texts made from other lists, kept for the table's const char*s.
const char* Keep(std::string text) {
  // Each string lives in its own allocation because the vector moves its elements when it grows. A
  // short string keeps its characters inside the object, so storing strings directly would leave
  // earlier c_str() pointers dangling. Nothing is removed, so the pointers last as long as the
  // program. There is no lock: the calls all come from the building of the table, which the
  // language runs once.
  static std::vector<std::unique_ptr<std::string>> kept;
  kept.push_back(std::make_unique<std::string>(std::move(text)));
  return kept.back()->c_str();
}

// Builds the table on the first call and never changes it afterwards, so pointers to its entries
// stay valid. Its order is kept by Options and ReduceOptionInfos, and decides which of several bad
// values CheckReduceRanges reports.
const std::vector<TEntry>& Entries() {
  using K = TOptionKind;
  static const std::vector<TEntry> entries = [] {
    const char* dithers = Keep(DitherNames());
    // The packs go through help() below, which calls the first name the default, so k2bpp has to
    // stay in front to agree with the "2bpp" given as defaultValue. The scans, origins, plane
    // orders and paddings are bound in the same way.
    const char* packs =
        Keep(Names({TPack::k2bpp, TPack::kPlanes, TPack::k1bpp, TPack::k4bpp, TPack::k8bpp}));
    const char* pixelOrders = Keep(Names({TPixelOrder::kMsbFirst, TPixelOrder::kLsbFirst}));
    const char* scans = Keep(Names({TScan::kRows, TScan::kColumns, TScan::kPages}));
    const char* origins = Keep(Names(
        {TOrigin::kTopLeft, TOrigin::kTopRight, TOrigin::kBottomLeft, TOrigin::kBottomRight}));
    const char* planeOrders = Keep(Names({TPlaneOrder::kLowHigh, TPlaneOrder::kHighLow}));
    const char* paddings = Keep(Names({TRowPadding::kByte, TRowPadding::kNone}));
    const char* flagRefusal = "true or false (or nothing)";
    // Serves both as the choices of --to and as the source of its help, so a container added here
    // shows up in both.
    const char* containers =
        "c|micropython|bin|png|png-palette|xbm|lvgl8-c|lvgl8-bin|lvgl9-c|lvgl9-bin";
    const char* lvglFormats =
        Keep(Names({TLvglFormat::kI1, TLvglFormat::kI2, TLvglFormat::kA2, TLvglFormat::kL8}));
    // A panel's greys are one value whether they aim a dither or fill a palette.
    const char* greysValue = "C0,C1,C2,C3";
    // Must itself pass the reading of a kColorList: four colours of six digits, each brighter than
    // the last.
    const char* greysDefault = "000000,535353,A6A6A6,F9F9F9";
    const char* greysRefusal =
        "four colours RRGGBB, dark to bright, such as 000000,4A4A4A,9C9C9C,F0F0F0";
    // The sentence is a temporary string, so it goes through Keep before the table holds a pointer
    // to it.
    const auto help = [](const char* choices) { return Keep(ChoiceHelp(choices, true)); };
    // Designated initialisers must follow the order in which TOptionInfo declares its members, and
    // a member left out takes its default. Where an apply function casts v.choice to an enum, the
    // names in choices must stand in the order of that enum's values: reordering one without the
    // other would silently select a different setting.
    std::vector<TEntry> list{
        {{.command = "reduce",
          .name = "resize",
          .valueName = "WxH",
          .help = "the panel's size: fit the picture to it (the picture's own otherwise)",
          .kind = K::kSize,
          .low = 1,
          .high = kMaxPanelSide,
          .needs = "reduce",
          .refusal = "a size WxH such as 320x240"},
         [](TReduceOptions& o, const TValue& v) {
           // Both sides have passed Fits by now, so they lie within 1..kMaxPanelSide and their
           // product within kMaxPixels.
           o.width = v.width;
           o.height = v.height;
         }},
        {{.command = "reduce",
          .name = "fit",
          .valueName = "FIT",
          .help = "how the picture meets the panel's size: contain (the default; pads with the "
                  "background), cover (crops) or stretch",
          .kind = K::kChoice,
          .choices = "contain|cover|stretch",
          .defaultValue = "contain",
          .needs = "resize",
          .refusal = "a fit: contain, cover or stretch"},
         [](TReduceOptions& o, const TValue& v) { o.fit = static_cast<TFit>(v.choice); }},
        {{.command = "reduce",
          .name = "anchor",
          .valueName = "ANCHOR",
          .help = "which part cover keeps: centre (the default), top-left, top, top-right, left, "
                  "right, bottom-left, bottom, bottom-right, or attention (the most detailed "
                  "part)",
          .kind = K::kChoice,
          .choices = "centre|top-left|top|top-right|left|right|bottom-left|bottom|bottom-right|"
                     "attention",
          .defaultValue = "centre",
          .needs = "fit",
          .refusal = "an anchor: centre, top-left, top, top-right, left, right, bottom-left, "
                     "bottom, bottom-right or attention"},
         [](TReduceOptions& o, const TValue& v) { o.anchor = static_cast<TAnchor>(v.choice); }},
        {{.command = "reduce",
          .name = "integer-scale",
          .valueName = "",
          .help = "scale by the largest whole factor that fits (a whole divisor for a larger "
                  "picture), centred on the background: for pixel art with --filter nearest",
          .kind = K::kFlag,
          .defaultValue = "false",
          .needs = "resize",
          .excludes = "fit",
          .refusal = flagRefusal},
         [](TReduceOptions& o, const TValue& v) { o.integerScale = v.on; }},
        {{.command = "reduce",
          .name = "filter",
          .valueName = "FILTER",
          .help = "scaling: lanczos (the default), mitchell, box, or nearest for crisp pixel art",
          .kind = K::kChoice,
          .choices = "lanczos|mitchell|box|nearest",
          .defaultValue = "lanczos",
          .needs = "reduce",
          .refusal = "a filter: lanczos, mitchell, box or nearest"},
         [](TReduceOptions& o, const TValue& v) { o.filter = static_cast<TFilter>(v.choice); }},
        {{.command = "reduce",
          .name = "background",
          .valueName = "COLOR",
          .help = "under transparency and around a contained picture (white)",
          .kind = K::kColor,
          .defaultValue = "FFFFFF",
          .needs = "reduce",
          .refusal = "an opaque colour such as FFFFFF, #808080 or black"},
         [](TReduceOptions& o, const TValue& v) { o.background = v.color; }},
        {{.command = "reduce",
          .name = "rotate",
          .valueName = "DEGREES",
          .help = "turn clockwise by 90, 180 or 270, for a panel mounted sideways",
          .kind = K::kNumber,
          .low = 0,
          .high = 270,
          .step = 90,
          .defaultValue = "0",
          .needs = "reduce",
          .refusal = "a clockwise turn: 90, 180 or 270"},
         [](TReduceOptions& o, const TValue& v) { o.rotate = static_cast<int>(v.number); },
         [](const TReduceOptions& o) { return Number(static_cast<float>(o.rotate)); }},
        {{.command = "reduce",
          .name = "flip",
          .valueName = "h|v",
          .help = "mirror left for right (h) or top for bottom (v), after rotating",
          .kind = K::kChoice,
          .choices = "none|h|v",
          .defaultValue = "none",
          .needs = "reduce",
          .refusal = "a mirror: h (left for right) or v (top for bottom)"},
         [](TReduceOptions& o, const TValue& v) { o.flip = static_cast<TFlip>(v.choice); }},
        {{.command = "reduce",
          .name = "invert",
          .valueName = "",
          .help = "black for white: level i becomes level 3 - i",
          .kind = K::kFlag,
          .defaultValue = "false",
          .needs = "reduce",
          .refusal = flagRefusal},
         [](TReduceOptions& o, const TValue& v) { o.invert = v.on; }},
        {{.command = "reduce",
          .name = "gamma",
          .valueName = "G",
          .help = "above 1 brightens the middle tones, below 1 darkens them (1)",
          .kind = K::kNumber,
          .low = 0.1,
          .high = 10,
          .defaultValue = "1",
          .needs = "reduce",
          .refusal = "a gamma from 0.1 to 10 (1 changes nothing)"},
         [](TReduceOptions& o, const TValue& v) { o.gamma = v.number; },
         [](const TReduceOptions& o) { return Number(o.gamma); }},
        {{.command = "reduce",
          .name = "brightness",
          .valueName = "B",
          .help = "-1..1, added to every value (0)",
          .kind = K::kNumber,
          .low = -1,
          .high = 1,
          .defaultValue = "0",
          .needs = "reduce",
          .refusal = "a brightness from -1 to 1"},
         [](TReduceOptions& o, const TValue& v) { o.brightness = v.number; },
         [](const TReduceOptions& o) { return Number(o.brightness); }},
        {{.command = "reduce",
          .name = "contrast",
          .valueName = "C",
          .help = "-1..1: above 0 steeper around the middle grey (0)",
          .kind = K::kNumber,
          .low = -1,
          .high = 1,
          .defaultValue = "0",
          .needs = "reduce",
          .refusal = "a contrast from -1 to 1"},
         [](TReduceOptions& o, const TValue& v) { o.contrast = v.number; },
         [](const TReduceOptions& o) { return Number(o.contrast); }},
        {{.command = "reduce",
          .name = "auto-levels",
          .valueName = "",
          .help = "stretch the picture's own darkest and brightest (but 0.5% each) to black and "
                  "white",
          .kind = K::kFlag,
          .defaultValue = "false",
          .needs = "reduce",
          .refusal = flagRefusal},
         [](TReduceOptions& o, const TValue& v) { o.autoLevels = v.on; }},
        {{.command = "reduce",
          .name = "sharpen",
          .valueName = "AMOUNT[,RADIUS]",
          .help = "unsharp mask in linear light (radius 1 pixel)",
          .kind = K::kNumber,
          .low = 0,
          .high = 10,
          .secondLow = 0.1,
          .secondHigh = 100,
          .defaultValue = "0",
          .needs = "reduce",
          .refusal = "AMOUNT[,RADIUS]: an amount from 0 to 10, a radius from 0.1 to 100"},
         [](TReduceOptions& o, const TValue& v) {
           o.sharpenAmount = v.number;
           // A missing radius is set back to 1 rather than left as it was: "2,5" followed by "3"
           // ends with amount 3 and radius 1.
           o.sharpenRadius = v.hasSecond ? v.second : 1;
         },
         [](const TReduceOptions& o) {
           TValue v = Number(o.sharpenAmount);
           v.second = o.sharpenRadius;
           // The options hold a radius whether or not one was typed, so it is marked as present
           // and checked with the amount, even when that amount is 0.
           v.hasSecond = true;
           return v;
         }},
        {{.command = "reduce",
          .name = "dither",
          .valueName = "METHOD",
          .help = Keep(DitherWords(" (the default)")),
          .kind = K::kChoice,
          .choices = dithers,
          .defaultValue = DitherInfos().front().name,
          .needs = "reduce",
          .refusal = Keep("a dither: " + DitherWords(""))},
         [](TReduceOptions& o, const TValue& v) { (void)ParseDither(v.text, o.dither); }},
        {{.command = "reduce",
          .name = "thresholds",
          .valueName = "T1,T2,T3",
          .help = "none's cuts: the greys 0..255 from which levels 1, 2 and 3 start, for crisp "
                  "text and lines (by default the middles between the panel's greys)",
          .kind = K::kText,
          .needs = "dither",
          .refusal = "three greys T1,T2,T3 from 0 to 255, each above the one before, such as "
                     "64,128,192"},
         [](TReduceOptions& o, const TValue& v) { o.dither.thresholds = v.cuts; },
         nullptr,
         ReadThresholds},
        {{.command = "reduce",
          .name = "strength",
          .valueName = "S",
          .help = "0..1: how much of the error or ordered offset is used (1)",
          .kind = K::kNumber,
          .low = 0,
          .high = 1,
          .defaultValue = "1",
          .needs = "reduce",
          .refusal = "a strength from 0 to 1"},
         [](TReduceOptions& o, const TValue& v) { o.dither.strength = v.number; },
         [](const TReduceOptions& o) { return Number(o.dither.strength); }},
        {{.command = "reduce",
          .name = "serpentine",
          .valueName = "",
          .help = "error diffusion runs odd rows right to left (the default)",
          .kind = K::kFlag,
          .defaultValue = "true",
          .needs = "reduce",
          .excludes = "no-serpentine",
          .refusal = flagRefusal},
         [](TReduceOptions& o, const TValue& v) { o.dither.serpentine = v.on; }},
        {{.command = "reduce",
          .name = "no-serpentine",
          .valueName = "",
          .help = "every row left to right",
          .kind = K::kFlag,
          .defaultValue = "false",
          .needs = "reduce",
          .excludes = "serpentine",
          .refusal = flagRefusal},
         [](TReduceOptions& o, const TValue& v) { o.dither.serpentine = !v.on; }},
        {{.command = "reduce",
          .name = "keep-solid",
          .valueName = "",
          .help = "pixels already one of the greys stay and spread no error",
          .kind = K::kFlag,
          .defaultValue = "false",
          .needs = "reduce",
          .refusal = flagRefusal},
         [](TReduceOptions& o, const TValue& v) { o.dither.keepSolid = v.on; }},
        {{.command = "reduce",
          .name = "panel-greys",
          .valueName = greysValue,
          .help = "what the panel really shows for levels 0..3, dark to bright: dithering aims "
                  "at these",
          .kind = K::kColorList,
          .defaultValue = greysDefault,
          .needs = "reduce",
          .refusal = greysRefusal},
         [](TReduceOptions& o, const TValue& v) { o.dither.greys = v.colors; }},

        {{.command = "reduce",
          .name = "levels",
          .valueName = "N",
          .help = "4 (the default), or 2 for a 1-bit panel: black and white only (the "
                  "darkest and brightest --panel-greys)",
          .kind = K::kNumber,
          .low = 2,
          .high = 4,
          .step = 2,
          .defaultValue = "4",
          .needs = "reduce",
          .refusal = "a number of levels: 2 or 4"},
         [](TReduceOptions& o, const TValue& v) { o.dither.levels = static_cast<int>(v.number); },
         [](const TReduceOptions& o) { return Number(static_cast<float>(o.dither.levels)); }},

        {{.command = "encode",
          .name = "layout",
          .valueName = "LAYOUT",
          .help = help("rle|packed"),
          .kind = K::kChoice,
          .choices = "rle|packed",
          .defaultValue = "rle"}},
        {{.command = "encode",
          .name = "palette",
          .valueName = "RULE",
          .help = "census (the default, the window's rule) or levels (see below)",
          .kind = K::kChoice,
          .choices = "census|levels",
          .defaultValue = "census"}},
        {{.command = "decode",
          .name = "format",
          .valueName = "FORMAT",
          .help = "the picture format (png with -o)",
          .kind = K::kChoice,
          .choices = "png|bmp|ppm|pgm|tiff"}},

        {{.command = "export",
          .name = "preset",
          .valueName = "NAME",
          .help =
              Keep("the layout and container a library takes: " + ChoiceHelp(PresetNames(), false) +
                   " (--list-presets); options given with it override its settings"),
          .kind = K::kChoice,
          .choices = Keep(PresetNames())}},
        {{.command = "export",
          .name = "list-presets",
          .valueName = "",
          .help = "list the presets: each one's library, format and how firmware draws it",
          .kind = K::kFlag,
          .defaultValue = "false"}},
        {{.command = "export",
          .name = "to",
          .valueName = "CONTAINER",
          .help = Keep(ChoiceHelp(containers, false)),
          .kind = K::kChoice,
          .choices = containers}},
        {{.command = "export",
          .name = "pack",
          .valueName = "PACK",
          .help = help(packs),
          .kind = K::kChoice,
          .choices = packs,
          .defaultValue = "2bpp"}},
        {{.command = "export",
          .name = "pixel-order",
          .valueName = "ORDER",
          .help = "msb-first (the default; with --scan pages lsb-first, bit 0 at the top) or "
                  "lsb-first",
          .kind = K::kChoice,
          .choices = pixelOrders,
          .defaultValue = "msb-first"}},
        {{.command = "export",
          .name = "scan",
          .valueName = "SCAN",
          .help = help(scans),
          .kind = K::kChoice,
          .choices = scans,
          .defaultValue = "rows"}},
        {{.command = "export",
          .name = "origin",
          .valueName = "CORNER",
          .help = help(origins),
          .kind = K::kChoice,
          .choices = origins,
          .defaultValue = "top-left"}},
        {{.command = "export",
          .name = "codes",
          .valueName = "A,B,C,D",
          .help = "the codes of black, dark grey, light grey and white, within the pack's "
                  "range (0,1,2,3; 1bpp 0,0,1,1; 4bpp 0,5,10,15; 8bpp 0,85,170,255)",
          .kind = K::kText,
          .defaultValue = "0,1,2,3"}},
        {{.command = "export",
          .name = "invert",
          .valueName = "",
          .help = "the codes 3,2,1,0 (1bpp 1,1,0,0; 4bpp 15,10,5,0; 8bpp 255,170,85,0)",
          .kind = K::kFlag,
          .defaultValue = "false",
          .excludes = "codes"}},
        {{.command = "export",
          .name = "plane-order",
          .valueName = "ORDER",
          .help = help(planeOrders),
          .kind = K::kChoice,
          .choices = planeOrders,
          .defaultValue = "low-high"}},
        {{.command = "export",
          .name = "row-padding",
          .valueName = "PADDING",
          .help = help(paddings),
          .kind = K::kChoice,
          .choices = paddings,
          .defaultValue = "byte"}},
        {{.command = "export",
          .name = "stride-align",
          .valueName = "N",
          .help = "each line takes a multiple of N bytes (1)",
          .kind = K::kNumber,
          .low = 1,
          .high = kMaxStrideAlign,
          .step = 1,
          .defaultValue = "1",
          .refusal = Keep("a number of bytes from 1 to " + std::to_string(kMaxStrideAlign))}},
        {{.command = "export",
          .name = "name",
          .valueName = "NAME",
          .help = "--to c, lvgl8-c, lvgl9-c, xbm: the array's name (default: from the file name)",
          .kind = K::kText}},
        {{.command = "export",
          .name = "attribute",
          .valueName = "TEXT",
          .help = "--to c: put TEXT before the array (PROGMEM, a section, an alignment)",
          .kind = K::kText}},
        {{.command = "export",
          .name = "color-format",
          .valueName = "FORMAT",
          .help = Keep("--to lvgl*: LVGL's colour format, " + ChoiceHelp(lvglFormats, false) +
                       " (the default: i1, i2 or l8 by the bits a pixel)"),
          .kind = K::kChoice,
          .choices = lvglFormats}},
        {{.command = "export",
          .name = "panel-greys",
          .valueName = greysValue,
          .help = "--to png-palette, lvgl* i1 and i2: the palette's colours of black, dark grey, "
                  "light grey and white, each at its code",
          .kind = K::kColorList,
          .defaultValue = greysDefault,
          .refusal = greysRefusal}},
    };
    return list;
  }();
  return entries;
}

// The command is part of the key because names repeat: invert and panel-greys exist for both
// reduce and export, with different declarations. name comes without its dashes and must match
// exactly; null means there is no such option.
const TEntry* FindEntry(std::string_view command, std::string_view name) {
  for (const TEntry& entry : Entries())
    if (command == entry.info.command && name == entry.info.name) return &entry;
  return nullptr;
}

}  // namespace

// The declarations alone, copied from the table in its order. They are separate objects from those
// FindOption points to, so compare options by command and name, not by address; the texts they
// point to are shared.
const std::vector<TOptionInfo>& Options() {
  static const std::vector<TOptionInfo> infos = [] {
    std::vector<TOptionInfo> list;
    for (const TEntry& entry : Entries()) list.push_back(entry.info);
    return list;
  }();
  return infos;
}

// The pointer leads into the table itself and stays valid for the rest of the program; null if the
// command has no such option.
const TOptionInfo* FindOption(std::string_view command, std::string_view name) {
  const TEntry* entry = FindEntry(command, name);
  return entry ? &entry->info : nullptr;
}

// Splits at the bars into strings of their own, so the result does not depend on how long choices
// lives. choices must not be null; an empty text gives no names.
std::vector<std::string> ChoiceNames(const char* choices) {
  std::vector<std::string> names;
  std::string_view rest = choices;
  while (!rest.empty()) {
    const std::size_t bar = rest.find('|');
    names.emplace_back(rest.substr(0, bar));
    // After the last name there is no bar, and an empty rest ends the loop. A bar at the very end
    // adds no empty name, since the loop stops before reading one.
    rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
  }
  return names;
}

// Places count from 0: "packed" in "rle|packed" gives 1. An unknown name gives -1, as does any
// name when the list is empty, and the case of letters counts.
int ChoiceIndex(const char* choices, std::string_view name) {
  const std::vector<std::string> names = ChoiceNames(choices);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

// last replaces the comma before the final name and must bring its own spaces. With " or " and a
// single quote mark, "rle|packed" becomes 'rle' or 'packed'; a single name gets no separator.
std::string ChoiceList(const char* choices, std::string_view last, std::string_view quote) {
  const std::vector<std::string> names = ChoiceNames(choices);
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? last : ", ";
    text += std::string(quote) + names[i] + std::string(quote);
  }
  return text;
}

// An unknown option gives an empty list rather than null, so the result can go straight into
// ChoiceIndex, which then answers -1.
const char* ChoicesOf(std::string_view command, std::string_view name) {
  const TOptionInfo* info = FindOption(command, name);
  return info ? info->choices : "";
}

// The places follow the "rle|packed" of encode's layout option, so the two must change together.
// Any other place, the -1 of an unknown name included, returns false and leaves layout as it was.
bool RawLayoutOf(int choice, TRawLayout& layout) {
  if (choice < 0 || choice > 1) return false;
  layout = choice == 0 ? rlRLE : rlPacked;
  return true;
}

// Takes the accepted names from the option table instead of repeating them; a name not found there
// arrives in the other overload as -1 and is refused.
bool RawLayoutOf(std::string_view name, TRawLayout& layout) {
  return RawLayoutOf(ChoiceIndex(ChoicesOf("encode", "layout"), name), layout);
}

// Sets one option by name. options changes after the last check has passed, so a refused value
// leaves it as it was. The needs and excludes of the declaration are not consulted here, and
// options that share a field, such as serpentine and no-serpentine, overwrite each other: the
// later call wins.
TStatus SetReduceOption(TReduceOptions& options, std::string_view name, std::string_view value) {
  const TEntry* entry = FindEntry("reduce", name);
  if (entry == nullptr)
    return Fail(TCode::kInvalidArgument, "--" + std::string(name) + ": no such reduce option");
  TValue v;
  // The order matters: Fits looks at fields that Read has filled, and readText parses the same
  // text into v once more for the kText options that have one, as thresholds does.
  if (!Read(entry->info, value, v) || !Fits(entry->info, v) ||
      (entry->readText && !entry->readText(value, v)))
    return Refuse(entry->info, value);
  entry->apply(options, v);
  return Ok();
}

// Reads a kColorList option of whichever command is named, so that export's panel-greys follow the
// same rules as reduce's. colors is written on success alone.
TStatus ReadColors(std::string_view command, std::string_view name, std::string_view text,
                   std::array<TColor, 4>& colors) {
  const TOptionInfo* info = FindOption(command, name);
  TValue v;
  // The null test comes first, as the later ones use info. The failure then splits in two: an
  // unknown name is reported as such, while a known option gets its own refusal, also when it does
  // not hold a colour list.
  if (info == nullptr || info->kind != TOptionKind::kColorList || !Read(*info, text, v))
    return info ? Refuse(*info, text)
                : Fail(TCode::kInvalidArgument, "--" + std::string(name) + ": no such option");
  colors = v.colors;
  return Ok();
}

// Checks options whose fields may have been filled directly instead of through SetReduceOption. It
// reads the numbers back and puts them through the same Fits, so both ways obey one set of ranges
// and give one wording. The first failure is returned.
TStatus CheckReduceRanges(const TReduceOptions& options) {
  for (const TEntry& entry : Entries()) {
    // Entries without a read function are passed over, resize among them: the width and height are
    // not examined in this loop.
    if (entry.read == nullptr) continue;
    const TValue v = entry.read(options);
    // A rotate of 45 lies within 0..270 but is no multiple of 90, so it is refused as '45'. For
    // sharpen the message shows amount and radius joined by a comma, the form in which they are
    // typed.
    if (!Fits(entry.info, v))
      return Refuse(entry.info,
                    Format(v.number) + (v.hasSecond ? "," + Format(v.second) : std::string()));
  }
  // An anchor left at the centre cannot be told from one never set, so it passes with any fit. Any
  // other place needs cover, and integerScale rules it out even when fit says cover.
  if (options.anchor != TAnchor::kCentre && (options.fit != TFit::kCover || options.integerScale))
    return Fail(TCode::kInvalidArgument, "--anchor goes with --fit cover");
  // The dither's own check, with the same words.
  if (options.dither.thresholds != std::array<int, 3>{}) {
    // level gives ToLevels a real byte to point at, and the view is left at its defaults: the call
    // is made for the check of the dither options, not for a picture. A failure is returned from
    // here by the macro.
    std::uint8_t level = 0;
    const TPixelView none{};
    PZ_RETURN_IF_FAILED(ToLevels(none, options.dither, &level, 1));
  }
  return Ok();
}

// The reduce part of Options, in the same order, built on the first call and kept, so the
// reference stays valid for callers.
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
