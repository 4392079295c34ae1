// Hostile inputs for the real pallarizer-cli, each with its exact outcome: the exit
// status, the one line on stderr, whether the output exists, and that every file that
// was there before (an old output, the input) is byte-identical after a failure, with no
// temporary file left.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_stream.h"
#include "tests/cli_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::Le32;
using testing_support::NoLeakCheck;
using testing_support::ProgramResult;
using testing_support::Raw;
using testing_support::ReadFile;
using testing_support::RunCli;
using testing_support::RunCliWith;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::WriteFile;

// Memory limits do not mix with the address sanitizer's huge reservations.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryLimitsWork = false;
#else
constexpr bool kMemoryLimitsWork = true;
#endif

struct Row {
  Row(std::string name_, std::function<void(const TempDir&)> prepare_,
      std::vector<std::string> args_, int exitCode_, std::string err_, std::string output_,
      std::function<void()> inChild_ = {}, std::string held_ = {},
      std::string standardInput_ = "/dev/null")
      : name(std::move(name_)),
        prepare(std::move(prepare_)),
        args(std::move(args_)),
        exitCode(exitCode_),
        err(std::move(err_)),
        output(std::move(output_)),
        inChild(std::move(inChild_)),
        held(std::move(held_)),
        standardInput(std::move(standardInput_)) {}

  std::string name;
  // Makes the row's files in the folder. Every argument and the expected line have "@"
  // replaced by the folder's path and a slash.
  std::function<void(const TempDir&)> prepare;
  std::vector<std::string> args;
  int exitCode;
  std::string err;
  // A plain output file: the row also runs with an old output in place. Empty when the
  // command writes no file or its output is part of the hostile setup.
  std::string output;
  std::function<void()> inChild;  // limits and redirections for the program
  std::string held;               // a file another program holds while the CLI runs
  bool asNobody = false;          // run as nobody when the tests run as root
  std::string standardInput;      // the file given as standard input, "@" replaced
};

void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

std::string Expand(const std::string& text, const TempDir& dir) {
  std::string out;
  for (char c : text) out += c == '@' ? dir.Path().string() + "/" : std::string(1, c);
  return out;
}

// What the folder holds: each regular file's bytes, each link's target, each other
// entry's kind. The rows make no subfolders with files in them.
using Snapshot = std::map<std::string, std::string>;

Snapshot Take(const fs::path& folder) {
  Snapshot snapshot;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    const fs::file_status status = fs::symlink_status(entry.path());
    if (fs::is_symlink(status)) {
      snapshot[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_regular_file(status)) {
      const Bytes bytes = ReadFile(entry.path().string());
      snapshot[name] = std::string(bytes.begin(), bytes.end());
    } else {
      snapshot[name] = "kind " + std::to_string(int(status.type()));
    }
  }
  return snapshot;
}

// --- Fixtures -----------------------------------------------------------------------------

// 3 x 2, both layouts, the same picture: 0 0 3 / 3 3 3.
const Bytes kPacked = Raw({Le32(3), Le32(2), {0x00, 0x33, 0x33}});
const Bytes kRle = Raw({Le32(3), Le32(2), Le32(8), Le32(6), {0x08, 0x07, 0x0F}});

void WritePicture(const std::string& file, QImage::Format format, const char* kind) {
  QImage image(2, 2, format);
  const QRgb colours[] = {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF};
  for (int i = 0; i < 4; ++i) image.setPixel(i % 2, i / 2, colours[i]);
  ASSERT_TRUE(image.save(QString::fromStdString(file), kind));
}

void WritePng(const std::string& file) {
  WritePicture(file, QImage::Format_RGB32, "PNG");
}

// Colour indexes 0 to 3 that compress badly, so that the files made of them are far
// larger than a line of stderr.
int Noise(int i) {
  std::uint32_t x = std::uint32_t(i) + 1;
  for (int round = 0; round < 3; ++round) x = (x ^ (x >> 15)) * 0x2C1B3C6Du;
  return int(x >> 30);
}

void WriteNoisyPng(const std::string& file) {
  QImage image(64, 64, QImage::Format_RGB32);
  const QRgb colours[] = {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF};
  for (int i = 0; i < 64 * 64; ++i) image.setPixel(i % 64, i / 64, colours[Noise(i)]);
  ASSERT_TRUE(image.save(QString::fromStdString(file), "PNG"));
}

Bytes NoisyRaw() {
  Bytes raw = Raw({Le32(64), Le32(64)});
  for (int i = 0; i < 64 * 64; i += 2) raw.push_back(std::uint8_t(Noise(i) | Noise(i + 1) << 4));
  return raw;
}

// A grey picture of width x height pixels in the plain PGM format, two greys in stripes.
void WritePgm(const std::string& file, int width, int height) {
  const std::string header =
      "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  Bytes bytes(header.begin(), header.end());
  bytes.resize(bytes.size() + std::size_t(width) * std::size_t(height), 0);
  for (std::size_t i = header.size(); i < bytes.size(); i += 2) bytes[i] = 0xFF;
  WriteFile(file, bytes);
}

std::function<void()> MemoryLimit(rlim_t bytes) {
  return [bytes] {
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_AS, &limit);
  };
}

std::function<void()> FileSizeLimit(rlim_t bytes) {
  return [bytes] {
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  };
}

std::function<void()> StandardOutputTo(const char* file) {
  return [file] {
    const int fd = ::open(file, O_WRONLY);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(127);
    ::close(fd);
  };
}

// Root passes every permission check: the program then runs as nobody, who owns the
// folder.
constexpr uid_t kNobody = 65534;

void GiveToNobody(const TempDir& dir) {
  if (::geteuid() != 0) return;
  ASSERT_EQ(::chown(dir.Path().c_str(), kNobody, kNobody), 0);
  for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
    ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
}

void BecomeNobody() {
  if (::geteuid() == 0 &&
      (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
    ::_exit(127);
}

// The row, run as nobody. The checkout (and the CLI built in it) may sit in a folder
// nobody cannot enter, so such rows run a copy of the CLI from a folder anyone can.
Row AsNobody(Row row) {
  row.inChild = BecomeNobody;
  row.asNobody = true;
  return row;
}

const std::string& CliNobodyCanRun() {
  static const TempDir folder;
  static const std::string copy = [] {
    const std::string file = folder.File("pallarizer-cli");
    fs::copy_file(CLI_PATH, file);
    fs::permissions(folder.Path(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    return file;
  }();
  return copy;
}

void Fifo(const std::string& name) {
  ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
}

void Loop(const TempDir& d, const std::string& name) {
  fs::create_symlink(name + ".b", d.Path() / name);
  fs::create_symlink(name, d.Path() / (name + ".b"));
}

const std::string kCannotOpen = "pallarizer-cli: @in.raw: Cannot open file @in.raw ";
const std::string kCannotCreatePng = "pallarizer-cli: @out.png: Cannot create file @out.png ";
const std::string kCannotOpenPng = "pallarizer-cli: @in.png: Cannot open file @in.png ";
const std::string kCannotCreateRaw = "pallarizer-cli: @out.raw: Cannot create file @out.raw ";
const std::string kRefusal =
    "pallarizer-cli: Error: This is not a valid RLE compressed RAW file! Then why are you seeing "
    "this???\n";
const std::string kTooShort = "pallarizer-cli: The file is too short to be a Visual RAW file.\n";
const std::string kNoResources = "pallarizer-cli: Out of system resources.\n";
// A size over the pixel cap: the same text, and the cap.
const std::string kOverTheCap =
    "pallarizer-cli: Out of system resources (a picture holds at most 2^26 = 67108864 "
    "pixels)\n";
// A Visual RAW header whose size cannot be a picture: the same text, and info's judgement.
std::string NotRaw(const std::string& judgement) {
  return "pallarizer-cli: Out of system resources (does not look like a Visual RAW file (" +
         judgement + "))\n";
}
// What a JPEG's first eight bytes (FF D8 FF E0 00 10 'J' 'F') make of a header.
const std::string kJpegAsRaw = NotRaw("width -520103681, height 1179258880: a negative size");

const std::string kTryHelp = "Try 'pallarizer-cli --help'.\n";
const std::string kTaken = "is a keyword of C or C++, or a name the compilers take for themselves";
const std::string kReserved = "is reserved: it starts or ends with '_' or holds '__'";
const std::string kOddShown = "in\\n\\033[2J\\033]0;title\\a\\u009b\\u202e\\xff\\\\caf\xc3\xa9.raw";

Row ExtRow(std::string name, std::string extension) {
  return {std::move(name),
          [](const TempDir& d) { WritePng(d.File("in.png")); },
          {"encode", "@in.png", "-o", "@out", "--ext", extension},
          2,
          "pallarizer-cli: --ext: '" + extension +
              "' is not an extension: letters and digits only\n" + kTryHelp,
          ""};
}

std::function<void(const TempDir&)> RawInput(const Bytes& bytes) {
  return [bytes](const TempDir& d) { WriteFile(d.File("in.raw"), bytes); };
}

const std::string kOddName = "in\n\x1b[2J\x1b]0;title\x07\xc2\x9b\xe2\x80\xae\xff\\caf\xc3\xa9.raw";

Row Decode(std::string name, std::function<void(const TempDir&)> prepare, int exitCode,
           std::string err, std::string input = "in.raw") {
  // Quiet: the warning about an incomplete file is not what these rows are about.
  return {"Decode" + std::move(name),
          std::move(prepare),
          {"decode", "@" + input, "@out.png", "--quiet"},
          exitCode,
          std::move(err),
          "@out.png"};
}

Row Encode(std::string name, std::function<void(const TempDir&)> prepare, int exitCode,
           std::string err) {
  return {"Encode" + std::move(name),
          std::move(prepare),
          {"encode", "@in.png", "@out.raw", "--quiet"},
          exitCode,
          std::move(err),
          "@out.raw"};
}

// Every prefix of a small file of each layout. Below the 8 header bytes a file is too
// short; a packed file decodes whatever pixels it has; an RLE file that ends inside its
// row offset table (bytes 12 to 15: the layout test needs the first entry) is refused,
// while one of fewer than 12 bytes cannot show its layout and decodes as packed.
std::vector<Row> Truncations() {
  std::vector<Row> rows;
  for (const auto& [layout, file] : {std::pair{"Packed", kPacked}, std::pair{"Rle", kRle}}) {
    for (std::size_t size = 0; size < file.size(); ++size) {
      const bool refused = layout == std::string("Rle") && size >= 12 && size < 16;
      const Bytes prefix(file.begin(), file.begin() + std::ptrdiff_t(size));
      rows.push_back(Decode(std::string(layout) + "CutAt" + std::to_string(size), RawInput(prefix),
                            size < 8 || refused ? 1 : 0,
                            size < 8  ? kTooShort
                            : refused ? kRefusal
                                      : ""));
    }
  }
  return rows;
}

// --- Pictures that reach beyond themselves or are cut short ------------------------------

std::string Text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

Bytes FromText(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// The first part of bytes, cut where a careless copy might end.
Bytes Cut(const Bytes& bytes, std::size_t percent) {
  return Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() * percent / 100));
}

Bytes Gzip(const std::string& text) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes out(deflateBound(&stream, uLong(text.size())));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = uInt(text.size());
  stream.next_out = out.data();
  stream.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string Svg(const std::string& body, const std::string& before = "") {
  return before +
         "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
         "width=\"4\" height=\"4\">" +
         body + "</svg>\n";
}

std::string SvgImage(const std::string& reference) {
  return Svg("<image width=\"4\" height=\"4\" xlink:href=\"" + reference + "\"/>");
}

// An SVG that names something beyond itself; "@" in it stands for the folder, where
// secret.png (a picture) and fifo (a FIFO nobody writes to) wait to be reached.
struct ReachingSvg {
  std::string name;
  std::function<Bytes(const TempDir&)> make;
  std::string reference;  // as the refusal names it
};

std::vector<ReachingSvg> ReachingSvgs() {
  const auto svg = [](const std::string& text) {
    return [text](const TempDir& d) { return FromText(Expand(text, d)); };
  };
  return {
      {"AbsoluteName", svg(SvgImage("@secret.png")), "@secret.png"},
      {"RelativeName", svg(SvgImage("secret.png")), "secret.png"},
      {"Fifo", svg(SvgImage("@fifo")), "@fifo"},
      {"Zeros", svg(SvgImage("/dev/zero")), "/dev/zero"},
      {"StandardInput", svg(SvgImage("/dev/stdin")), "/dev/stdin"},
      {"UseOfAnotherFile", svg(Svg("<use xlink:href=\"@secret.svg#a\"/>")), "@secret.svg#a"},
      {"StyleSheet", svg(Svg("", "<?xml-stylesheet type=\"text/css\" href=\"/dev/zero\"?>\n")),
       "type=\"text/css\" href=\"/dev/zero\""},
      {"CssImport",
       [](const TempDir&) { return FromText(Svg("<style>@import \"/dev/zero\";</style>")); },
       "/dev/zero"},
      {"CssUrl", svg(Svg("<rect width=\"4\" height=\"4\" style=\"fill:url(@fifo)\"/>")), "@fifo"},
      {"ExternalEntity",
       svg("<!DOCTYPE svg [<!ENTITY x SYSTEM \"/dev/zero\">]>\n" + Svg("<text>&x;</text>")),
       "/dev/zero"},
      {"InASvgInside",
       [](const TempDir& d) {
         const QByteArray inner = QByteArray::fromStdString(Expand(SvgImage("@fifo"), d));
         return FromText(SvgImage("data:image/svg+xml;base64," + inner.toBase64().toStdString()));
       },
       "@fifo"},
      {"Compressed", [](const TempDir& d) { return Gzip(Expand(SvgImage("@fifo"), d)); }, "@fifo"},
  };
}

void PrepareReachingSvg(const TempDir& d, const ReachingSvg& svg) {
  WritePng(d.File("secret.png"));
  Fifo(d.File("fifo"));
  WriteFile(d.File("in.png"), svg.make(d));
}

// An SVG that refers only to itself and to a picture inside it.
std::string SelfContainedSvg() {
  QImage dot(1, 1, QImage::Format_RGB32);
  dot.fill(Qt::black);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  dot.save(&buffer, "PNG");
  return Svg(
      "<defs><rect id=\"r\" width=\"2\" height=\"4\" fill=\"#000\"/>"
      "<linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#fff\"/></linearGradient>"
      "</defs><rect width=\"4\" height=\"4\" style=\"fill:url(#g)\"/><use xlink:href=\"#r\"/>"
      "<image x=\"3\" width=\"1\" height=\"1\" xlink:href=\"data:image/png;base64," +
      png.toBase64().toStdString() + "\"/>");
}

// A GIF of four greys in noise. A clear code comes before every second pixel, so every
// code stays 3 bits wide and the data can be written without a real LZW encoder.
Bytes Gif(int width, int height) {
  Bytes gif = FromText("GIF89a");
  const auto le16 = [&gif](int v) {
    gif.push_back(std::uint8_t(v));
    gif.push_back(std::uint8_t(v >> 8));
  };
  le16(width);
  le16(height);
  gif.insert(gif.end(), {0x81, 0, 0});  // a global table of four colours
  for (const int grey : {0x00, 0x55, 0xAA, 0xFF}) gif.insert(gif.end(), 3, std::uint8_t(grey));
  gif.push_back(0x2C);
  le16(0);
  le16(0);
  le16(width);
  le16(height);
  gif.insert(gif.end(), {0, 2});  // no local table; codes of 2 + 1 bits
  Bytes data;
  std::uint32_t bits = 0;
  int count = 0;
  const auto code = [&](int c) {
    bits |= std::uint32_t(c) << count;
    for (count += 3; count >= 8; count -= 8, bits >>= 8) data.push_back(std::uint8_t(bits));
  };
  for (int i = 0; i < width * height; ++i) {
    if (i % 2 == 0) code(4);
    code(Noise(i));
  }
  code(5);
  if (count > 0) data.push_back(std::uint8_t(bits));
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, data.size() - at);
    gif.push_back(std::uint8_t(n));
    gif.insert(gif.end(), data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + n));
  }
  gif.insert(gif.end(), {0x00, 0x3B});
  return gif;
}

// Noise, so that most of the file is the picture's data.
Bytes Jpeg() {
  QImage image(64, 64, QImage::Format_RGB32);
  for (int i = 0; i < 64 * 64; ++i)
    image.setPixel(i % 64, i / 64, qRgb(Noise(i) * 80, Noise(i + 4096) * 80, Noise(i + 8192) * 80));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, "JPEG"));
  return Bytes(bytes.begin(), bytes.end());
}

// 16 x 16 pixels: 32 bytes, of which only the first `values` are there.
std::string Xbm(int values, bool end = true) {
  std::string xbm = "#define in_width 16\n#define in_height 16\nstatic char in_bits[] = {\n";
  for (int i = 0; i < values; ++i) xbm += i % 2 ? "0x0f, " : "0x55, ";
  return xbm + (end ? "};\n" : "");
}

// A grey picture of 2 x 2 pixels of 32-bit floating point samples.
Bytes FloatTiff() {
  Bytes tiff = FromText("II*");
  tiff.insert(tiff.end(), {0, 8, 0, 0, 0});
  const std::pair<int, int> entries[] = {{256, 2},   {257, 2}, {258, 32}, {259, 1},  {262, 1},
                                         {273, 134}, {277, 1}, {278, 2},  {279, 16}, {339, 3}};
  tiff.insert(tiff.end(), {std::uint8_t(std::size(entries)), 0});
  for (const auto& [tag, value] : entries) {
    const bool isLong = tag == 273 || tag == 279;
    const Bytes entry = Raw(
        {{std::uint8_t(tag), std::uint8_t(tag >> 8), isLong ? std::uint8_t(4) : std::uint8_t(3), 0},
         Le32(1),
         Le32(value)});
    tiff.insert(tiff.end(), entry.begin(), entry.end());
  }
  tiff.insert(tiff.end(), {0, 0, 0, 0});
  tiff.resize(134 + 16, 0);
  return tiff;
}

std::function<void()> StandardInputFrom(const char* file) {
  return [file] {
    const int fd = ::open(file, O_RDONLY);
    if (fd < 0 || ::dup2(fd, STDIN_FILENO) < 0) ::_exit(127);
    ::close(fd);
  };
}

// A name of `bytes` bytes in the folder, ending in extension.
std::string NameOf(std::size_t bytes, const std::string& extension) {
  return "@" + std::string(bytes - extension.size(), 'n') + extension;
}

std::function<void(const TempDir&)> Input(const std::string& name, const Bytes& bytes) {
  return [name, bytes](const TempDir& d) { WriteFile(d.File(name), bytes); };
}

// The same, made when the row runs: Qt's image plugins are for tests, not for listing them.
std::function<void(const TempDir&)> Input(const std::string& name, Bytes (*make)()) {
  return [name, make](const TempDir& d) { WriteFile(d.File(name), make()); };
}

Bytes JpegCutShort() {
  return Cut(Jpeg(), 55);
}

std::vector<Row> PictureRows() {
  const std::string cannotRead = "pallarizer-cli: Cannot read picture @in.png: ";
  const std::string incomplete = cannotRead + "the picture file is incomplete (";
  const std::vector<std::string> reduce = {"encode", "@in.png", "@out.raw", "--reduce", "--quiet"};
  std::vector<Row> rows;
  for (const ReachingSvg& svg : ReachingSvgs())
    rows.push_back(Encode(
        "SvgReaching" + svg.name, [svg](const TempDir& d) { PrepareReachingSvg(d, svg); }, 1,
        cannotRead + "it refers to another file (" + svg.reference + ")\n"));
  rows.push_back({"EncodeSvgThatRefersOnlyToItself",
                  Input("in.png", [] { return FromText(SelfContainedSvg()); }), reduce, 0, "",
                  "@out.raw"});
  rows.push_back(Encode(
      "SvgOfNoWidth",
      Input("in.png", FromText(Svg("").replace(Svg("").find("width=\"4\""), 9, "width=\"0\""))), 1,
      cannotRead + "the picture has no pixels (a side of 0)\n"));
  // Cut short: readers that made the missing part up.
  rows.push_back({"EncodeJpegCutShort", Input("in.png", JpegCutShort), reduce, 1,
                  incomplete + "the file ends before the JPEG end marker)\n", "@out.raw"});
  rows.push_back({"EncodeWholeJpeg", Input("in.png", Jpeg), reduce, 0, "", "@out.raw"});
  rows.push_back(Encode("GifCutShort", Input("in.png", Cut(Gif(32, 32), 55)), 1,
                        incomplete + "the file ends inside a frame)\n"));
  Bytes noTrailer = Gif(32, 32);
  noTrailer.pop_back();
  rows.push_back(Encode("GifWithoutItsTrailer", Input("in.png", noTrailer), 1,
                        incomplete + "the file ends before the GIF trailer)\n"));
  rows.push_back(Encode("WholeGif", Input("in.png", Gif(32, 32)), 0, ""));
  rows.push_back(Encode("XbmCutShort", Input("in.png", FromText(Xbm(10, false))), 1,
                        incomplete + "the file holds 10 of the picture's 32 bytes)\n"));
  rows.push_back(Encode("XbmWithoutItsEnd", Input("in.png", FromText(Xbm(32, false))), 1,
                        incomplete + "the file ends before the closing brace)\n"));
  rows.push_back(Encode("WholeXbm", Input("in.png", FromText(Xbm(32))), 0, ""));
  // Messages that name what the user gave.
  rows.push_back(Encode("FloatingPointTiff", Input("in.png", FloatTiff()), 1,
                        cannotRead + "Unable to read image data (Sorry, can not handle images "
                                     "with 32-bit samples)\n"));
  return rows;
}

std::vector<Row> NameAndStreamRows() {
  const std::string tooLong = NameOf(256, ".raw");
  return {
      // A preview over a file of the command would replace what it shows.
      {"EncodePreviewOverItsInput",
       [](const TempDir& d) { WritePng(d.File("in.png")); },
       {"encode", "@in.png", "@out.raw", "--preview", "@in.png"},
       1,
       "pallarizer-cli: @in.png: the preview is the input file; nothing written\n",
       "@out.raw"},
      {"EncodePreviewCompareOverItsInputThroughALink",
       [](const TempDir& d) {
         WritePng(d.File("in.png"));
         fs::create_symlink("in.png", d.Path() / "p.png");
       },
       {"encode", "@in.png", "@out.raw", "--preview", "@p.png", "--preview-compare"},
       1,
       "pallarizer-cli: @p.png: the preview is the input file; nothing written\n",
       "@out.raw"},
      {"EncodePreviewOverItsOutput",
       [](const TempDir& d) { WritePng(d.File("in.png")); },
       {"encode", "@in.png", "@out.png", "-f", "--preview", "@out.png"},
       1,
       "pallarizer-cli: @out.png: the preview is the output file; nothing written\n",
       "@out.png"},
      {"EncodePreviewThroughADanglingLinkToItsOutput",
       [](const TempDir& d) {
         WritePng(d.File("in.png"));
         fs::create_symlink("out.raw", d.Path() / "p.png");
       },
       {"encode", "@in.png", "@out.raw", "--preview", "@p.png"},
       1,
       "pallarizer-cli: @p.png: the preview is the output file; nothing written\n",
       "@out.raw"},
      // An export over its own input would replace what it reads.
      {"ExportOverItsInput",
       RawInput(kRle),
       {"export", "@in.raw", "--to", "bin", "-o", "@in.raw"},
       1,
       "pallarizer-cli: @in.raw: the output is the input file; nothing written\n",
       ""},
      {"ExportOverItsInputThroughALink",
       [](const TempDir& d) {
         WriteFile(d.File("in.raw"), kRle);
         fs::create_symlink("in.raw", d.Path() / "out.h");
       },
       {"export", "@in.raw", "--to", "c", "-o", "@out.h"},
       1,
       "pallarizer-cli: @out.h: the output is the input file; nothing written\n",
       ""},
      {"ExportCOverItsInput",
       RawInput(kRle),
       {"export-c", "@in.raw", "-o", "@in.raw"},
       1,
       "pallarizer-cli: @in.raw: the output is the input file; nothing written\n",
       ""},
      // Any name the file system takes works; a longer one is refused before any work.
      {"DecodeToANameOfTheLongestLength",
       RawInput(kPacked),
       {"decode", "@in.raw", NameOf(255, ".png")},
       0,
       "",
       NameOf(255, ".png")},
      {"EncodeToANameOfTheLongestLength",
       [](const TempDir& d) { WritePng(d.File("in.png")); },
       {"encode", "@in.png", NameOf(255, ".raw"), "--quiet"},
       0,
       "",
       NameOf(255, ".raw")},
      {"EncodeToANameTooLongBeforeReadingTheInput",
       [](const TempDir&) {},
       {"encode", "@missing.png", tooLong},
       1,
       "pallarizer-cli: " + tooLong + ": Cannot create file " + tooLong + " (File name too long)\n",
       ""},
      // Standard input.
      {"EncodeFromEndlessStandardInput",
       [](const TempDir&) {},
       {"encode", "-", "@out.raw"},
       1,
       "pallarizer-cli: standard input holds more than 1 GiB, more than any picture within "
       "the size limit needs; nothing written\n",
       "@out.raw",
       StandardInputFrom("/dev/zero")},
      {"EncodeFromAStandardInputThatIsAFolder",
       [](const TempDir&) {},
       {"encode", "-", "@out.raw"},
       1,
       "pallarizer-cli: standard input: Cannot open file standard input (Is a directory)\n",
       "@out.raw",
       {},
       {},
       "@"},
      {"EncodeABrokenPictureFromStandardInput",
       Input("in.jpg", JpegCutShort),
       {"encode", "-", "@out.raw", "--reduce"},
       1,
       "pallarizer-cli: Cannot read picture standard input: the picture file is incomplete (the "
       "file ends before the JPEG end marker)\n",
       "@out.raw",
       {},
       {},
       "@in.jpg"},
  };
}

std::vector<Row> Rows() {
  std::vector<Row> rows = {
      // Sizes a header can claim.
      Decode("WiderThanQtMakes", RawInput(Raw({Le32(1 << 28), Le32(1), {0x11, 0x11, 0x11, 0x11}})),
             1, NotRaw("width 268435456, height 1: more than 67108864 pixels")),
      Decode("HugeSize", RawInput(Raw({Le32(0x7FFFFFFF), Le32(0x7FFFFFFF), Le32(0)})), 1,
             NotRaw("width 2147483647, height 2147483647: more than 67108864 pixels")),
      Decode("ZeroSize", RawInput(Raw({Le32(0), Le32(0), Le32(5)})), 1,
             "pallarizer-cli: the picture has no pixels (0 x 0); nothing written\n"),
      Decode("NegativeWidth", RawInput(Raw({Le32(-5), Le32(2), Le32(0)})), 1,
             NotRaw("width -5, height 2: a negative size")),
      Decode("AJpeg", Input("in.jpg", Jpeg), 1, kJpegAsRaw, "in.jpg"),
      // export reads a picture as encode does: this one has more colours than the census
      // takes, and nothing is written.
      {"ExportAJpeg",
       Input("in.jpg", Jpeg),
       {"export", "@in.jpg", "--to", "bin", "-o", "@out.bin"},
       1,
       "pallarizer-cli: Error: The current bitmap has 4076 unique colors. The Tevarin unit does "
       "only support 4 colors. Please reduce number of colors in your favourite image editing "
       "software, and try again. With --reduce, any picture becomes four greys.\n",
       "@out.bin"},
      Decode("NegativeHeightOfNoWidth", RawInput(Raw({Le32(0), Le32(-1), Le32(0)})), 1,
             "pallarizer-cli: Range check error.\n"),
      // Inputs that are not regular files fail at once, without waiting.
      Decode(
          "InputIsAFifo", [](const TempDir& d) { Fifo(d.File("in.raw")); }, 1,
          kCannotOpen + "(not a regular file)\n"),
      Decode(
          "InputIsADevice",
          [](const TempDir& d) { fs::create_symlink("/dev/zero", d.Path() / "in.raw"); }, 1,
          kCannotOpen + "(not a regular file)\n"),
      Decode(
          "InputIsAFolder", [](const TempDir& d) { fs::create_directory(d.Path() / "in.raw"); }, 1,
          kCannotOpen + "(Is a directory)\n"),
      Decode(
          "InputIsASymbolicLinkLoop", [](const TempDir& d) { Loop(d, "in.raw"); }, 1,
          kCannotOpen + "(Too many levels of symbolic links)\n"),
      Decode(
          "InputIsADanglingLink",
          [](const TempDir& d) { fs::create_symlink("gone.raw", d.Path() / "in.raw"); }, 1,
          kCannotOpen + "(No such file or directory)\n"),
      Decode(
          "InputMissing", [](const TempDir&) {}, 1, kCannotOpen + "(No such file or directory)\n"),
      // Outputs that are not regular files are neither waited on nor replaced.
      {"DecodeOutputIsAFifo",
       [](const TempDir& d) {
         WriteFile(d.File("in.raw"), kPacked);
         Fifo(d.File("out.png"));
       },
       {"decode", "@in.raw", "@out.png"},
       1,
       kCannotCreatePng + "(not a regular file)\n",
       ""},
      {"DecodeOutputIsALinkToADevice",
       [](const TempDir& d) {
         WriteFile(d.File("in.raw"), kPacked);
         fs::create_symlink("/dev/null", d.Path() / "out.png");
       },
       {"decode", "@in.raw", "@out.png"},
       1,
       kCannotCreatePng + "(not a regular file)\n",
       ""},
      {"DecodeOutputIsASymbolicLinkLoop",
       [](const TempDir& d) {
         WriteFile(d.File("in.raw"), kPacked);
         Loop(d, "out.png");
       },
       {"decode", "@in.raw", "@out.png"},
       1,
       kCannotCreatePng + "(Too many levels of symbolic links)\n",
       ""},
      {"DecodeOutputIsAFolder",
       [](const TempDir& d) {
         WriteFile(d.File("in.raw"), kPacked);
         fs::create_directory(d.Path() / "out.png");
       },
       {"decode", "@in.raw", "@out.png"},
       1,
       kCannotCreatePng + "(Is a directory)\n",
       ""},
      {"DecodeOutputFolderMissing",
       RawInput(kPacked),
       {"decode", "@in.raw", "@missing/out.png"},
       1,
       "pallarizer-cli: @missing/out.png: Cannot create file @missing/out.png (No such file or "
       "directory)\n",
       ""},
      AsNobody({"DecodeOutputFolderWriteProtected",
                [](const TempDir& d) {
                  WriteFile(d.File("in.raw"), kPacked);
                  WriteFile(d.File("out.png"), {'o', 'l', 'd'});
                  GiveToNobody(d);
                  fs::permissions(d.Path(), fs::perms::owner_read | fs::perms::owner_exec);
                },
                {"decode", "@in.raw", "@out.png"},
                1,
                kCannotCreatePng + "(Permission denied)\n",
                ""}),
      // Writing over the input.
      {"DecodeOverItsInput",
       [](const TempDir& d) { WriteFile(d.File("x.png"), kPacked); },
       {"decode", "@x.png", "@x.png"},
       1,
       "pallarizer-cli: @x.png: the output is the input file; nothing written\n",
       ""},
      {"EncodeOverItsInput",
       [](const TempDir& d) { WritePng(d.File("in.png")); },
       {"encode", "@in.png", "@in.png", "--force"},  // named like a picture on purpose
       1,
       "pallarizer-cli: @in.png: the output is the input file; nothing written\n",
       ""},
      {"EncodeThroughALinkToItsInput",
       [](const TempDir& d) {
         WritePng(d.File("in.png"));
         fs::create_symlink("in.png", d.Path() / "link.raw");
       },
       {"encode", "@in.png", "@link.raw"},
       1,
       "pallarizer-cli: @link.raw: the output is the input file; nothing written\n",
       ""},
      // Files another program holds.
      {"DecodeToAHeldOutput",
       [](const TempDir& d) {
         WriteFile(d.File("in.raw"), kPacked);
         WriteFile(d.File("out.png"), {'o', 'l', 'd'});
       },
       {"decode", "@in.raw", "@out.png"},
       1,
       kCannotCreatePng + "(in use by another program)\n",
       "",
       {},
       "out.png"},
      {"EncodeFromAHeldInput",
       [](const TempDir& d) { WritePng(d.File("in.png")); },
       {"encode", "@in.png", "@out.raw"},
       1,
       kCannotOpenPng + "(in use by another program)\n",
       "@out.raw",
       {},
       "in.png"},
      // A file size limit makes the write fail; it does not kill the program.
      {"DecodeBeyondTheFileSizeLimit",
       RawInput(NoisyRaw()),
       {"decode", "@in.raw", "@out.png"},
       1,
       "pallarizer-cli: @out.png: Stream write error (File too large)\n",
       "@out.png",
       FileSizeLimit(500)},  // stderr is a file too, and its line must fit
      {"EncodeBeyondTheFileSizeLimit",
       [](const TempDir& d) { WriteNoisyPng(d.File("in.png")); },
       {"encode", "@in.png", "@out.raw"},
       1,
       "pallarizer-cli: @out.raw: Stream write error (File too large)\n",
       "@out.raw",
       FileSizeLimit(500)},  // stderr is a file too, and its line must fit
      // Names that are not UTF-8 stay the bytes they are.
      {"DecodeToANameThatIsNotUtf8",
       RawInput(kPacked),
       {"decode", "@in.raw", "@\xfe\xff.png"},
       0,
       "",
       "@\xfe\xff.png"},
      {"EncodeBetweenNamesThatAreNotUtf8",
       [](const TempDir& d) {
         // Qt cannot name this file: its names are Unicode.
         WritePng(d.File("made.png"));
         fs::rename(d.Path() / "made.png", d.Path() / "\xff\xfe.png");
       },
       {"encode", "@\xff\xfe.png", "@\xff.raw"},
       0,
       "",
       "@\xff.raw"},
      // Picture inputs.
      Encode(
          "InputIsAFifo", [](const TempDir& d) { Fifo(d.File("in.png")); }, 1,
          kCannotOpenPng + "(not a regular file)\n"),
      Encode(
          "InputIsADevice",
          [](const TempDir& d) { fs::create_symlink("/dev/zero", d.Path() / "in.png"); }, 1,
          kCannotOpenPng + "(not a regular file)\n"),
      Encode(
          "InputIsAFolder", [](const TempDir& d) { fs::create_directory(d.Path() / "in.png"); }, 1,
          kCannotOpenPng + "(Is a directory)\n"),
      Encode(
          "InputIsASymbolicLinkLoop", [](const TempDir& d) { Loop(d, "in.png"); }, 1,
          kCannotOpenPng + "(Too many levels of symbolic links)\n"),
      Encode(
          "InputIsADanglingLink",
          [](const TempDir& d) { fs::create_symlink("gone.png", d.Path() / "in.png"); }, 1,
          kCannotOpenPng + "(No such file or directory)\n"),
      Encode(
          "PictureOverTheCap",
          [](const TempDir& d) {
            // Only the header: the size must be refused before any pixel is decoded.
            const std::string header = "P6\n10000 10000\n255\n";
            WriteFile(d.File("in.png"), Bytes(header.begin(), header.end()));
          },
          1, kOverTheCap),
      Encode(
          "PictureBeyondQtsOwnLimitWithinTheCap",
          [](const TempDir& d) { WritePgm(d.File("in.png"), 8192, 4097); }, 0, ""),
      Encode(
          "CorruptPng",
          [](const TempDir& d) {
            WritePng(d.File("in.png"));
            Bytes png = ReadFile(d.File("in.png"));
            png[20] ^= 0xFF;  // inside the header chunk, whose checksum then fails
            WriteFile(d.File("in.png"), png);
          },
          1,
          "pallarizer-cli: Cannot read picture @in.png: Unable to read image data (libpng "
          "error: IHDR: CRC error)\n"),
      {"SixteenBitsPerChannel",
       [](const TempDir& d) { WritePicture(d.File("in.png"), QImage::Format_RGBA64, "PNG"); },
       {"encode", "@in.png", "@out.raw"},
       0,
       "pallarizer-cli: Warning: @in.png has more than 8 bits per channel; its colours are "
       "counted by their 8-bit values\n",
       "@out.raw"},
      // Standard output that cannot take what info prints.
      {"InfoToAFullStandardOutput",
       RawInput(kPacked),
       {"info", "@in.raw"},
       1,
       "pallarizer-cli: standard output: Stream write error (No space left on device)\n",
       "",
       StandardOutputTo("/dev/full")},
      {"DecodeToAFullStandardOutput",
       RawInput(kPacked),
       {"decode", "@in.raw", "-", "--format", "png"},
       1,
       "pallarizer-cli: standard output: Stream write error (No space left on device)\n",
       "",
       StandardOutputTo("/dev/full")},
      {"InfoToAClosedStandardOutput",
       RawInput(kPacked),
       {"info", "@in.raw"},
       1,
       "pallarizer-cli: standard output: Stream write error (Bad file descriptor)\n",
       "",
       [] { ::close(STDOUT_FILENO); }},
      {"InfoOfAFifo",
       [](const TempDir& d) { Fifo(d.File("in.raw")); },
       {"info", "@in.raw"},
       1,
       kCannotOpen + "(not a regular file)\n",
       ""},
      // A name that would split the line, clear the screen and set the terminal's title
      // (C0, a C1 CSI, a bidi override), with a byte that is not UTF-8 and a backslash; a
      // valid letter beyond ASCII stays as it is.
      Decode(
          "NameAMessageShowsIsInert", [](const TempDir&) {}, 1,
          "pallarizer-cli: @" + kOddShown + ": Cannot open file @" + kOddShown +
              " (No such file or directory)\n",
          kOddName),
      // An extension leads nowhere but into the output folder.
      ExtRow("ExtWithSlashes", "/../../esc"),
      ExtRow("ExtOfDots", ".."),
      ExtRow("ExtWithADotInside", "r.w"),
      ExtRow("ExtEmpty", ""),
  };
  for (const auto& [name, reason] : std::vector<std::pair<std::string, std::string>>{
           {"uint8_t", "ends in _t, as type names do"},
           {"new", kTaken},
           {"class", kTaken},
           {"bool", kTaken},
           {"true", kTaken},
           {"nullptr", kTaken},
           {"constexpr", kTaken},
           {"and", kTaken},
           {"std", kTaken},
           {"linux", kTaken},
           {"_X", kReserved},
           {"__x", kReserved},
           {"a__b", kReserved},
           {"logo_", kReserved},
           {"INT8_MAX", "is a macro of <stdint.h>"},
           {"SIZE_MAX", "is a macro of <stdint.h>"},
           {"size", "gives the macro SIZE_WIDTH, which <stdint.h> defines"},
           {"Uint_Fast16", "gives the macro UINT_FAST16_WIDTH, which <stdint.h> defines"},
           {"2x", "is not a C identifier"},
       })
    rows.push_back({"ExportCName_" + name,
                    RawInput(kPacked),
                    {"export-c", "@in.raw", "--name", name, "-o", "@out.h"},
                    2,
                    "pallarizer-cli: --name: '" + name + "' " + reason + "\n" + kTryHelp,
                    ""});
  if (kMemoryLimitsWork) {
    // Pictures within the cap, under memory limits that leave no room for their rasters.
    rows.push_back({"DecodeUnderAMemoryLimit",
                    [](const TempDir& d) {
                      Bytes raw = Raw({Le32(8192), Le32(8192)});
                      raw.resize(raw.size() + 8192 * 8192 / 2, 0x13);
                      WriteFile(d.File("in.raw"), raw);
                    },
                    // A BMP is written from the whole picture (PGM and PNG a row at a time).
                    {"decode", "@in.raw", "@out.bmp"},
                    1,
                    kNoResources,
                    "@out.bmp",
                    MemoryLimit(80'000 * 1024)});
    // A grey or RGB picture is encoded where Qt read it; a 1-bit one goes through the
    // bitmap of 4 bytes a pixel, 128 MiB here, which the limit leaves no room for.
    rows.push_back({"EncodeUnderAMemoryLimit",
                    [](const TempDir& d) {
                      const std::string header = "P4\n8192 4096\n";
                      Bytes bytes(header.begin(), header.end());
                      bytes.resize(bytes.size() + 8192 / 8 * 4096, 0xA5);
                      WriteFile(d.File("in.png"), bytes);
                    },
                    {"encode", "@in.png", "@out.raw", "--quiet"},
                    1,
                    kNoResources,
                    "@out.raw",
                    MemoryLimit(200'000 * 1024)});
  }
  for (Row& row : Truncations()) rows.push_back(std::move(row));
  for (Row& row : PictureRows()) rows.push_back(std::move(row));
  for (Row& row : NameAndStreamRows()) rows.push_back(std::move(row));
  return rows;
}

class CliHostileInputTest : public testing::TestWithParam<Row> {
 protected:
  // Runs the row's command once; the folder must end as it began, plus the output when
  // the command succeeded.
  void RunOnce(const TempDir& dir, bool oldOutputInPlace) {
    const Row& row = GetParam();
    const std::string output = Expand(row.output, dir);
    Snapshot expected = Take(dir.Path());
    std::vector<std::string> args;
    for (const std::string& a : row.args) args.push_back(Expand(a, dir));
    std::optional<platform::TFileReadStream> holder;
    if (!row.held.empty()) holder.emplace(dir.File(row.held));
    if (row.asNobody) args.insert(args.begin(), CliNobodyCanRun());
    const ProgramResult r = row.asNobody
                                ? RunProgram(args, Expand(row.standardInput, dir), "", row.inChild)
                                : RunCliWith(row.inChild, args, Expand(row.standardInput, dir));
    holder.reset();
    const std::string when = oldOutputInPlace ? "over an old output" : "without an output";
    EXPECT_EQ(r.exitCode, row.exitCode) << when << "\n" << r.err;
    EXPECT_EQ(r.err, Expand(row.err, dir)) << when;
    if (!output.empty()) {
      EXPECT_EQ(fs::exists(output), row.exitCode == 0 || oldOutputInPlace) << when;
    }
    Snapshot now = Take(dir.Path());
    if (row.exitCode == 0 && !output.empty()) {
      const std::string name = fs::path(output).filename().string();
      EXPECT_NE(now[name], "old") << when;
      now.erase(name);
      expected.erase(name);
    }
    EXPECT_EQ(now, expected) << when << ": the folder changed";
  }
};

TEST_P(CliHostileInputTest, EndsAsTheTableSays) {
  TempDir dir;
  GetParam().prepare(dir);
  RunOnce(dir, false);
  const std::string output = Expand(GetParam().output, dir);
  if (output.empty()) return;
  WriteFile(output, {'o', 'l', 'd'});
  RunOnce(dir, true);
}

INSTANTIATE_TEST_SUITE_P(Table, CliHostileInputTest, testing::ValuesIn(Rows()),
                         [](const auto& p) { return p.param.name; });

// --- Beyond the table -------------------------------------------------------------------

// Every line of info --json is JSON to a strict parser, whatever the names hold, and the
// name comes back byte for byte: from "fileBytes" when it is not UTF-8.
TEST(CliHostileNames, InfoJsonIsJsonForEveryName) {
  TempDir dir;
  const std::vector<std::string> names{
      "plain.raw",       "bad\xff.raw", "\xc0\xaf overlong.raw",    "\xed\xa0\x80 surrogate.raw",
      "caf\xc3\xa9.raw", kOddName,      "quote\" back\\slash\t.raw"};
  std::vector<std::string> args{"info", "--json"};
  for (const std::string& name : names) {
    WriteFile(dir.File(name), kRle);
    args.push_back(dir.File(name));
  }
  const ProgramResult r = testing_support::RunCli(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::istringstream lines(r.out);
  std::size_t i = 0;
  for (std::string line; std::getline(lines, line); ++i) {
    ASSERT_LT(i, names.size()) << line;
    EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
        << "not printable ASCII: " << line;
    nlohmann::json object;
    ASSERT_NO_THROW(object = nlohmann::json::parse(line)) << line;
    std::string name = object.at("file").get<std::string>();
    if (object.contains("fileBytes")) {
      const std::string hex = object.at("fileBytes").get<std::string>();
      name.clear();
      for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
        name += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
    }
    EXPECT_EQ(name, dir.File(names[i])) << line;
    EXPECT_EQ(object.at("width"), 3);
    EXPECT_EQ(object.at("clean"), true);
  }
  EXPECT_EQ(i, names.size());
}

// info's own report names the file on a line of its own, which a name must not break.
TEST(CliHostileNames, InfoReportKeepsANameOnItsLine) {
  TempDir dir;
  WriteFile(dir.File(kOddName), kRle);
  const ProgramResult r = testing_support::RunCli({"info", dir.File(kOddName)});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
            "file: " + dir.Path().string() + "/" + kOddShown + "\n");
}

// Inputs that are one file, under other names, are each converted: the lock one reading
// holds must not refuse the others.
TEST(CliHostileBatch, InputsThatAreOneFileAreEachConverted) {
  TempDir dir;
  Bytes big = Raw({Le32(1024), Le32(1024)});  // large enough that the reads would overlap
  for (int i = 0; i < 1024 * 1024 / 2; ++i)
    big.push_back(std::uint8_t(Noise(i) | Noise(i + 7) << 4));
  WriteFile(dir.File("a.raw"), big);
  fs::create_hard_link(dir.Path() / "a.raw", dir.Path() / "b.raw");
  fs::create_symlink("a.raw", dir.Path() / "c.raw");
  WriteNoisyPng(dir.File("p.png"));
  fs::create_hard_link(dir.Path() / "p.png", dir.Path() / "q.png");
  for (int round = 0; round < 3; ++round) {
    const std::string decoded = dir.File("decoded" + std::to_string(round));
    const std::string encoded = dir.File("encoded" + std::to_string(round));
    const ProgramResult d = testing_support::RunCli(
        {"decode", dir.File("a.raw"), dir.File("b.raw"), dir.File("c.raw"), "-o", decoded});
    EXPECT_EQ(d.exitCode, 0) << d.err;
    EXPECT_EQ(d.err, "pallarizer-cli: 3 converted, 0 failed\n");
    for (const char* name : {"a.png", "b.png", "c.png"})
      EXPECT_TRUE(fs::exists(fs::path(decoded) / name)) << name;
    const ProgramResult e = testing_support::RunCli(
        {"encode", dir.File("p.png"), dir.File("q.png"), "-o", encoded, "-q"});
    EXPECT_EQ(e.exitCode, 0) << e.err;
    EXPECT_EQ(e.err, "");
    EXPECT_EQ(ReadFile(encoded + "/p.RAW"), ReadFile(encoded + "/q.RAW"));
  }
}

// A TIFF of 1 x 1 grey pixel with a tag libtiff does not know, which it warns about.
Bytes TiffWithAnUnknownTag() {
  const auto le16 = [](int v) { return Bytes{std::uint8_t(v), std::uint8_t(v >> 8)}; };
  const std::vector<std::pair<int, int>> entries{{256, 1}, {257, 1},  {258, 8}, {259, 1},
                                                 {262, 1}, {273, 0},  {277, 1}, {278, 1},
                                                 {279, 1}, {65000, 7}};
  const int data = 8 + 2 + 12 * int(entries.size()) + 4;
  Bytes tiff{'I', 'I', 42, 0, 8, 0, 0, 0};
  tiff = Raw({tiff, le16(int(entries.size()))});
  for (const auto& [tag, value] : entries) {
    const bool isLong = tag == 273 || tag == 279;  // the strip's offset and size
    tiff = Raw({tiff, le16(tag), le16(isLong ? 4 : 3), Le32(1),
                isLong ? Le32(tag == 273 ? data : value) : Raw({le16(value), le16(0)})});
  }
  return Raw({tiff, Le32(0), {0x80}});
}

// In a batch every failure gives the reason it gives alone, however the reading libraries
// speak (Qt's messages, libtiff's on stderr in pieces) and whatever the others say meanwhile.
TEST(CliHostileBatch, EachFailureHasItsOwnReason) {
  TempDir dir;
  const Bytes warns = TiffWithAnUnknownTag();
  std::vector<std::string> inputs;
  for (int i = 0; i < 12; ++i) {
    const std::string n = std::to_string(i);
    inputs.push_back(dir.File("warns" + n + ".tif"));
    WriteFile(inputs.back(), warns);
    inputs.push_back(dir.File("junk" + n + ".png"));
    WriteFile(inputs.back(), {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'});
    inputs.push_back(dir.File("broken" + n + ".tif"));
    Bytes broken = warns;
    broken[10 + 12 * std::size_t(i % 10) + 8] ^= 0xFF;  // a field of the directory
    WriteFile(inputs.back(), broken);
  }
  std::map<std::string, std::string> alone;
  for (const std::string& input : inputs) {
    const ProgramResult r = testing_support::RunCli({"encode", input, dir.File("alone.raw"), "-q"});
    if (r.exitCode != 0) alone[input] = r.err;
  }
  ASSERT_GE(alone.size(), 12u + 5u);  // the junk, and most of the broken TIFFs
  std::vector<std::string> args{"encode", "-q", "-o", dir.File("out")};
  args.insert(args.end(), inputs.begin(), inputs.end());
  for (int round = 0; round < 3; ++round) {
    fs::remove_all(dir.Path() / "out");
    const ProgramResult r = testing_support::RunCli(args);
    EXPECT_EQ(r.exitCode, 1);
    std::istringstream lines(r.err);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
      const std::string input = line.substr(16, line.find(": ", 16) - 16);
      ASSERT_TRUE(alone.contains(input)) << line;
      const std::string expected = alone[input];
      EXPECT_EQ("pallarizer-cli: " + input + ": " + expected.substr(16), line + "\n");
    }
    EXPECT_EQ(count, alone.size());
  }
}

}  // namespace

namespace {

// The quoted file names in strace's log that lie in folder.
std::set<std::string> NamesIn(const std::string& log, const fs::path& folder) {
  std::set<std::string> names;
  const std::string start = "\"" + folder.string();
  for (std::size_t at = 0; (at = log.find(start, at)) != std::string::npos;) {
    const std::size_t end = log.find('"', at + 1);
    names.insert(log.substr(at + 1, end - at - 1));
    at = end;
  }
  return names;
}

// Traced down to every file it touches, encode opens the files named on its command line
// and no other in their folder, nor a device an SVG names, and it never waits for one.
TEST(CliHostileSvg, EncodeTouchesOnlyTheNamedFiles) {
  std::vector<ReachingSvg> svgs = ReachingSvgs();
  svgs.push_back(
      {"SelfContained", [](const TempDir&) { return FromText(SelfContainedSvg()); }, ""});
  for (const ReachingSvg& svg : svgs) {
    TempDir dir;
    PrepareReachingSvg(dir, svg);
    const TempDir logs;
    const std::string log = logs.File("strace.log");
    const ProgramResult r = testing_support::RunProgram(
        {"/usr/bin/strace", "-f", "-qq", "-s", "4096", "-e", "trace=%file", "-o", log,
         "/usr/bin/timeout", "-s", "KILL", "60", CLI_PATH, "encode", dir.File("in.png"),
         dir.File("out.raw"), "--reduce", "--quiet"},
        "/dev/null", "", NoLeakCheck);
    EXPECT_EQ(r.exitCode, svg.reference.empty() ? 0 : 1) << svg.name << "\n" << r.err;
    const std::string traced = Text(ReadFile(log));
    for (const std::string& name : NamesIn(traced, dir.Path())) {
      const std::string file = fs::path(name).filename().string();
      EXPECT_TRUE(name == dir.Path().string() || file == "in.png" || file == "out.raw" ||
                  file.starts_with(".out.raw."))
          << svg.name << " touched " << name;
    }
    for (const char* device : {"\"/dev/zero\"", "\"/dev/stdin\""})
      EXPECT_EQ(traced.find(device), std::string::npos) << svg.name << " touched " << device;
  }
}

}  // namespace

namespace {

// What decode writes, encode reads back: also rows or columns longer than the million
// pixels libpng takes unless told otherwise.
TEST(CliHostilePng, PicturesOfMoreThanAMillionPixelsASideComeBackWhole) {
  for (const auto& [width, height] : {std::pair{1'100'000, 2}, std::pair{2, 1'100'000}}) {
    TempDir dir;
    Bytes raw = Raw({Le32(width), Le32(height)});
    const int bytes = width / 2 * height;
    for (int i = 0; i < bytes; ++i)
      raw.push_back(std::uint8_t(Noise(2 * i) | Noise(2 * i + 1) << 4));
    WriteFile(dir.File("in.raw"), raw);
    const ProgramResult decoded = RunCli({"decode", dir.File("in.raw"), dir.File("big.png")});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    const ProgramResult r = RunCli({"encode", dir.File("big.png"), dir.File("out.raw"), "--palette",
                                    "levels", "--layout", "packed"});
    EXPECT_EQ(r.exitCode, 0) << width << " x " << height << ": " << r.err;
    EXPECT_TRUE(ReadFile(dir.File("out.raw")) == raw) << width << " x " << height;
  }
}

}  // namespace

namespace {

// --- Standard input that never ends ----------------------------------------------------

// A process that writes head into a pipe and then zeros, until nobody reads any more.
class EndlessWriter {
 public:
  EndlessWriter(const Bytes& head, const TempDir& dir) : countFile_(dir.File("written")) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::close(fds[0]);  // else the pipe would always have a reader
      Write(fds[1], head);
    }
    ::close(fds[1]);
    readEnd_ = fds[0];
  }
  ~EndlessWriter() { Taken(); }
  EndlessWriter(const EndlessWriter&) = delete;
  EndlessWriter& operator=(const EndlessWriter&) = delete;

  // Standard input for the program, in its child.
  std::function<void()> AsStandardInput() const {
    return [fd = readEnd_] {
      if (::dup2(fd, STDIN_FILENO) < 0) ::_exit(127);
    };
  }

  // The bytes the reader took: the writer stops once the pipe's last reader is gone.
  std::uint64_t Taken() {
    if (readEnd_ >= 0) ::close(readEnd_);
    readEnd_ = -1;
    if (pid_ > 0) {
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
    const Bytes count = ReadFile(countFile_);
    return std::stoull(std::string(count.begin(), count.end()));
  }

 private:
  [[noreturn]] void Write(int fd, const Bytes& head) {
    ::signal(SIGPIPE, SIG_IGN);  // a write to a pipe nobody reads then fails with EPIPE
    static const std::uint8_t zeros[1 << 16] = {};
    std::uint64_t written = 0;
    const auto put = [&](const std::uint8_t* data, std::size_t size) {
      while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += std::uint64_t(n);
        data += n;
        size -= std::size_t(n);
      }
      return true;
    };
    if (put(head.data(), head.size()))
      while (put(zeros, sizeof zeros)) {
      }
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, written).ptr;
    const int out = ::open(countFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || ::write(out, text, std::size_t(end - text)) != end - text) ::_exit(1);
    ::_exit(0);
  }

  std::string countFile_;
  pid_t pid_ = -1;
  int readEnd_ = -1;
};

// A Visual RAW file from a pipe is read only as far as a file of its header can use, one
// byte past its bound, and then the command ends as it does for a file of those bytes
// followed by as many more (decode ignores them, export refuses the file): at once, in
// little memory, however much more the writer has to give.
TEST(CliStandardInput, ARawFileIsReadOnlyAsFarAsItsHeaderCanUse) {
  struct Case {
    const char* name;
    Bytes head;
    std::vector<std::string> args;
    int exitCode;
    std::string err;  // for export; decode says what it says of the file
  };
  const std::vector<std::string> decode{"decode", "-", "-", "--format", "pgm"};
  const std::vector<std::string> exportBin{"export", "-", "--to", "bin"};
  const std::vector<Case> cases{
      // The layout test takes the zeros for an RLE table of height 0: a range error.
      {"ZeroByZeroHeader", Raw({Le32(0), Le32(0)}), decode, 1, ""},
      // Zeros after a whole RLE picture are runs of no pixels in its last row.
      {"CleanRleFile", kRle, decode, 0, ""},
      // A packed 4 x 1 header: its pixel bytes are the first zeros, the rest left over.
      {"PackedHeader", Raw({Le32(4), Le32(1)}), decode, 0, ""},
      {"ExportOfACleanRleFile", kRle, exportBin, 1,
       "pallarizer-cli: standard input holds more than 22 bytes; export takes files of up to 22 "
       "bytes\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ProgramResult piped;
    std::uint64_t taken = 0;
    {
      EndlessWriter writer(c.head, dir);
      piped = RunCliWith(writer.AsStandardInput(), c.args);
      taken = writer.Taken();
    }
    EXPECT_EQ(piped.exitCode, c.exitCode) << c.name << "\n" << piped.err;
    EXPECT_LT(taken, std::uint64_t{1} << 20) << c.name << ": read far beyond the header's bound";
    EXPECT_LT(piped.peakKiB, 64 * 1024) << c.name;
    if (!c.err.empty()) {
      EXPECT_EQ(piped.err, c.err) << c.name;
      continue;
    }
    // A file of the same bytes, and a MiB of zeros more, as standard input.
    Bytes file = c.head;
    file.resize(file.size() + (1 << 20), 0);
    WriteFile(dir.File("in.raw"), file);
    const ProgramResult asFile = RunCli(c.args, dir.File("in.raw"));
    EXPECT_EQ(piped.exitCode, asFile.exitCode) << c.name;
    EXPECT_EQ(piped.err, asFile.err) << c.name;
    EXPECT_EQ(piped.out, asFile.out) << c.name;
  }
}

}  // namespace
