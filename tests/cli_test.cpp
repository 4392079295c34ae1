/*
 * Runs the command line program as a user would and compares its exit code, both output streams
 * and the files it leaves with exact expectations. A test builds a small RAW file byte by byte,
 * writes it to a temporary directory, passes its path to RunCli and reads the result back through
 * QImage or as raw bytes. The cases share an exit code rule: 0 for success, 1 for an input or
 * output that fails, 2 for a malformed command line. Error texts are part of the contract here, so
 * rewording a message in the program means changing it here too.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli_support.h"

namespace {

using testing_support::Bytes;
using testing_support::Le32;
using testing_support::ProgramResult;
using testing_support::Raw;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

using testing_support::RunCli;

// GoogleTest builds a new fixture object for each test, so no test sees another's files. dir_ must
// stay declared before raw_, because members are initialised in that order and raw_ takes its path
// from dir_.
class CliDecodeTest : public ::testing::Test {
 protected:
  TempDir dir_;
  std::string raw_ = dir_.File("in.raw");
};

// 3 x 2, packed: 0 0 3 / 3 3 3.
const Bytes kPacked3x2 = Raw({Le32(3), Le32(2), {0x00, 0x33, 0x33}});

TEST_F(CliDecodeTest, WritesEachFormatPixelForPixel) {
  WriteFile(raw_, kPacked3x2);
  for (const char* ext : {"png", "bmp", "ppm", "pgm"}) {
    const std::string out = dir_.File(std::string("out.") + ext);
    const ProgramResult r = RunCli({"decode", raw_, out});
    ASSERT_EQ(r.exitCode, 0) << ext << ": " << r.err;
    EXPECT_EQ(r.err, "");
    QImage image(QString::fromStdString(out));
    ASSERT_EQ(image.size(), QSize(3, 2)) << ext;
    // A colour index i becomes the grey i * 0x53, so index 3 is 0xF9 and not full white; the
    // leading FF is the opaque alpha that QImage reports.
    const QRgb expected[2][3] = {{0xFF000000, 0xFF000000, 0xFFF9F9F9},
                                 {0xFFF9F9F9, 0xFFF9F9F9, 0xFFF9F9F9}};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(image.pixel(x, y), expected[y][x]) << ext;
  }
  // The loop's out.ppm is still there. QImage would load a grey P5 file just as well, so the magic
  // number is checked separately to pin the colour variant.
  const Bytes ppm = ReadFile(dir_.File("out.ppm"));
  EXPECT_EQ(std::string(ppm.begin(), ppm.begin() + 2), "P6");
}

// A PGM is written by our own few lines: its bytes are those of Qt's writer, which
// writes what goes to standard output, for rows padded in memory (3 wide) or not (8 wide).
TEST_F(CliDecodeTest, PgmFilesHoldTheBytesOfThePictureAlone) {
  // The pixel strings are given with explicit lengths because they contain zero bytes, at which a
  // plain C string would end. In the second case 0x10 0x32 holds the indexes 0 1 2 3, low nibble
  // first, hence 00 53 A6 F9.
  const struct {
    Bytes raw;
    std::string pixels;
  } cases[] = {
      {kPacked3x2, std::string("\x00\x00\xF9\xF9\xF9\xF9", 6)},
      {Raw({Le32(8), Le32(2), {0x10, 0x32, 0x00, 0x00, 0x21, 0x03, 0x33, 0x33}}),
       std::string("\x00\x53\xA6\xF9\x00\x00\x00\x00\x53\xA6\xF9\x00\xF9\xF9\xF9\xF9", 16)},
  };
  for (const auto& c : cases) {
    WriteFile(raw_, c.raw);
    const std::string out = dir_.File("out.pgm");
    ASSERT_EQ(RunCli({"decode", raw_, out}).exitCode, 0);
    const Bytes file = ReadFile(out);
    // The first byte of the little-endian width is enough while widths stay below 256. The height
    // is written as 2 in the expected header, so a new case needs two rows as well.
    const std::int32_t width = c.raw[0];
    const std::string expected = "P5\n" + std::to_string(width) + " 2\n255\n" + c.pixels;
    EXPECT_EQ(std::string(file.begin(), file.end()), expected);
    // With "-" the picture goes to standard output and there is no extension to tell the format
    // from, so --format names it.
    const ProgramResult piped = RunCli({"decode", raw_, "-", "--format", "pgm"});
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out, expected);
  }
}

TEST_F(CliDecodeTest, PixelsTheFileDoesNotReachAreWhite) {
  // Four pixels need two bytes and only one is given: 0x21 draws index 1 and then 2, and the
  // second row stays undrawn. Undrawn white is FF, which keeps it distinct from index 3 at F9.
  WriteFile(raw_, Raw({Le32(2), Le32(2), {0x21}}));
  const std::string out = dir_.File("out.png");
  ASSERT_EQ(RunCli({"decode", raw_, out}).exitCode, 0);
  QImage image(QString::fromStdString(out));
  EXPECT_EQ(image.pixel(0, 0), 0xFF535353);
  EXPECT_EQ(image.pixel(1, 0), 0xFFA6A6A6);
  EXPECT_EQ(image.pixel(0, 1), 0xFFFFFFFF);
  EXPECT_EQ(image.pixel(1, 1), 0xFFFFFFFF);
}

TEST_F(CliDecodeTest, FailuresWriteNothingAndSayWhy) {
  struct Case {
    const char* name;
    Bytes file;  // empty: no input file at all
    std::string err;
  };
  const std::string missing = dir_.File("in.raw");
  // A third word equal to 4 * height marks an RLE file. "refused" has height 2 and 8 there, but
  // ends after one of its two table entries. In "overflow" the second entry sits at offset 12, and
  // 12 + 0x7FFFFFFF does not fit a signed 32-bit start.
  const Case cases[] = {
      {"refused", Raw({Le32(2), Le32(2), Le32(8)}),
       "pallarizer-cli: Error: This is not a valid RLE compressed RAW file! Then why are you "
       "seeing this???\n"},
      {"missing",
       {},
       "pallarizer-cli: " + missing + ": Cannot open file " + missing +
           " (No such file or directory)\n"},
      {"too short", {1, 2, 3}, "pallarizer-cli: The file is too short to be a Visual RAW file.\n"},
      {"overflow", Raw({Le32(1), Le32(2), Le32(8), Le32(0x7FFFFFFF), {4, 4}}),
       "pallarizer-cli: Integer overflow.\n"},
      {"no pixels", Raw({Le32(0), Le32(3), Le32(12), Le32(8), Le32(4)}),
       "pallarizer-cli: the picture has no pixels (0 x 3); nothing written\n"},
  };
  for (const Case& c : cases) {
    // Without this the "missing" case would find the input of the case before it. Removing a file
    // that is not there is no error, so the first round passes too.
    std::filesystem::remove(raw_);
    if (!c.file.empty()) WriteFile(raw_, c.file);
    const std::string fresh = dir_.File("fresh.png"), old = dir_.File("old.png");
    WriteFile(old, {'o', 'l', 'd'});
    // Two outputs are tried: one that must not come into being, and one that must keep its old
    // content when decoding fails.
    for (const std::string& out : {fresh, old}) {
      const ProgramResult r = RunCli({"decode", raw_, out});
      EXPECT_EQ(r.exitCode, 1) << c.name;
      EXPECT_EQ(r.err, c.err) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(fresh)) << c.name;
    EXPECT_EQ(ReadFile(old), (Bytes{'o', 'l', 'd'})) << c.name;
  }
  // The two entries are in.raw and old.png. This count relies on the last case having an input
  // file; with "missing" at the end it would be one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 2)
      << "no temporary file left behind";
}

TEST_F(CliDecodeTest, UnknownOutputFormatIsRefusedBeforeDecoding) {
  WriteFile(raw_, kPacked3x2);
  const ProgramResult r = RunCli({"decode", raw_, dir_.File("out.xyz")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("cannot tell the picture format"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir_.File("out.xyz")));
}

TEST(CliInfo, DescribesBothLayouts) {
  TempDir dir;
  const std::string raw = dir.File("in.raw");
  WriteFile(raw, Raw({Le32(3), Le32(2), Le32(8), Le32(5), {0x0D, 0x0D}}));
  ProgramResult r = RunCli({"info", raw});
  EXPECT_EQ(r.exitCode, 0);
  // rfind with position 0 tests for a prefix, so lines after the run bytes are left open. The size
  // is 8 header bytes, 8 of table and 2 of runs.
  EXPECT_EQ(
      r.out.rfind(
          "file: " + raw + "\nwidth: 3\nheight: 2\nlayout: rle\nfile size: 18\nrun bytes: 2\n", 0),
      0u)
      << r.out;
  WriteFile(raw, kPacked3x2);
  r = RunCli({"info", raw});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "file: " + raw +
                       "\nwidth: 3\nheight: 2\nlayout: packed\nfile size: 11\npicture size: 11\n"
                       "verdict: clean: exactly what Save RAW writes for its picture\n");
  // The same bytes that decode refuses with exit code 1 are a valid subject for info, which
  // describes the damage and exits with 0.
  WriteFile(raw, Raw({Le32(2), Le32(2), Le32(8)}));
  r = RunCli({"info", raw});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("ends inside its row offset table"), std::string::npos) << r.out;
  r = RunCli({"info", dir.File("missing.raw")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "pallarizer-cli: " + dir.File("missing.raw") + ": Cannot open file " +
                       dir.File("missing.raw") + " (No such file or directory)\n");
}

TEST(CliUsage, WrongUsageIsOneLineAndAHint) {
  struct Case {
    std::vector<std::string> args;
    std::string line;  // what follows "pallarizer-cli: "
  };
  // An empty line matches whatever message follows the program's name, so for --layout without a
  // value only the exit code and the shape of the output are checked.
  const Case cases[] = {
      {{}, "A subcommand is required"},
      {{"convert", "a", "b"}, "unknown command 'convert'"},
      {{"decode", "a.raw"}, "decode takes INPUT and OUTPUT"},
      {{"decode", "a", "b", "c"}, "decode takes INPUT and OUTPUT"},
      {{"info"}, "info takes one or more INPUT files"},
      {{"decode", "a.raw", "b.png", "--layout", "rle"},
       "The following argument was not expected: --layout"},
      {{"encode", "a.png", "b.raw", "--layout", "zip"}, "--layout: zip not in {rle,packed}"},
      {{"encode", "a.png", "b.raw", "--layout"}, ""},
      {{"info", "a.raw", "--frobnicate"}, "The following argument was not expected: --frobnicate"},
  };
  for (const Case& c : cases) {
    const ProgramResult r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, 2) << testing::PrintToString(c.args);
    EXPECT_EQ(r.out, "");
    const std::string hint = "\nTry 'pallarizer-cli --help'.\n";
    ASSERT_EQ(r.err.rfind("pallarizer-cli: " + c.line, 0), 0u) << r.err;
    ASSERT_GT(r.err.size(), hint.size());
    // Everything from the first newline on must be the hint, which proves that the message itself
    // takes a single line.
    EXPECT_EQ(r.err.substr(r.err.find('\n')), hint) << r.err;
  }
}

TEST(CliUsage, HelpAndVersion) {
  ProgramResult r = RunCli({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* command : {"decode", "encode", "info", "export-c"})
    EXPECT_NE(r.out.find(command), std::string::npos) << command;
  for (const char* command : {"decode", "encode", "info", "export-c"}) {
    r = RunCli({command, "--help"});
    EXPECT_EQ(r.exitCode, 0) << command;
    EXPECT_NE(r.out.find(std::string("Example:\n  pallarizer-cli ") + command), std::string::npos)
        << r.out;
  }
  r = RunCli({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "pallarizer-cli 1.01\n");
}

TEST(CliUsage, OptionsTakeEveryUsualForm) {
  TempDir dir;
  WriteFile(dir.File("-in.raw"), kPacked3x2);
  // --opt=value, short options, and "--" before a file whose name starts with "-".
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--layout=packed", "--quiet"},
        {"-l", "packed", "-q"},
        {"-qlpacked"}}) {
    // A file left from the previous round could otherwise satisfy the comparison below.
    std::filesystem::remove(dir.File("out.raw"));
    ASSERT_EQ(RunCli({"decode", "--", dir.File("-in.raw"), dir.File("in.png")}).exitCode, 0);
    std::vector<std::string> args{"encode"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {dir.File("in.png"), "--", dir.File("out.raw")});
    const ProgramResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The round trip through PNG must give back the very same bytes. It also shows that the layout
    // option took effect, since an RLE file of height 2 would have the word 8 right after its
    // header.
    EXPECT_EQ(ReadFile(dir.File("out.raw")), kPacked3x2) << testing::PrintToString(options);
  }
  // This name really begins with a dash, and the error about opening it shows that it was taken as
  // a file, not as an option.
  const ProgramResult r = RunCli({"info", "--", "-missing.raw"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "pallarizer-cli: -missing.raw: Cannot open file -missing.raw (No such file or "
            "directory)\n");
}

}  // namespace
