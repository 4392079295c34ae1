// `pallarizer-cli export` and `test-pattern` as a user runs them: the C header built by cc
// and c++ and its bytes read back, the MicroPython module read by Python, the bytes through
// pipes, the PNG read by Pillow, and what a wrong command line or a picture without greys
// gets. The bytes themselves are the library's, checked against a model in layout_test.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/c_header.h"
#include "core/decode.h"
#include "core/encode.h"
#include "core/layout.h"
#include "core/options.h"
#include "pallarizer.h"
#include "tests/cli_support.h"
#include "tests/layout_model.h"

namespace {

using testing_support::Bytes;
using testing_support::Le32;
using testing_support::Raw;
using testing_support::ReadFile;
using testing_support::RunCli;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::WriteFile;
using testing_support::WritePng;

// Runs the CLI as a child process on small generated pictures and compares what it writes with
// what the library gives when called directly. Indexes makes the pixels and RawFile encodes them
// into the input file. The export tests pair command-line options with the TLayout they should
// mean, so the same pixels reach the expected bytes through Expected and the actual ones through
// the CLI. Failure tests share one output path and check that nothing appears there. Neither 9 nor
// 5 is a multiple of 4 or 8, so a row or column of 1-bit or 2-bit pixels ends inside a byte and
// row padding shows.
constexpr std::int32_t kWidth = 9, kHeight = 5;

Bytes Indexes() {
  return testing_support::RandomIndexes(kWidth, kHeight, 7);
}

Bytes RawFile(const Bytes& indexes, std::int32_t width, std::int32_t height) {
  return testing_support::LevelsRawFile(indexes, width, height);
}

// The two fields must describe the same layout: options go to the CLI and layout to the library,
// and the tests compare the results.
struct TCase {
  std::vector<std::string> options;
  pz::TLayout layout;
};

std::vector<TCase> Cases() {
  pz::TLayout planes;
  planes.pack = pz::TPack::kPlanes;
  planes.planeOrder = pz::TPlaneOrder::kHighLow;
  planes.pixelOrder = pz::TPixelOrder::kLsbFirst;
  planes.scan = pz::TScan::kColumns;
  planes.origin = pz::TOrigin::kBottomRight;
  planes.rowPadding = pz::TRowPadding::kNone;
  const std::uint8_t codes[4] = {2, 0, 3, 1};
  std::copy(codes, codes + 4, planes.codes);
  pz::TLayout inverted;
  inverted.origin = pz::TOrigin::kTopRight;
  const std::uint8_t invert[4] = {3, 2, 1, 0};
  std::copy(invert, invert + 4, inverted.codes);
  pz::TLayout pages;
  pages.pack = pz::TPack::k1bpp;
  pages.scan = pz::TScan::kPages;
  pages.pixelOrder = pz::TPixelOrder::kLsbFirst;
  pages.origin = pz::TOrigin::kBottomLeft;
  pages.strideAlign = 4;
  const std::uint8_t oneBit[4] = {0, 1, 1, 0};
  std::copy(oneBit, oneBit + 4, pages.codes);
  pz::TLayout nibbles;
  nibbles.pack = pz::TPack::k4bpp;
  nibbles.scan = pz::TScan::kColumns;
  const std::uint8_t inverted4[4] = {15, 10, 5, 0};
  std::copy(inverted4, inverted4 + 4, nibbles.codes);
  pz::TLayout bytes;
  bytes.pack = pz::TPack::k8bpp;
  bytes.strideAlign = 16;
  const std::uint8_t grey8[4] = {0, 85, 170, 255};
  std::copy(grey8, grey8 + 4, bytes.codes);
  return {{{}, {}},
          {{"--pack", "1bpp", "--scan", "pages", "--pixel-order", "lsb-first", "--origin",
            "bottom-left", "--stride-align", "4", "--codes", "0,1,1,0"},
           pages},
          {{"--pack", "4bpp", "--scan", "columns", "--invert"}, nibbles},
          {{"--pack", "8bpp", "--stride-align", "16"}, bytes},
          {{"--pack", "planes", "--plane-order", "high-low", "--pixel-order", "lsb-first", "--scan",
            "columns", "--origin", "bottom-right", "--row-padding", "none", "--codes", "2,0,3,1"},
           planes},
          {{"--invert", "--origin", "top-right"}, inverted}};
}

Bytes Expected(const Bytes& indexes, const pz::TLayout& layout) {
  Bytes bytes;
  EXPECT_TRUE(pz::ExportLayout(indexes.data(), kWidth, kHeight, layout, bytes).Ok());
  return bytes;
}

using testing_support::Hex;

using testing_support::Args;

// Prints the macros and the bytes; the array must have the alignment its attribute asked for.
constexpr char kReader[] =
    "#include <stdio.h>\n"
    "#include \"pic.h\"\n"
    "#include \"pic.h\" /* twice: the guard must hold */\n"
    "int main(void) {\n"
    "  if ((uintptr_t)pic % 16 != 0) return 3;\n"
    "  printf(\"%d %d %d %d %d %d\\n\", PIC_WIDTH, PIC_HEIGHT, PIC_SIZE, PIC_PLANES,\n"
    "         PIC_PLANE_SIZE, PIC_CODE_BLACK);\n"
    "  for (int i = 0; i < PIC_SIZE; ++i) printf(\"%02x\", pic[i]);\n"
    "  printf(\"\\n\");\n"
    "  return 0;\n"
    "}\n";
// A unit that includes the header and uses nothing of it: no warning may come of that.
constexpr char kBystander[] =
    "#include \"pic.h\"\n"
    "int bystander(void);\n"
    "int bystander(void) { return 0; }\n";

TEST(CliExport, CHeaderBuildsAsCAndCppAndHoldsTheBytes) {
  TempDir dir;
  const Bytes indexes = Indexes();
  WriteFile(dir.File("in.raw"), RawFile(indexes, kWidth, kHeight));
  // The array ends in a null that is not part of the source text; the minus 1 leaves it out.
  WriteFile(dir.File("main.c"), Bytes(kReader, kReader + sizeof kReader - 1));
  WriteFile(dir.File("other.c"), Bytes(kBystander, kBystander + sizeof kBystander - 1));
  for (const TCase& c : Cases()) {
    // Each case exports to the same pic.h, so from the second case on the command has to replace
    // an existing file. main.c and other.c stay as they are and pick up the new header.
    const auto run =
        RunCli(Args({"export", dir.File("in.raw"), "--to", "c", "-o", dir.File("pic.h"), "--name",
                     "pic", "--attribute", "__attribute__((aligned(16)))"},
                    c.options));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Bytes expected = Expected(indexes, c.layout);
    pz::TLayoutShape shape;
    ASSERT_TRUE(pz::ShapeOf(c.layout, kWidth, kHeight, shape).Ok());
    std::ostringstream wanted;
    // The order must match the printf in kReader. The code is converted to int because a stream
    // would print a uint8_t as a character, not a number.
    wanted << kWidth << " " << kHeight << " " << expected.size() << " " << shape.planes << " "
           << shape.planeBytes << " " << int{c.layout.codes[0]} << "\n"
           << Hex(expected) << "\n";
    // The sources are named .c, so c++ needs "-x c++" to treat them as C++.
    for (const std::vector<std::string>& compiler :
         {std::vector<std::string>{"cc", "-std=c11"}, {"c++", "-x", "c++", "-std=c++17"}}) {
      std::vector<std::string> command{"/usr/bin/env"};
      command.insert(command.end(), compiler.begin(), compiler.end());
      // Both units go into one program, so the header's definitions must not clash at link time
      // when two units include it. With -Werror, a warning in either unit fails the build.
      for (const std::string& part :
           {std::string("-Wall"), std::string("-Wextra"), std::string("-Werror"),
            dir.File("main.c"), dir.File("other.c"), std::string("-o"), dir.File("reader")})
        command.push_back(part);
      const auto build = RunProgram(command);
      ASSERT_EQ(build.exitCode, 0) << compiler[0] << "\n" << build.err;
      const auto read = RunProgram({dir.File("reader")});
      // The reader returns 3 when the array is not on a 16-byte boundary, so that failure shows
      // here as an exit code.
      EXPECT_EQ(read.exitCode, 0) << compiler[0];
      EXPECT_EQ(read.out, wanted.str()) << compiler[0];
    }
  }
}

// The module as Python reads it, without running it: WIDTH, HEIGHT and DATA as literals.
constexpr char kPythonReader[] =
    "import ast, sys\n"
    "tree = ast.parse(open(sys.argv[1]).read())\n"
    "v = {t.targets[0].id: ast.literal_eval(t.value) for t in tree.body\n"
    "     if isinstance(t, ast.Assign)}\n"
    "assert isinstance(v['DATA'], bytes)\n"
    "print(v['WIDTH'], v['HEIGHT'], v['DATA'].hex())\n";

TEST(CliExport, MicroPythonModuleAndBareBytesHoldTheBytes) {
  TempDir dir;
  const Bytes indexes = Indexes();
  WriteFile(dir.File("in.raw"), RawFile(indexes, kWidth, kHeight));
  for (const TCase& c : Cases()) {
    const Bytes expected = Expected(indexes, c.layout);
    const auto module =
        RunCli(Args({"export", dir.File("in.raw"), "--to", "micropython", "-o", dir.File("pic.py")},
                    c.options));
    ASSERT_EQ(module.exitCode, 0) << module.err;
    const auto read = RunProgram({"/usr/bin/python3", "-c", kPythonReader, dir.File("pic.py")});
    // WIDTH and HEIGHT stay 9 and 5 even when the data is scanned by columns. If Python fails it
    // prints no values, so this comparison fails as well and shows its error text.
    EXPECT_EQ(read.out,
              std::to_string(kWidth) + " " + std::to_string(kHeight) + " " + Hex(expected) + "\n")
        << read.err;
    // From standard input to standard output.
    const auto bin = RunCli(Args({"export", "-", "--to", "bin"}, c.options), dir.File("in.raw"));
    ASSERT_EQ(bin.exitCode, 0) << bin.err;
    EXPECT_EQ(Bytes(bin.out.begin(), bin.out.end()), expected);
  }
  // The exports must leave no temporary file behind, and the ones to standard output must add no
  // file at all.
  EXPECT_EQ(testing_support::Names(dir.Path()), (std::set<std::string>{"in.raw", "pic.py"}));
}

// Pillow reads the PNG as 8-bit grey with the four levels; the file says 2 bits of grey.
// With --scan columns the PNG is the picture as the scan reads it: transposed.
TEST(CliExport, PngIsTwoBitGreyThatPillowReads) {
  TempDir dir;
  const Bytes indexes = Indexes();
  WriteFile(dir.File("in.raw"), RawFile(indexes, kWidth, kHeight));
  constexpr char kPillow[] =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "print(im.mode, im.width, im.height, ' '.join(str(v) for v in im.getdata()))\n";
  struct TPngCase {
    std::vector<std::string> options;
    bool turned;  // columns from the bottom right, codes inverted
  };
  for (const TPngCase& c :
       {TPngCase{{}, false},
        TPngCase{{"--scan", "columns", "--origin", "bottom-right", "--invert"}, true}}) {
    const auto run = RunCli(
        Args({"export", dir.File("in.raw"), "--to", "png", "-o", dir.File("p.png")}, c.options));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Bytes png = ReadFile(dir.File("p.png"));
    // Guards the fixed offsets below. A PNG has 8 signature bytes, 4 of chunk length and 4 of
    // chunk type, then width at 16 and height at 20, which puts the bit depth at 24 and the colour
    // type at 25.
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[24], 2);  // bit depth
    EXPECT_EQ(png[25], 0);  // greyscale
    std::ostringstream wanted;
    const int w = c.turned ? kHeight : kWidth, h = c.turned ? kWidth : kHeight;
    wanted << "L " << w << " " << h;
    for (int v = 0; v < h; ++v)
      for (int u = 0; u < w; ++u) {
        // Maps a PNG pixel back to the source. In the turned case u = 0, v = 0 is x = 8, y = 4,
        // the last pixel (index 44); u = 1 moves up one row to index 35, since the scan runs along
        // columns.
        const int x = c.turned ? kWidth - 1 - v : u, y = c.turned ? kHeight - 1 - u : v;
        const int index = indexes[static_cast<std::size_t>(y * kWidth + x)];
        // Two-bit grey widens to eight bits in steps of 0x55: 0, 85, 170, 255. Inverted, index 1
        // becomes 2 and reads as 170.
        wanted << " " << 0x55 * (c.turned ? 3 - index : index);
      }
    const auto read = RunProgram({"/usr/bin/python3", "-c", kPillow, dir.File("p.png")});
    EXPECT_EQ(read.out, wanted.str() + "\n") << read.err;
  }
}

TEST(CliExport, UsageErrorsWriteNothing) {
  TempDir dir;
  WriteFile(dir.File("in.raw"), RawFile(Indexes(), kWidth, kHeight));
  const std::string in = dir.File("in.raw"), out = dir.File("out");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"--to", "c", "--codes", "0,1,2,2"}, "--codes"},
      {{"--to", "c", "--codes", "0,1,2"}, "--codes"},
      {{"--to", "c", "--codes", "1,2,3,4"}, "--codes"},
      {{"--to", "c", "--codes", "0,1,2,3,"}, "--codes"},
      {{"--to", "c", "--codes", "3,2,1,0", "--invert"}, "--invert"},
      {{"--to", "c", "--pack", "3bpp"}, "--pack: unknown value '3bpp'"},
      {{"--preset", "framebuf"},
       "--preset: unknown value 'framebuf' (one of framebuf-gs2, framebuf-mono-hlsb, "},
      {{"--preset", "framebuf-gs2", "--pack", "2bpp", "--codes", "0,1,2,4"}, "--codes"},
      {{"--preset", "png2", "--pack", "1bpp"}, "--to png"},
      {{"--to", "c", "--pack", "1bpp", "--codes", "0,0,1,2"},
       "--codes: '0,0,1,2' is not four values from 0 to 1 (1bpp), as A,B,C,D"},
      {{"--to", "c", "--pack", "4bpp", "--codes", "0,5,10,16"}, "from 0 to 15 (4bpp)"},
      {{"--to", "c", "--pack", "8bpp", "--codes", "0,85,170,256"}, "from 0 to 255 (8bpp)"},
      {{"--to", "c", "--pack", "8bpp", "--codes", "0,85,170"}, "--codes"},
      {{"--to", "c", "--codes", "0,0,1,1"}, "the four codes 0, 1, 2 and 3 in some order"},
      {{"--to", "c", "--stride-align", "0"},
       "--stride-align: '0' is not a number of bytes from 1 to 1024"},
      {{"--to", "c", "--stride-align", "1025"}, "--stride-align: '1025'"},
      {{"--to", "c", "--stride-align", "4x"}, "--stride-align: '4x'"},
      {{"--to", "c", "--stride-align", "2", "--row-padding", "none"},
       "--stride-align: lines that run on"},
      {{"--to", "png", "--scan", "pages"}, "--to png: a PNG holds rows or columns"},
      {{"--to", "png", "--stride-align", "4"}, "--to png: a PNG holds rows or columns"},
      {{"--to", "png", "--pack", "1bpp", "--codes", "0,0,1,1"}, "--to png"},
      // Four greys in one bit, no values chosen: refused once the picture is read.
      {{"--to", "bin", "--pack", "1bpp"},
       "--pack 1bpp cannot tell the picture's greys apart: black and dark grey share 0, light "
       "grey and white share 1"},
      {{"--to", "c", "--pixel-order", "middle"}, "--pixel-order"},
      {{"--to", "c", "--scan", "diagonal"}, "--scan"},
      {{"--to", "c", "--origin", "centre"}, "--origin"},
      {{"--to", "c", "--plane-order", "low"}, "--plane-order"},
      {{"--to", "c", "--row-padding", "word"}, "--row-padding"},
      {{"--to", "jpeg"}, "--to: unknown value 'jpeg'"},
      {{}, "--to"},
      {{"--to", "bin", "--name", "pic"}, "--name"},
      {{"--to", "c", "--name", "class"}, "--name"},
      {{"--to", "c", "--attribute", "a\nb"}, "--attribute"},
      {{"--to", "png", "--pack", "planes"}, "--to png"},
      {{"--to", "png", "--row-padding", "none"}, "--to png"},
  };
  for (const auto& [options, words] : cases) {
    const auto run = RunCli(Args({"export", in, "-o", out}, options));
    EXPECT_EQ(run.exitCode, 2) << words;
    EXPECT_NE(run.err.find(words), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out)) << words;
  }
  for (const std::vector<std::string>& args : {std::vector<std::string>{"test-pattern", "0x5", out},
                                               {"test-pattern", "5x", out},
                                               {"test-pattern", "5x-3", out},
                                               {"test-pattern", "axb", out},
                                               {"test-pattern", "5x5"},
                                               {"test-pattern", "5x5", out, "--layout", "zip"}}) {
    const auto run = RunCli(args);
    EXPECT_EQ(run.exitCode, 2) << args[1] << "\n" << run.err;
    EXPECT_FALSE(std::filesystem::exists(out)) << args[1];
  }
  // The container, given or a preset's, is checked before the inputs are counted; the
  // other options after.
  const std::vector<std::pair<std::vector<std::string>, std::string>> unread{
      {{"export"}, "--to is required"},
      {{"export", "--preset", "zz"}, "--preset: unknown value 'zz'"},
      {{"export", "a.raw", "b.raw", "--to", "zz"}, "export takes one INPUT.raw"},
      {{"export", "--to", "c", "--pack", "zz"}, "export takes one INPUT.raw"},
  };
  for (const auto& [args, words] : unread) {
    const auto run = RunCli(args);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_EQ(run.err.rfind("pallarizer-cli: " + words, 0), 0u) << run.err;
  }
}

// The command takes its options from the library's table: each default, given, changes
// no byte, and each choice refused names the table's choices.
TEST(CliExport, TheOptionTableIsWhatTheCommandTakes) {
  TempDir dir;
  WriteFile(dir.File("in.raw"), RawFile(Indexes(), kWidth, kHeight));
  const std::string in = dir.File("in.raw");
  for (const std::string to : {"c", "bin"}) {
    const auto plain = RunCli({"export", in, "--to", to});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    for (const pz::TOptionInfo& option : pz::Options()) {
      if (std::string(option.command) != "export" || !*option.defaultValue) continue;
      SCOPED_TRACE(to + " --" + option.name + " " + option.defaultValue);
      const std::string flag = "--" + std::string(option.name);
      const auto given = option.kind == pz::TOptionKind::kFlag
                             ? RunCli({"export", in, "--to", to, flag + "=" + option.defaultValue})
                             : RunCli({"export", in, "--to", to, flag, option.defaultValue});
      EXPECT_EQ(given.exitCode, 0) << given.err;
      EXPECT_EQ(given.out, plain.out);
    }
  }
  for (const pz::TOptionInfo& option : pz::Options()) {
    if (std::string(option.command) != "export" || option.kind != pz::TOptionKind::kChoice)
      continue;
    std::vector<std::string> args{"export", in, "--" + std::string(option.name), "zz"};
    if (std::string(option.name) != "to") args.insert(args.end(), {"--to", "c"});
    const auto run = RunCli(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "pallarizer-cli: --" + std::string(option.name) +
                           ": unknown value 'zz' (one of " + pz::ChoiceList(option.choices, ", ") +
                           ")\nTry 'pallarizer-cli --help'.\n");
  }
}

// Greys that share a value are written when the values were chosen, with one line that
// names them and counts their pixels; without a choice, a picture of black and white
// alone takes 1bpp's default values silently, and one with greys between is refused.
TEST(CliExport, SharedValuesWarnOrAreRefused) {
  TempDir dir;
  // 5 x 2: black 3, dark grey 2, light grey 1, white 4.
  const Bytes greys{0, 0, 0, 1, 1, 2, 3, 3, 3, 3};
  WriteFile(dir.File("greys.raw"), RawFile(greys, 5, 2));
  WriteFile(dir.File("bw.raw"), RawFile(Bytes{0, 3, 3, 3, 0, 3}, 3, 2));
  struct TWarnCase {
    std::string input;
    std::vector<std::string> options;
    int exitCode;
    std::string err;  // the whole of stderr, but for usage errors' second line
  };
  const std::vector<TWarnCase> cases{
      {"greys.raw",
       {"--pack", "1bpp", "--codes", "0,0,1,1"},
       0,
       "pallarizer-cli: Warning: --codes 0,0,1,1: black and dark grey share 0, light grey and "
       "white share 1 (10 of 10 pixels), so the panel shows them alike\n"},
      {"greys.raw",
       {"--pack", "4bpp", "--codes", "0,0,9,15"},
       0,
       "pallarizer-cli: Warning: --codes 0,0,9,15: black and dark grey share 0 (5 of 10 "
       "pixels), "
       "so the panel shows them alike\n"},
      {"greys.raw", {"--pack", "1bpp", "--codes", "0,1,1,1"}, 0, "light grey and white share 1"},
      {"greys.raw", {"--pack", "4bpp"}, 0, ""},
      {"greys.raw", {"--pack", "8bpp", "--codes", "9,8,7,6"}, 0, ""},  // no two greys alike
      {"bw.raw", {"--pack", "1bpp"}, 0, ""},
      {"bw.raw", {"--pack", "1bpp", "--invert"}, 0, ""},
      {"greys.raw",
       {"--pack", "1bpp"},
       2,
       "pallarizer-cli: --pack 1bpp cannot tell the picture's greys apart: black and dark "
       "grey "
       "share 0, light grey and white share 1 (10 of 10 pixels); choose the values with "
       "--codes "
       "(such as 0,0,1,1) or encode the picture with --reduce --levels 2"},
      {"greys.raw", {"--pack", "1bpp", "--invert"}, 2, "black and dark grey share 1"},
  };
  for (const TWarnCase& c : cases) {
    SCOPED_TRACE(c.input + " " + testing::PrintToString(c.options));
    std::filesystem::remove(dir.File("out.bin"));
    const auto run = RunCli(
        Args({"export", dir.File(c.input), "--to", "bin", "-o", dir.File("out.bin")}, c.options));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (c.exitCode == 2) {
      EXPECT_NE(run.err.substr(0, run.err.find('\n')).find(c.err), std::string::npos) << run.err;
      EXPECT_FALSE(std::filesystem::exists(dir.File("out.bin")));
    } else if (c.err.empty() || c.err.back() == '\n') {
      EXPECT_EQ(run.err, c.err);
    } else {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
  }
  // The 1bpp bytes of black and white: white is 1, rows padded to a byte; in pages, a
  // byte a column with the top pixel in bit 0, or in bit 7 when asked.
  const std::vector<std::pair<std::vector<std::string>, Bytes>> bytes{
      {{}, {0b01100000, 0b10100000}},
      {{"--scan", "pages"}, {0b10, 0b01, 0b11}},
      {{"--scan", "pages", "--pixel-order", "lsb-first"}, {0b10, 0b01, 0b11}},
      {{"--scan", "pages", "--pixel-order", "msb-first"}, {0b01000000, 0b10000000, 0b11000000}},
  };
  for (const auto& [options, expected] : bytes) {
    const auto bw =
        RunCli(Args({"export", dir.File("bw.raw"), "--to", "bin", "--pack", "1bpp"}, options));
    EXPECT_EQ(Bytes(bw.out.begin(), bw.out.end()), expected) << testing::PrintToString(options);
  }
}

// --- Presets ----------------------------------------------------------------------------

// What each library takes, written here from its own source: the container, the layout
// (by what differs from the default) and, for MicroPython, its framebuf format.
struct TPresetFacts {
  std::string name;
  std::string to;
  std::function<void(pz::TLayout&)> layout;
  std::string format = "";
};

std::vector<TPresetFacts> PresetFacts() {
  using namespace pz;
  const auto set = [](TPack pack, TPixelOrder order, std::array<std::uint8_t, 4> codes,
                      std::function<void(TLayout&)> more = {}) {
    return [=](TLayout& l) {
      l.pack = pack;
      l.pixelOrder = order;
      std::copy(codes.begin(), codes.end(), l.codes);
      if (more) more(l);
    };
  };
  const TPixelOrder msb = TPixelOrder::kMsbFirst, lsb = TPixelOrder::kLsbFirst;
  const std::array<std::uint8_t, 4> grey{0, 1, 2, 3}, white1{0, 0, 1, 1}, not3{3, 2, 1, 0};
  const auto highFirst = [](TLayout& l) { l.planeOrder = TPlaneOrder::kHighLow; };
  const auto ram = [&](const std::string& name, bool high, bool inverted) {
    return TPresetFacts{name, "c",
                        set(TPack::kPlanes, msb, inverted ? not3 : grey,
                            high ? std::function<void(TLayout&)>(highFirst) : nullptr)};
  };
  return {
      {"framebuf-gs2", "micropython", set(TPack::k2bpp, lsb, grey), "GS2_HMSB"},
      {"framebuf-mono-hlsb", "micropython", set(TPack::k1bpp, msb, white1), "MONO_HLSB"},
      {"framebuf-mono-hmsb", "micropython", set(TPack::k1bpp, lsb, white1), "MONO_HMSB"},
      {"framebuf-mono-vlsb", "micropython",
       set(TPack::k1bpp, lsb, white1, [](TLayout& l) { l.scan = TScan::kPages; }), "MONO_VLSB"},
      // Waveshare's Pico drivers: black 0x00, dark grey 0xaa (value 2), light grey 0x55 (1).
      {"waveshare-pico-4gray", "micropython", set(TPack::k2bpp, lsb, {0, 2, 1, 3}), "GS2_HMSB"},
      {"gxepd2-4g-pixmap", "c", set(TPack::k2bpp, msb, grey)},
      // Rows of 2 * ((w + 7) / 8) bytes: 8 pixels, 2 bytes at 2 bits a pixel.
      {"gxepd2-4g-image", "c", set(TPack::k2bpp, msb, grey, [](TLayout& l) { l.strideAlign = 2; })},
      {"gxepd2-4g-ram", "c", set(TPack::kPlanes, msb, grey, highFirst)},
      {"gxepd2-bw", "c", set(TPack::k1bpp, msb, white1)},
      {"waveshare-4gray", "c", set(TPack::k2bpp, msb, grey)},
      ram("waveshare-epd2in7-ram", true, false),
      ram("waveshare-epd4in2-ram", true, false),
      ram("waveshare-epd3in7-ram", false, false),
      ram("waveshare-epd4in2v2-ram", false, false),
      ram("waveshare-epd5in83v2-ram", false, false),
      ram("waveshare-epd2in7v2-ram", false, true),
      ram("waveshare-epd2in9v2-ram", false, true),
      ram("waveshare-epd4in26-ram", false, true),
      ram("waveshare-epd7in5v2-ram", false, true),
      ram("waveshare-epd13in3k-ram", false, true),
      {"adafruit-gfx-bitmap", "c", set(TPack::k1bpp, msb, {1, 1, 0, 0})},  // 1 is ink
      {"circuitpython-bitmap4", "bin", set(TPack::k2bpp, msb, grey)},
      // nibble >> 1 is Inkplate's level: 0, 2, 5 and 7 of 0 (black) .. 7 (white).
      {"inkplate-3bit", "c", set(TPack::k4bpp, msb, {0, 5, 10, 15})},
      {"m5epd-4bpp", "c", set(TPack::k4bpp, msb, {15, 10, 5, 0})},
      {"png2", "png", set(TPack::k2bpp, msb, grey)},
      // Their own containers are read back in cli_containers_test.
      {"lvgl8-i2", "container", set(TPack::k2bpp, msb, grey)},
      {"lvgl8-i1", "container", set(TPack::k1bpp, msb, white1)},
      {"lvgl8-a2", "container", set(TPack::k2bpp, msb, not3)},  // black ink: opacity 3
      {"lvgl9-i2", "container", set(TPack::k2bpp, msb, grey)},
      {"lvgl9-i1", "container", set(TPack::k1bpp, msb, white1)},
      {"lvgl9-a2", "container", set(TPack::k2bpp, msb, not3)},
      {"lvgl9-l8", "container", set(TPack::k8bpp, msb, {0, 85, 170, 255})},
      {"xbm", "container", set(TPack::k1bpp, lsb, {1, 1, 0, 0})},  // 1 is ink
      {"png2-palette", "container", set(TPack::k2bpp, msb, grey)},
  };
}

// The bytes of a C header's array, from its text.
Bytes ArrayOf(const std::string& header) {
  Bytes bytes;
  const std::size_t open = header.find("] = {");
  const std::size_t close = header.find("};", open);
  for (std::size_t at = header.find("0x", open); at < close; at = header.find("0x", at + 4))
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(header.substr(at + 2, 2), nullptr, 16)));
  return bytes;
}

// Every preset gives the bytes its library takes, on pictures of odd sizes, in its own
// container, and the same bytes as bare bytes when --to overrides the container.
TEST(CliExportPresets, EachGivesItsLibrarysBytes) {
  TempDir dir;
  constexpr char kModule[] =
      "import ast, sys\n"
      "tree = ast.parse(open(sys.argv[1]).read())\n"
      "v = {t.targets[0].id: ast.literal_eval(t.value) for t in tree.body\n"
      "     if isinstance(t, ast.Assign)}\n"
      "print(v['WIDTH'], v['HEIGHT'], v.get('FORMAT', ''), v['DATA'].hex())\n";
  constexpr char kPng[] =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "print(im.mode, im.width, im.height, bytes(v // 85 for v in im.getdata()).hex())\n";
  for (const auto& [width, height] : {std::pair{1, 1}, {3, 5}, {13, 16}, {297, 61}}) {
    const layout_model::TPicture picture = layout_model::Picture(width, height);
    WriteFile(dir.File("in.raw"), RawFile(picture.indexes, width, height));
    for (const TPresetFacts& facts : PresetFacts()) {
      SCOPED_TRACE(testing::Message() << facts.name << " " << width << "x" << height);
      pz::TLayout layout;
      facts.layout(layout);
      const Bytes expected = layout_model::PixelModel(picture, layout);
      const auto bin =
          RunCli({"export", dir.File("in.raw"), "--preset", facts.name, "--to", "bin"});
      ASSERT_EQ(bin.exitCode, 0) << bin.err;
      EXPECT_EQ(Bytes(bin.out.begin(), bin.out.end()), expected);
      const std::string out = dir.File("out");
      std::filesystem::remove(out);
      const auto own = RunCli({"export", dir.File("in.raw"), "--preset", facts.name, "-o", out});
      ASSERT_EQ(own.exitCode, 0) << own.err;
      const Bytes written = ReadFile(out);
      if (facts.to == "container") {
        EXPECT_FALSE(written.empty());
      } else if (facts.to == "bin") {
        EXPECT_EQ(written, expected);
      } else if (facts.to == "c") {
        EXPECT_EQ(ArrayOf(std::string(written.begin(), written.end())), expected);
      } else if (facts.to == "micropython") {
        const auto read = RunProgram({"/usr/bin/python3", "-c", kModule, out});
        EXPECT_EQ(read.out, std::to_string(width) + " " + std::to_string(height) + " " +
                                facts.format + " " + Hex(expected) + "\n")
            << read.err;
      } else {
        Bytes values;  // the PNG's samples are the codes, a byte each
        for (std::int32_t y = 0; y < height; ++y)
          for (std::int32_t x = 0; x < width; ++x) values.push_back(layout.codes[picture.At(x, y)]);
        const auto read = RunProgram({"/usr/bin/python3", "-c", kPng, out});
        EXPECT_EQ(read.out, "L " + std::to_string(width) + " " + std::to_string(height) + " " +
                                Hex(values) + "\n")
            << read.err;
      }
    }
  }
}

// Options given with a preset override its settings, whichever side of it they stand; a
// layout that is no longer a framebuf format has no FORMAT.
TEST(CliExportPresets, OptionsGivenOverrideTheirSettings) {
  TempDir dir;
  const layout_model::TPicture picture = layout_model::Picture(13, 5);
  WriteFile(dir.File("in.raw"), RawFile(picture.indexes, 13, 5));
  struct TOverride {
    std::vector<std::string> args;
    std::function<void(pz::TLayout&)> layout;
  };
  using namespace pz;
  const std::vector<TOverride> cases{
      {{"--preset", "framebuf-gs2", "--pixel-order", "msb-first"}, [](TLayout&) {}},
      {{"--pixel-order", "msb-first", "--preset", "framebuf-gs2"}, [](TLayout&) {}},
      {{"--preset", "framebuf-mono-hlsb", "--codes", "1,1,1,0"},
       [](TLayout& l) {
         l.pack = TPack::k1bpp;
         const std::uint8_t codes[4] = {1, 1, 1, 0};
         std::copy(codes, codes + 4, l.codes);
       }},
      {{"--preset", "gxepd2-bw", "--invert"},
       [](TLayout& l) {
         l.pack = TPack::k1bpp;
         const std::uint8_t codes[4] = {1, 1, 0, 0};
         std::copy(codes, codes + 4, l.codes);
       }},
      {{"--preset", "waveshare-epd7in5v2-ram", "--plane-order", "high-low", "--codes", "0,1,2,3"},
       [](TLayout& l) {
         l.pack = TPack::kPlanes;
         l.planeOrder = TPlaneOrder::kHighLow;
       }},
      {{"--preset", "gxepd2-4g-image", "--stride-align", "4", "--origin", "bottom-right"},
       [](TLayout& l) {
         l.strideAlign = 4;
         l.origin = TOrigin::kBottomRight;
       }},
  };
  for (const TOverride& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    TLayout layout;
    c.layout(layout);
    const auto run = RunCli(Args({"export", dir.File("in.raw"), "--to", "bin"}, c.args));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Bytes(run.out.begin(), run.out.end()), layout_model::PixelModel(picture, layout));
  }
  const auto module = RunCli(
      {"export", dir.File("in.raw"), "--preset", "framebuf-gs2", "--pixel-order", "msb-first"});
  ASSERT_EQ(module.exitCode, 0) << module.err;
  EXPECT_EQ(module.out.find("FORMAT"), std::string::npos);
  // Without a preset no module has FORMAT, whatever its layout.
  const auto plain =
      RunCli({"export", dir.File("in.raw"), "--to", "micropython", "--pixel-order", "lsb-first"});
  EXPECT_EQ(plain.out.find("FORMAT"), std::string::npos);
}

// A preset's values count as chosen: a picture of four greys in one bit is written, with
// the warning that names the preset.
TEST(CliExportPresets, SharedValuesOfAPresetWarn) {
  TempDir dir;
  WriteFile(dir.File("in.raw"), RawFile(Bytes{0, 1, 2, 3, 3, 3}, 3, 2));
  const auto run = RunCli({"export", dir.File("in.raw"), "--preset", "framebuf-mono-vlsb", "--to",
                           "bin", "-o", dir.File("out.bin")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err,
            "pallarizer-cli: Warning: --preset framebuf-mono-vlsb (codes 0,0,1,1): black and dark "
            "grey share 0, light grey and white share 1 (6 of 6 pixels), so the panel shows them "
            "alike\n");
  // Columns of the one page: 0 over 1, 0 over 1, 1 over 1; bit 0 the top.
  EXPECT_EQ(ReadFile(dir.File("out.bin")), (Bytes{0b10, 0b10, 0b11}));
}

// The list names every preset with its library, format, the line that draws it and its
// settings; the MicroPython ones with the constructor a user types.
TEST(CliExportPresets, ListShowsEveryPresetAndHowFirmwareDrawsIt) {
  const auto run = RunCli({"export", "--list-presets"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  for (const TPresetFacts& facts : PresetFacts())
    EXPECT_NE(("\n" + run.out).find("\n" + facts.name + ": "), std::string::npos) << facts.name;
  EXPECT_EQ(run.out.rfind("framebuf-gs2: MicroPython framebuf\n", 0), 0u);
  for (const char* format : {"GS2_HMSB", "MONO_HLSB", "MONO_HMSB", "MONO_VLSB"})
    EXPECT_NE(
        run.out.find(std::string("    draw: fb = framebuf.FrameBuffer(bytearray(DATA), WIDTH, "
                                 "HEIGHT, framebuf.") +
                     format + ")\n"),
        std::string::npos)
        << format;
  EXPECT_NE(
      run.out.find("    options: --to micropython --pack 2bpp --pixel-order lsb-first --codes "
                   "0,2,1,3\n"),
      std::string::npos);
}

// The C API's export by option values gives the command line's bytes, warnings and
// refusals for the same options, a preset among them wherever it stands.
TEST(CliExportCApi, OptionsByNameGiveTheCommandLinesBytes) {
  TempDir dir;
  const layout_model::TPicture picture = layout_model::Picture(13, 5);
  const Bytes raw = RawFile(picture.indexes, 13, 5);
  const std::string in = dir.File("in.raw");
  WriteFile(in, raw);
  const std::vector<std::vector<std::string>> cases{
      {"--preset", "framebuf-gs2"},
      {"--preset", "waveshare-pico-4gray", "--codes", "0,1,2,3"},
      {"--codes", "3,1,2,0", "--preset", "gxepd2-4g-ram"},
      {"--preset", "lvgl9-i2", "--panel-greys", "000000,3A4A5A,9C9C9C,E0F0FF"},
      {"--preset", "lvgl8-a2", "--to", "lvgl8-bin"},
      {"--preset", "xbm"},
      {"--preset", "framebuf-mono-vlsb", "--invert"},
      {"--to", "c", "--pack", "4bpp", "--scan", "pages", "--stride-align", "4", "--name", "p"},
      {"--preset", "nope"},
      {"--preset", "lvgl8-i1", "--pack", "2bpp", "--codes", "0,0,1,1"},
      {"--to", "bin", "--pack", "1bpp"},
  };
  for (const auto& options : cases) {
    SCOPED_TRACE(testing::PrintToString(options));
    std::vector<const char*> names, values;
    for (std::size_t i = 0; i < options.size(); ++i) {
      names.push_back(options[i].c_str() + 2);
      const bool flag = options[i] == "--invert";
      values.push_back(flag ? "true" : options[++i].c_str());
    }
    std::uint8_t* out = nullptr;
    std::size_t size = 0;
    char* warning = nullptr;
    const int status =
        pz_export_options(raw.data(), raw.size(), names.data(), values.data(), names.size(),
                          in.c_str(), in.c_str(), &out, &size, &warning);
    const auto cli = RunCli(Args({"export", in}, options));
    if (cli.exitCode == 0) {
      ASSERT_EQ(status, PZ_OK) << pz_last_error();
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), size), cli.out);
      EXPECT_EQ(warning ? "pallarizer-cli: Warning: " + std::string(warning) + "\n" : "", cli.err);
    } else {
      EXPECT_EQ(status, PZ_INVALID_ARGUMENT);
      EXPECT_EQ("pallarizer-cli: " + std::string(pz_last_error()),
                cli.err.substr(0, cli.err.find('\n')));
      EXPECT_EQ(out, nullptr);
    }
    pz_free(out);
    pz_free(warning);
  }
  // The library writes no PNG: its rows come with --to bin.
  const char* name = "preset";
  const char* value = "png2";
  std::uint8_t* out = nullptr;
  std::size_t size = 0;
  EXPECT_EQ(pz_export_options(raw.data(), raw.size(), &name, &value, 1, nullptr, nullptr, &out,
                              &size, nullptr),
            PZ_INVALID_ARGUMENT);
  EXPECT_STREQ(pz_last_error(), "--to png: the library writes no PNG (--to bin gives its rows)");
}

// --- Hostile names and attributes ----------------------------------------------------

// Builds the unit that includes header and uses its array, as C and as C++, every warning
// an error; "" when both compilers take it, else what they said.
std::string BuildErrors(const TempDir& dir, const std::string& header, const std::string& name) {
  WriteFile(dir.File("use.c"), [&] {
    const std::string unit = "#include \"" + header +
                             "\"\nconst void* use(void);\nconst void* use(void) { return " + name +
                             "; }\n";
    return Bytes(unit.begin(), unit.end());
  }());
  std::string errors;
  for (const std::vector<std::string>& compiler :
       {std::vector<std::string>{"cc", "-x", "c"}, {"c++", "-x", "c++"}}) {
    std::vector<std::string> command{"/usr/bin/env"};
    command.insert(command.end(), compiler.begin(), compiler.end());
    for (const std::string& part :
         {std::string("-Wall"), std::string("-Wextra"), std::string("-Werror"), std::string("-c"),
          dir.File("use.c"), std::string("-o"), dir.File("use.o")})
      command.push_back(part);
    const auto build = RunProgram(command);
    if (build.exitCode != 0) errors += compiler[0] + ": " + build.err;
  }
  return errors;
}

// Python compiles the module from its bytes, as an import would: a coding declaration on
// its first two lines would be obeyed.
constexpr char kPythonCompile[] =
    "import sys\n"
    "compile(open(sys.argv[1], 'rb').read(), sys.argv[1], 'exec')\n";

// Whatever the input's path holds (it is named in the comments, and the array's default
// name is made of it), export-c and export --to c write headers that build as C and C++,
// and --to micropython a module Python compiles; the comments show the path escaped.
TEST(CliExportHostile, EveryPathGivesHeadersAndModulesThatBuild) {
  const std::vector<std::pair<std::string, std::string>> paths{
      {"coding:foo.raw", "coding\\x3afoo.raw"},  // Python: "unknown encoding: foo"
      {"x coding=bar", "x coding\\x3dbar"},
      {"*in.raw", " *in.raw"},  // after the folder's '/': a comment within the comment
      {"end*/in.raw", "end* /in.raw"},
      {"a//b.raw", "a//b.raw"},
      {"line\nbreak.raw", "line\\nbreak.raw"},
      {"line\n#if 0\n.raw", "line\\n#if 0\\n.raw"},
      {"cr\rin.raw", "cr\\rin.raw"},
      {"tab\tin.raw", "tab\\tin.raw"},
      {"back\\", "back\\\\"},
      {"bad\xff\xfe.raw", "bad\\xff\\xfe.raw"},
      {"caf\xc3\xa9\xe2\x80\xae.raw", "caf\\xc3\\xa9\\xe2\\x80\\xae.raw"},  // é, then a bidi mark
      {"#if 0", "#if 0"},
      {"x?\?/in.raw", "x?\?/in.raw"},
      {"int", "int"},
      {"default", "default"},
      {"register", "register"},
      {"class", "class"},
      {"_Bool", "_Bool"},
      {"RAW_INT_WIDTH", "RAW_INT_WIDTH"},
      {"INT8_MAX", "INT8_MAX"},
  };
  for (const auto& [path, shown] : paths) {
    TempDir dir;
    const std::string input = dir.File(path);
    std::filesystem::create_directories(std::filesystem::path(input).parent_path());
    WriteFile(input, RawFile(Indexes(), kWidth, kHeight));
    const std::string name = pz::IdentifierFor(input);
    const std::string shownPath = dir.Path().string() + "/" + shown;
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"export-c", input, "-o", dir.File("out.h")},
          {"export", input, "--to", "c", "-o", dir.File("out.h")}}) {
      std::filesystem::remove(dir.File("out.h"));
      const auto run = RunCli(command);
      ASSERT_EQ(run.exitCode, 0) << shown << "\n" << run.err;
      const Bytes header = ReadFile(dir.File("out.h"));
      EXPECT_NE(std::string(header.begin(), header.end()).find(shownPath + ", written"),
                std::string::npos)
          << shown << "\n"
          << std::string(header.begin(), header.end()).substr(0, 200);
      EXPECT_EQ(BuildErrors(dir, "out.h", name), "") << command[0] << " of " << shown;
    }
    const auto module = RunCli({"export", input, "--to", "micropython", "-o", dir.File("m.py")});
    ASSERT_EQ(module.exitCode, 0) << shown << "\n" << module.err;
    const Bytes text = ReadFile(dir.File("m.py"));
    EXPECT_EQ(std::string(text.begin(), text.end()).find("\n"),
              std::string("# The picture of the Visual RAW file " + shownPath +
                          ", written by pallarizer-cli export.")
                  .size())
        << shown;
    const auto compiled = RunProgram({"/usr/bin/python3", "-c", kPythonCompile, dir.File("m.py")});
    EXPECT_EQ(compiled.exitCode, 0) << shown << "\n" << compiled.err;
  }
}

// A name the header cannot give its array is refused by the command line (both commands)
// and by the C API (both calls) with one text; a name of the same table made from a file
// name is taken.
TEST(CliExportHostile, NamesAreRefusedAlikeEverywhere) {
  TempDir dir;
  const Bytes file = RawFile(Indexes(), kWidth, kHeight);
  WriteFile(dir.File("in.raw"), file);
  pz_layout layout;
  pz_layout_init(&layout);
  for (const std::string name :
       {"int", "default", "register", "class", "_Bool", "char8_t", "co_await", "typeof_unqual",
        "constexpr", "__x", "logo_", "2x", "a b", "", "INT8_MAX", "size", "uint8_t"}) {
    const std::string text = "name: '" + name + "' " + pz::NameProblem(name);
    ASSERT_NE(pz::NameProblem(name), "") << name;
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"export-c", dir.File("in.raw"), "--name", name},
          {"export", dir.File("in.raw"), "--to", "c", "--name", name}}) {
      if (name.empty()) continue;  // the command line's default name
      const auto run = RunCli(command);
      EXPECT_EQ(run.exitCode, 2) << name;
      EXPECT_EQ(
          run.err.substr(0, run.err.find("\nTry")),
          "pallarizer-cli: --" + (name == "a\nb" ? "name: 'a\\nb' " + pz::NameProblem(name) : text))
          << command[0];
    }
    char* header = nullptr;
    EXPECT_EQ(pz_export_c(file.data(), file.size(), name.c_str(), "in.raw", &header),
              PZ_INVALID_ARGUMENT)
        << name;
    EXPECT_EQ(header, nullptr);
    EXPECT_EQ(pz_last_error(), text);
    std::uint8_t* out = nullptr;
    std::size_t size = 0;
    EXPECT_EQ(pz_export(file.data(), file.size(), &layout, PZ_TO_C, name.c_str(), nullptr, "in.raw",
                        &out, &size),
              PZ_INVALID_ARGUMENT)
        << name;
    EXPECT_EQ(pz_last_error(), text);
    char* made = nullptr;
    ASSERT_EQ(pz_identifier_for(name.c_str(), &made), PZ_OK);
    EXPECT_EQ(made, pz::IdentifierFor(name));
    EXPECT_EQ(pz::NameProblem(made), "") << made;
    pz_free(made);
  }
}

// The attribute goes at the start of the array's line: an accepted one builds (given words
// the compiler knows), and anything that could make the line a directive, join it to the
// next, open a comment or leave a bracket or quote open is refused, by the command line and
// the C API with one text.
TEST(CliExportHostile, AttributesThatBuildOrAreRefused) {
  TempDir dir;
  const Bytes file = RawFile(Indexes(), kWidth, kHeight);
  WriteFile(dir.File("in.raw"), file);
  // The last: inside quotes, what is refused outside them (sizeof the literal is 9).
  for (const std::string attribute :
       {"", "__attribute__((aligned(16)))", "__attribute__((section(\".rodata.pic\"), used))",
        "  __attribute__((aligned(4)))", "__attribute__((aligned(sizeof(\") ] # ;\\\"\") - 1)))"}) {
    const auto run = RunCli({"export", dir.File("in.raw"), "--to", "c", "-o", dir.File("pic.h"),
                             "--name", "pic", "--attribute", attribute});
    ASSERT_EQ(run.exitCode, 0) << attribute << "\n" << run.err;
    EXPECT_EQ(BuildErrors(dir, "pic.h", "pic"), "") << attribute;
  }
  pz_layout layout;
  pz_layout_init(&layout);
  for (const auto& [attribute, problem] : std::vector<std::pair<std::string, std::string>>{
           {"#if 0", "holds '#' outside quotes"},
           {"  #pragma once", "holds '#' outside quotes"},
           {"%:if 0", "holds '%:', which C reads as another character"},
           {"?\?=if 0", "holds '?\?', which C reads as another character"},
           {"<%", "holds '<%', which C reads as another character"},
           {"PROGMEM \\", "holds '\\' outside quotes"},
           {"a;b", "holds ';' outside quotes"},
           {"} x {", "holds '}' outside quotes"},
           {"a\nb", "holds a character that is not printable ASCII"},
           {"a\rb", "holds a character that is not printable ASCII"},
           {"caf\xc3\xa9", "holds a character that is not printable ASCII"},
           {"/* x", "holds a comment"},
           {"x */", "holds a comment"},
           {"// x", "holds a comment"},
           {"__attribute__((aligned(16))", "has brackets that do not pair up"},
           {"x)", "has brackets that do not pair up"},
           {"[[gnu::used)]", "has brackets that do not pair up"},
           {"__attribute__((section(\".x)))", "has a quote that is not closed"},
           {"__attribute__((section(\".x\\\")))", "has a quote that is not closed"},
           {"'", "has a quote that is not closed"},
       }) {
    const auto run = RunCli({"export", dir.File("in.raw"), "--to", "c", "-o", dir.File("bad.h"),
                             "--attribute", attribute});
    EXPECT_EQ(run.exitCode, 2) << attribute;
    // The command line shows a backslash as \\.
    const std::string shown =
        problem.find('\\') == std::string::npos ? problem : "holds '\\\\' outside quotes";
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "pallarizer-cli: --attribute: " + shown)
        << attribute;
    EXPECT_FALSE(std::filesystem::exists(dir.File("bad.h"))) << attribute;
    std::uint8_t* out = nullptr;
    std::size_t size = 0;
    EXPECT_EQ(pz_export(file.data(), file.size(), &layout, PZ_TO_C, "pic", attribute.c_str(),
                        "in.raw", &out, &size),
              PZ_INVALID_ARGUMENT)
        << attribute;
    EXPECT_EQ(pz_last_error(), "attribute: " + problem);
  }
}

// Pixels no run draws have no grey to give a code: refused, as are a file without pixels
// and a pattern larger than any picture.
TEST(CliExport, PicturesWithoutGreysFail) {
  TempDir dir;
  const std::string out = dir.File("out.h");
  // A picture of 3 x 1 whose only row offset, 4, counts from its own table entry at byte 8 and
  // leads to byte 12. The run there, 0x05, is length 1 (5 >> 2) in colour 1 (5 & 3), so two of the
  // three pixels stay undrawn.
  WriteFile(dir.File("gaps.raw"), Raw({Le32(3), Le32(1), Le32(4), {0x05}}));
  WriteFile(dir.File("empty.raw"), Raw({Le32(3), Le32(0)}));
  const std::vector<std::pair<std::string, std::string>> cases{
      {"gaps.raw", "2 pixels are drawn by no run"},
      {"empty.raw", "no pixels"},
      {"missing.raw", "missing.raw"},
  };
  for (const auto& [file, words] : cases) {
    const auto run = RunCli({"export", dir.File(file), "--to", "c", "-o", out});
    EXPECT_EQ(run.exitCode, 1) << file;
    EXPECT_NE(run.err.find(words), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out)) << file;
  }
  // 16384 x 16384 is 2^28 pixels, four times the limit of 2^26.
  const auto huge = RunCli({"test-pattern", "16384x16384", out});
  EXPECT_EQ(huge.exitCode, 1) << huge.err;
  EXPECT_FALSE(std::filesystem::exists(out));
}

// A file is taken up to the largest clean file its header can have, and refused, unread,
// beyond it: the tallest picture of one column, in RLE, a run byte and a table entry a
// row, is more than four bytes a pixel.
TEST(CliExport, TakesEveryCleanFileAndNoByteMore) {
  constexpr std::int32_t kRows = 53'687'091;
  constexpr std::int64_t kBound = 8 + 5 * std::int64_t{kRows};
  TempDir dir;
  const std::string tall = dir.File("tall.raw"), over = dir.File("over.raw");
  const auto made = RunCli({"test-pattern", "1x" + std::to_string(kRows), tall});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  ASSERT_EQ(std::filesystem::file_size(tall), kBound);
  const auto exported = RunCli({"export", tall, "--to", "bin", "-o", dir.File("tall.bin")});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  // One byte a row, the code in its top bits: the colour of the row's one run byte.
  const Bytes bin = ReadFile(dir.File("tall.bin"));
  ASSERT_EQ(bin.size(), std::size_t{kRows});
  Bytes runs(std::size_t{kRows});
  {
    std::ifstream file(tall, std::ios::binary);
    file.seekg(8 + 4 * std::streamoff{kRows});
    ASSERT_TRUE(file.read(reinterpret_cast<char*>(runs.data()), kRows));
  }
  std::size_t differing = 0;
  for (std::size_t row = 0; row < bin.size(); ++row)
    differing += bin[row] != std::uint8_t((runs[row] & 3) << 6);
  EXPECT_EQ(differing, 0u);

  // The same file and one more run byte (a pixel the last row drops) is refused.
  std::filesystem::rename(tall, over);
  std::FILE* appended = std::fopen(over.c_str(), "ab");
  ASSERT_NE(appended, nullptr);
  ASSERT_EQ(std::fputc(0x07, appended), 0x07);
  ASSERT_EQ(std::fclose(appended), 0);
  const auto refused = RunCli({"export", over, "--to", "bin", "-o", dir.File("over.bin")});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "pallarizer-cli: " + over + " is " + std::to_string(kBound + 1) +
                             " bytes; export takes files of up to " + std::to_string(kBound) +
                             " bytes\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("over.bin")));
}

// The pattern the library makes, in either layout, to a file or to standard output.
TEST(CliTestPattern, WritesTheLibrarysPattern) {
  TempDir dir;
  Bytes pattern;
  ASSERT_TRUE(pz::MakeTestPattern(40, 30, pattern).Ok());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"test-pattern", "40x30", dir.File("p.raw")},
        {"test-pattern", "40x30", dir.File("p.raw"), "--layout", "packed"},
        {"test-pattern", "40x30", "-"}}) {
    std::filesystem::remove(dir.File("p.raw"));
    const auto run = RunCli(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Bytes file =
        args[2] == "-" ? Bytes(run.out.begin(), run.out.end()) : ReadFile(dir.File("p.raw"));
    if (args.size() > 3) {
      EXPECT_EQ(file.size(), 8u + 600u);  // packed
    }
    pz::TImage raster;
    ASSERT_TRUE(pz::DecodeGreys({file.data(), file.size()}, raster, true).Ok());
    EXPECT_EQ(testing_support::BytesOf(raster), pattern);
  }
}

// --- Several pictures as one header ----------------------------------------------------

// Prints each entry of the table: its name, size and bytes; a second unit includes the
// header too, so that the program links only if the header defines nothing twice.
constexpr char kTableReader[] =
    "#include <stdio.h>\n"
    "#include \"pics.h\"\n"
    "#include \"pics.h\" /* twice: the guard must hold */\n"
    "int main(void) {\n"
    "  for (size_t i = 0; i < pics_h_count; ++i) {\n"
    "    const struct pics_h_picture* p = &pics_h_table[i];\n"
    "    printf(\"%s %d %d \", p->name, (int)p->width, (int)p->height);\n"
    "    for (size_t j = 0; j < p->size; ++j) printf(\"%02x\", p->data[j]);\n"
    "    printf(\"\\n\");\n"
    "  }\n"
    "  return PICS_H_COUNT == pics_h_count ? 0 : 3;\n"
    "}\n";
constexpr char kTableBystander[] =
    "#include \"pics.h\"\n"
    "int bystander(void);\n"
    "int bystander(void) { return (int)pics_h_count; }\n";

// Each picture's array holds what `export --to bin` gives it with the same layout, under a
// name of its own: two files of one name, names alike but for case, and names the table
// takes (its guard PICS_H_H, pics_h_table) each get a number.
TEST(CliExportHeader, EveryPictureIsItsArrayInTheTable) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("a"));
  std::filesystem::create_directories(dir.File("b"));
  const std::vector<std::tuple<std::string, std::int32_t, std::int32_t, std::string>> pictures{
      {"a/logo.raw", 9, 5, "logo_raw"},         {"b/logo.raw", 4, 3, "logo_raw_2"},
      {"Logo.raw", 6, 2, "Logo_raw_3"},         {"pics_h", 3, 7, "pics_h_2"},
      {"pics_h_table", 1, 1, "pics_h_table_2"},
  };
  std::vector<std::string> inputs;
  for (const auto& [file, width, height, name] : pictures) {
    WriteFile(dir.File(file), RawFile(testing_support::RandomIndexes(
                                          width, height, static_cast<std::uint32_t>(width)),
                                      width, height));
    inputs.push_back(dir.File(file));
  }
  WriteFile(dir.File("main.c"), Bytes(kTableReader, kTableReader + sizeof kTableReader - 1));
  WriteFile(dir.File("other.c"),
            Bytes(kTableBystander, kTableBystander + sizeof kTableBystander - 1));
  // The header's options, and the same layout for --to bin.
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> layouts{
      {{"--to", "c"}, {"--to", "bin"}},
      {{"--to", "c", "--pack", "planes", "--scan", "columns", "--origin", "bottom-right",
        "--attribute", "__attribute__((aligned(16)))"},
       {"--to", "bin", "--pack", "planes", "--scan", "columns", "--origin", "bottom-right"}},
      {{"--preset", "gxepd2-4g-image"}, {"--preset", "gxepd2-4g-image", "--to", "bin"}},
      {{"--to", "c", "--pack", "1bpp", "--scan", "pages", "--stride-align", "4", "--codes",
        "0,0,1,1"},
       {"--to", "bin", "--pack", "1bpp", "--scan", "pages", "--stride-align", "4", "--codes",
        "0,0,1,1"}},
  };
  for (const auto& [header, bin] : layouts) {
    SCOPED_TRACE(header.back());
    std::vector<std::string> args{"export"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const auto run = RunCli(Args(Args(args, header), {"-o", dir.File("pics.h")}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string wanted, warnings;
    for (const auto& [file, width, height, name] : pictures) {
      const auto alone = RunCli(Args({"export", dir.File(file)}, bin));
      ASSERT_EQ(alone.exitCode, 0) << alone.err;
      wanted += name + " " + std::to_string(width) + " " + std::to_string(height) + " " +
                Hex(Bytes(alone.out.begin(), alone.out.end())) + "\n";
      // Shared values are told of each picture by its name.
      const std::string told = "pallarizer-cli: Warning: ";
      if (!alone.err.empty())
        warnings += told + dir.File(file) + ": " + alone.err.substr(told.size());
    }
    EXPECT_EQ(run.err, warnings);
    for (const std::vector<std::string>& compiler :
         {std::vector<std::string>{"cc", "-std=c11"}, {"c++", "-x", "c++", "-std=c++17"}}) {
      std::vector<std::string> command{"/usr/bin/env"};
      command.insert(command.end(), compiler.begin(), compiler.end());
      command.insert(command.end(), {"-Wall", "-Wextra", "-Werror", dir.File("main.c"),
                                     dir.File("other.c"), "-o", dir.File("reader")});
      const auto build = RunProgram(command);
      ASSERT_EQ(build.exitCode, 0) << compiler[0] << "\n" << build.err;
      const auto read = RunProgram({dir.File("reader")});
      EXPECT_EQ(read.exitCode, 0) << compiler[0];
      EXPECT_EQ(read.out, wanted) << compiler[0];
    }
  }
}

// Several inputs make one header only with --to c and -o FILE.h; every other case is
// refused as before, and a refused input among them leaves nothing written.
TEST(CliExportHeader, OtherCasesOfSeveralInputsAreRefused) {
  TempDir dir;
  const Bytes raw = RawFile(Indexes(), kWidth, kHeight);
  WriteFile(dir.File("a.raw"), raw);
  WriteFile(dir.File("b.raw"), raw);
  WriteFile(dir.File("in.h"), raw);
  WriteFile(dir.File("bad.raw"), Bytes{'h', 'e', 'l', 'l', 'o'});
  const std::string a = dir.File("a.raw"), b = dir.File("b.raw"), out = dir.File("x.h");
  const std::vector<std::tuple<std::vector<std::string>, int, std::string>> cases{
      {{a, b, "--to", "bin", "-o", out}, 2, "export takes one INPUT.raw"},
      {{a, b, "--to", "c", "-o", dir.File("x.c")}, 2, "export takes one INPUT.raw"},
      {{a, b, "--to", "c"}, 2, "export takes one INPUT.raw"},
      {{a, b, "--preset", "framebuf-gs2", "-o", out}, 2, "export takes one INPUT.raw"},
      {{a, b, "--preset", "gxepd2-4g-image", "--to", "xbm", "-o", out},
       2,
       "export takes one INPUT.raw"},
      {{a, b, "--to", "c", "-o", out, "--name", "class"}, 2, "--name: 'class' is a keyword"},
      {{a, b, "--to", "c", "-o", out, "--pack", "zz"}, 2, "--pack: unknown value 'zz'"},
      {{a, dir.File("in.h"), "--to", "c", "-o", dir.File("in.h")},
       1,
       dir.File("in.h") + ": the output is the input file"},
      {{a, dir.File("bad.raw"), "--to", "c", "-o", out}, 1, ""},
  };
  for (const auto& [args, status, words] : cases) {
    const auto run = RunCli(Args({"export"}, args));
    EXPECT_EQ(run.exitCode, status) << words << "\n" << run.err;
    EXPECT_EQ(run.err.rfind("pallarizer-cli: " + words, 0), 0u) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out)) << words;
    EXPECT_FALSE(std::filesystem::exists(dir.File("x.c"))) << words;
  }
  EXPECT_EQ(ReadFile(dir.File("in.h")), raw);
}

// The library's call gives the command line's header, and names a file's fault by it.
TEST(CliExportCApi, HeaderOfSeveralFilesIsTheCommandLines) {
  TempDir dir;
  const Bytes first = RawFile(testing_support::RandomIndexes(5, 4, 1), 5, 4),
              second = RawFile(testing_support::RandomIndexes(3, 3, 2), 3, 3);
  WriteFile(dir.File("one.raw"), first);
  WriteFile(dir.File("two.raw"), second);
  const auto run = RunCli({"export", dir.File("one.raw"), dir.File("two.raw"), "--to", "c",
                           "--pack", "planes", "-o", dir.File("set.h")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Bytes expected = ReadFile(dir.File("set.h"));
  const std::string oneName = dir.File("one.raw"), twoName = dir.File("two.raw");
  const std::uint8_t* files[] = {first.data(), second.data()};
  std::size_t sizes[] = {first.size(), second.size()};
  const char* names[] = {oneName.c_str(), twoName.c_str()};
  const char* optionNames[] = {"to", "pack"};
  const char* optionValues[] = {"c", "planes"};
  char* header = nullptr;
  std::size_t size = 0;
  ASSERT_EQ(pz_export_header(files, sizes, names, names, 2, optionNames, optionValues, 2, "set.h",
                             &header, &size, nullptr),
            PZ_OK)
      << pz_last_error();
  EXPECT_EQ(Bytes(header, header + size), expected);
  pz_free(header);
  const Bytes bad{'h', 'e', 'l', 'l', 'o'};
  files[1] = bad.data();
  sizes[1] = bad.size();
  EXPECT_NE(pz_export_header(files, sizes, names, names, 2, optionNames, optionValues, 2, "set.h",
                             &header, &size, nullptr),
            PZ_OK);
  EXPECT_EQ(header, nullptr);
  EXPECT_EQ(std::string(pz_last_error()).rfind(twoName + ": ", 0), 0u) << pz_last_error();
  optionValues[0] = "bin";
  EXPECT_EQ(pz_export_header(files, sizes, names, names, 1, optionNames, optionValues, 2, "set.h",
                             &header, &size, nullptr),
            PZ_INVALID_ARGUMENT);
  EXPECT_STREQ(pz_last_error(), "one header of several pictures takes --to c");
}

// --- a picture in one step -------------------------------------------------------------

// A picture goes through encode in memory: export of the picture is, byte for byte, encode
// then export of its Visual RAW file, for each of encode's ways (the census of a few
// colours, --palette levels, --reduce with its options) and several presets. Both are fed
// on standard input, so that the comments name the same source; one row reads the files.
TEST(CliExportPicture, IsEncodeThenExport) {
  TempDir dir;
  const QRgb greys[4] = {0xFF000000, 0xFF535353, 0xFFA6A6A6, 0xFFF9F9F9};
  std::vector<QRgb> four, three, photo;
  for (std::size_t i = 0; i < 13 * 5; ++i) {
    four.push_back(greys[(i * 7 + i / 13) % 4]);
    three.push_back(i % 3 == 0 ? 0xFF2060A0 : i % 3 == 1 ? 0xFFFFFFFF : 0xFF102030);
  }
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x)
      photo.push_back(qRgb((x * 7) & 255, (y * 11) & 255, ((x + y) * 5) & 255));
  WritePng(dir.File("four.png"), 13, four);
  WritePng(dir.File("three.png"), 13, three);
  WritePng(dir.File("photo.png"), 37, photo);
  struct TRow {
    std::string picture;
    std::vector<std::string> encode;  // encode's options, given to export too
    std::vector<std::string> exportOnly;
  };
  const std::string panel = "101010,505050,a0a0a0,f0f0f0";
  const std::vector<TRow> rows{
      {"three.png", {}, {"--to", "c"}},
      {"four.png", {"--palette", "levels"}, {"--preset", "framebuf-gs2"}},
      {"four.png", {}, {"--preset", "waveshare-pico-4gray"}},
      {"photo.png", {"--reduce", "--resize", "29x13"}, {"--preset", "framebuf-gs2"}},
      {"photo.png", {"--reduce", "--levels", "2"}, {"--preset", "framebuf-mono-hlsb"}},
      {"photo.png",
       {"--reduce", "--rotate", "90", "--dither", "atkinson", "--no-auto-orient"},
       {"--preset", "gxepd2-4g-pixmap"}},
      {"photo.png", {"--reduce", "--fit", "cover", "--resize", "16x16"}, {"--preset", "lvgl9-i2"}},
      {"photo.png", {"--reduce"}, {"--preset", "xbm", "--codes", "1,1,0,0"}},
      {"photo.png", {"--reduce"}, {"--preset", "png2-palette"}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.picture + " " + testing::PrintToString(row.encode) +
                 testing::PrintToString(row.exportOnly));
    std::filesystem::remove(dir.File("in.raw"));
    const auto encoded =
        RunCli(Args({"encode", dir.File(row.picture), dir.File("in.raw")}, row.encode));
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
    const auto viaRaw = RunCli(Args({"export", "-"}, row.exportOnly), dir.File("in.raw"));
    ASSERT_EQ(viaRaw.exitCode, 0) << viaRaw.err;
    std::vector<std::string> options = row.encode;
    options.insert(options.end(), row.exportOnly.begin(), row.exportOnly.end());
    const auto oneStep = RunCli(Args({"export", "-"}, options), dir.File(row.picture));
    EXPECT_EQ(oneStep.exitCode, 0) << oneStep.err;
    // encode's warnings (fewer than four colours), then export's.
    EXPECT_EQ(oneStep.err, encoded.err + viaRaw.err);
    EXPECT_EQ(oneStep.out, viaRaw.out);
  }
  // From files, with --panel-greys both the dither's aim and the palette's colours.
  const std::vector<std::string> greysOptions{"--preset",  "lvgl8-i2",      "--to",
                                              "lvgl8-bin", "--panel-greys", panel};
  const auto encoded = RunCli(
      {"encode", dir.File("photo.png"), dir.File("aimed.raw"), "--reduce", "--panel-greys", panel});
  ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
  const auto viaRaw =
      RunCli(Args({"export", dir.File("aimed.raw"), "-o", dir.File("a.bin")}, greysOptions));
  const auto oneStep = RunCli(
      Args({"export", dir.File("photo.png"), "--reduce", "-o", dir.File("b.bin")}, greysOptions));
  ASSERT_EQ(viaRaw.exitCode, 0) << viaRaw.err;
  ASSERT_EQ(oneStep.exitCode, 0) << oneStep.err;
  EXPECT_EQ(ReadFile(dir.File("b.bin")), ReadFile(dir.File("a.bin")));
  // Without --reduce the greys the dither aims at are the standard ones: other bytes.
  const auto unaimed =
      RunCli({"export", dir.File("photo.png"), "--reduce", "--to", "bin", "-o", dir.File("c.bin")});
  ASSERT_EQ(unaimed.exitCode, 0) << unaimed.err;
  const auto aimed =
      RunCli({"export", dir.File("aimed.raw"), "--to", "bin", "-o", dir.File("d.bin")});
  ASSERT_EQ(aimed.exitCode, 0) << aimed.err;
  EXPECT_NE(ReadFile(dir.File("c.bin")), ReadFile(dir.File("d.bin")));
}

// Encode's options are for a picture; a Visual RAW file refuses them, and a picture those
// encode refuses. Each is one line, exit 2, nothing written; a picture encode cannot take
// fails as encode does.
TEST(CliExportPicture, WrongOptionsAndPicturesWriteNothing) {
  TempDir dir;
  WriteFile(dir.File("in.raw"), RawFile(Indexes(), kWidth, kHeight));
  std::vector<QRgb> five;
  for (QRgb c : {0xFF000000u, 0xFF111111u, 0xFF222222u, 0xFF333333u, 0xFF444444u})
    five.push_back(c);
  WritePng(dir.File("five.png"), 5, five);
  // A picture under a Visual RAW file's name is still a picture.
  WritePng(dir.File("picture.raw"), 5, five);
  const std::string out = dir.File("out");
  const std::string raw = dir.File("in.raw");
  const std::string refused =
      raw + " is a Visual RAW file: --reduce, --palette and --no-auto-orient are for a picture";
  const std::vector<std::pair<std::vector<std::string>, std::string>> usage{
      {{raw, "--reduce"}, refused},
      {{raw, "--palette", "levels"}, refused},
      {{raw, "--no-auto-orient"}, refused},
      {{dir.File("five.png"), "--reduce", "--palette", "census"},
       "--reduce stores each grey at its own index; it does not take --palette census"},
      {{dir.File("five.png"), "--resize", "4x4"}, "--resize requires --reduce"},
  };
  for (const auto& [args, line] : usage) {
    const auto run = RunCli(Args({"export", "--to", "bin", "-o", out}, args));
    EXPECT_EQ(run.exitCode, 2) << line;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "pallarizer-cli: " + line);
    EXPECT_FALSE(std::filesystem::exists(out)) << line;
  }
  for (const std::string picture : {"five.png", "picture.raw"}) {
    const auto run = RunCli({"export", dir.File(picture), "--to", "bin", "-o", out});
    EXPECT_EQ(run.exitCode, 1) << picture;
    EXPECT_NE(run.err.find("has 5 unique colors"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out)) << picture;
  }
}

}  // namespace
