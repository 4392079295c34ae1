// pallarizer-cli as scripts use it: one table of command lines, each run in a folder of
// small fixtures, with its exit status, its stderr and what it wrote.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/cli_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::Le32;
using testing_support::ProgramResult;
using testing_support::Raw;
using testing_support::ReadFile;
using testing_support::RunCli;
using testing_support::TempDir;
using testing_support::WriteFile;

using testing_support::WritePng;

constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;

// two.png: 3 x 2, black black white / white white white; four.png: 4 x 1, four greys.
const Bytes kTwoRle = Raw({Le32(3), Le32(2), Le32(8), Le32(6), {0x08, 0x07, 0x0F}});
// Packed holds one grey number, 0 to 3, in each half byte after the width and height, and rows run
// on without padding. The pixels 0 0 3 3 3 3 give 00 33 33, the middle byte being shared by the
// end of row 0 and the start of row 1. That makes 8 + 3 = 11 bytes.
const Bytes kTwoPacked = Raw({Le32(3), Le32(2), {0x00, 0x33, 0x33}});
// A run byte is the pixel count times 4 plus the grey, so 04 to 07 are one pixel of each grey and
// the 08 in kTwoRle is two blacks. A row's table entry counts from the entry's own place: this one
// is at byte 8 and says 4, so the runs start at byte 12. In kTwoRle the second entry, at 12, says
// 6 and leads to byte 18.
const Bytes kFourRle = Raw({Le32(4), Le32(1), Le32(4), {0x04, 0x05, 0x06, 0x07}});
const Bytes kOld = {'o', 'l', 'd'};
// two.png's picture, packed, without its last byte.
const Bytes kTwoShort = Raw({Le32(3), Le32(2), {0x00, 0x33}});
// two.png's picture in runs Save RAW would not write: row 0 as 1 + 1 + 1 pixels.
const Bytes kTwoHandMade = Raw({Le32(3), Le32(2), Le32(8), Le32(7), {0x04, 0x04, 0x07, 0x0F}});
// 3 x 3 whose row 1 starts where row 0 does: the loader stays in row 0.
const Bytes kStuck = Raw({Le32(3), Le32(3), Le32(12), Le32(8), Le32(4), {0x0C, 0x0C, 0x0C}});

// Each row gets these files anew, so a row may replace them without touching another. The raw
// files are laid out by hand and not made with encode, so the decode and info rows do not depend
// on the encoder.
void MakeFixtures(const TempDir& dir) {
  WritePng(dir.File("two.png"), 3, {kBlack, kBlack, kWhite, kWhite, kWhite, kWhite});
  WritePng(dir.File("four.png"), 4, {kBlack, 0xFF555555, 0xFFAAAAAA, kWhite});
  // The copy has two uses: a name that looks like an option, and a twin of two.png that the test
  // compares with at its end. No row may write to it.
  fs::copy_file(dir.File("two.png"), dir.File("-dash.png"));
  WriteFile(dir.File("bad.png"), {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
  WriteFile(dir.File("two.raw"), kTwoRle);
  WriteFile(dir.File("old.raw"), kOld);
  WriteFile(dir.File("short.raw"), kTwoShort);
  WriteFile(dir.File("hand.raw"), kTwoHandMade);
  WriteFile(dir.File("stuck.raw"), kStuck);
  // The target is relative, so it resolves beside the link wherever the temporary folder is.
  fs::create_symlink("two.png", dir.File("link.raw"));
}

const std::string kTwoWarning =
    "pallarizer-cli: Warning: The current bitmap only has 2 unique colors. The Tevarin unit "
    "support 4 colors. Feel free to use more colors to improve display of your graphics.\n";

// The pixels of two.png after decoding: the brightest grey in place of white.
void ExpectTwoDecoded(const QImage& image) {
  // A picture that failed to load has size 0 x 0, so the check stops here before pixel() is asked
  // for places outside the image.
  ASSERT_EQ(image.size(), QSize(3, 2));
  const QRgb expected[6] = {kBlack, kBlack, 0xFFF9F9F9, 0xFFF9F9F9, 0xFFF9F9F9, 0xFFF9F9F9};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(image.pixel(i % 3, i / 3), expected[i]) << i;
}

using Check = std::function<void(const TempDir&, const ProgramResult&)>;

// [=] copies the string and the bytes themselves though they come as references, so the check can
// outlive the arguments it was made from. The ASSERT leaves only this lambda, and the row's later
// checks still run.
Check FileIs(const std::string& name, const Bytes& bytes) {
  return [=](const TempDir& dir, const ProgramResult&) {
    ASSERT_TRUE(fs::exists(dir.File(name))) << name;
    EXPECT_EQ(ReadFile(dir.File(name)), bytes) << name;
  };
}
// symlink_status looks at the name itself, so even a link to nothing counts as left behind. Given
// a folder's name, it shows that a refused batch did not create it.
Check NoFile(const std::string& name) {
  return [=](const TempDir& dir, const ProgramResult&) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.File(name)))) << name;
  };
}
// Compares the captured output as bytes, zeros included, and to its full length. StdoutIs({})
// demands that nothing was written.
Check StdoutIs(const Bytes& bytes) {
  return [=](const TempDir&, const ProgramResult& r) {
    EXPECT_EQ(Bytes(r.out.begin(), r.out.end()), bytes);
  };
}
Check StdoutText(const std::string& text) {
  return [=](const TempDir&, const ProgramResult& r) { EXPECT_EQ(r.out, text); };
}
Check StdoutHas(const std::string& text) {
  return [=](const TempDir&, const ProgramResult& r) {
    EXPECT_NE(r.out.find(text), std::string::npos) << r.out;
  };
}
Check PictureIsTwo(const std::string& name) {
  return [=](const TempDir& dir, const ProgramResult&) {
    ExpectTwoDecoded(QImage(QString::fromStdString(dir.File(name))));
  };
}

struct Row {
  // Becomes the end of the test's name, so googletest wants letters, digits or underscores, and no
  // name twice in a group.
  const char* name;
  std::vector<std::string> args;  // run in the fixture folder; "<name" feeds stdin
  // In these tables 0 means the work was done, 1 that a file could not be read, was refused as an
  // output or was judged wanting, and 2 that the command line itself was wrong. With 2, stderr
  // ends in the line that points to --help.
  int exitCode;
  std::string err;
  std::vector<Check> checks;
};

// googletest finds this by argument-dependent lookup, so it must stay in Row's namespace; without
// it a failing row would be shown as a dump of the struct's bytes.
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

class CliTable : public testing::TestWithParam<Row> {};

TEST_P(CliTable, ExitStatusStderrAndOutput) {
  const Row& row = GetParam();
  TempDir dir;
  MakeFixtures(dir);
  std::vector<std::string> args;
  std::string stdinFile = "/dev/null";
  // An argument that begins with < is taken out of the command line and names the file for stdin.
  // The others stay bare names, resolved in the working folder, so messages can be expected
  // without the temporary path. Both arms of ?: are a std::string&, as emplace_back returns the
  // new element.
  for (const std::string& a : row.args)
    (a.starts_with('<') ? stdinFile = dir.File(a.substr(1)) : args.emplace_back(a));
  const ProgramResult r = RunCli(args, stdinFile, dir.Path().string());
  EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
  EXPECT_EQ(r.err, row.err);
  for (const Check& check : row.checks) check(dir, r);
  // Done for every row, whatever its own checks, and matters most where two.png is itself named as
  // the output or is reached through link.raw.
  EXPECT_EQ(ReadFile(dir.File("two.png")), ReadFile(dir.File("-dash.png"))) << "input kept";
}

// In -qlpacked, q is a flag and l takes the rest of the word as its value, so the first two rows
// expect the same file. Without --, -dash.png would be read as options. The -q keeps the
// two-colour warning out of stderr. An unknown option must stop the program before it creates
// o.raw.
INSTANTIATE_TEST_SUITE_P(
    Conventions, CliTable,
    testing::Values(Row{"OptionEqualsValue",
                        {"encode", "--layout=packed", "-q", "two.png", "o.raw"},
                        0,
                        "",
                        {FileIs("o.raw", kTwoPacked)}},
                    Row{"ShortOptionsJoined",
                        {"encode", "-qlpacked", "two.png", "o.raw"},
                        0,
                        "",
                        {FileIs("o.raw", kTwoPacked)}},
                    Row{"DashesEndOptions",
                        {"encode", "-q", "--", "-dash.png", "o.raw"},
                        0,
                        "",
                        {FileIs("o.raw", kTwoRle)}},
                    Row{"UnknownOption",
                        {"encode", "--frobnicate", "two.png", "o.raw"},
                        2,
                        "pallarizer-cli: The following argument was not expected: --frobnicate\n"
                        "Try 'pallarizer-cli --help'.\n",
                        {NoFile("o.raw")}}),
    [](const auto& p) { return std::string(p.param.name); });

// No --layout is given, so encode writes its default, run-length rows. Standard output has no name
// to take a format from, hence decode needs --format there. A failed encode must leave stdout
// empty, so that the next program in a pipe does not get part of a file.
INSTANTIATE_TEST_SUITE_P(
    Pipes, CliTable,
    testing::Values(
        Row{"EncodeFromStdin",
            {"encode", "-q", "-", "o.raw", "<two.png"},
            0,
            "",
            {FileIs("o.raw", kTwoRle)}},
        Row{"EncodeToStdout", {"encode", "-q", "two.png", "-"}, 0, "", {StdoutIs(kTwoRle)}},
        Row{"DecodeStdinToStdout",
            {"decode", "-", "-", "--format", "png", "<two.raw"},
            0,
            "",
            {[](const TempDir&, const ProgramResult& r) {
              // The pixels are compared because a PNG's compressed bytes may depend on the
              // library. With the format named, other data on stdout gives a null image and fails
              // the size check.
              ExpectTwoDecoded(QImage::fromData(reinterpret_cast<const uchar*>(r.out.data()),
                                                int(r.out.size()), "PNG"));
            }}},
        Row{"DecodeToStdoutNeedsAFormat",
            {"decode", "two.raw", "-"},
            2,
            "pallarizer-cli: decode to - needs --format (png, bmp, ppm, pgm or tiff)\n"
            "Try 'pallarizer-cli --help'.\n",
            {StdoutIs({})}},
        Row{"FailedEncodeToStdoutSendsNothing",
            {"encode", "-q", "bad.png", "-"},
            1,
            "pallarizer-cli: Cannot read picture bad.png: Unsupported image format.\n",
            {StdoutIs({})}}),
    [](const auto& p) { return std::string(p.param.name); });

// An output is the input's stem plus .RAW, the --ext or the decode format, in a folder the program
// creates. A bad member fails alone, but makes the exit status 1. Inputs that share an output
// collide: four.png twice gives 1 converted, 1 failed, and the first result stays. -q drops the
// summary too. Wrong command lines must be found before out is made.
INSTANTIATE_TEST_SUITE_P(
    Batches, CliTable,
    testing::Values(
        Row{"FailingMemberDoesNotStopTheOthers",
            {"encode", "four.png", "bad.png", "-o", "out"},
            1,
            "pallarizer-cli: bad.png: Cannot read picture bad.png: Unsupported image format.\n"
            "pallarizer-cli: 1 converted, 1 failed\n",
            {FileIs("out/four.RAW", kFourRle), NoFile("out/bad.RAW")}},
        Row{"QuietBatchWithExtension",
            {"encode", "-q", "two.png", "four.png", "--out-dir=out", "--ext", ".raw", "--layout",
             "packed"},
            0,
            "",
            {FileIs("out/two.raw", kTwoPacked)}},
        Row{"SameNameTwice",
            {"encode", "four.png", "four.png", "-o", "out"},
            1,
            "pallarizer-cli: four.png: out/four.RAW is the output of four.png already\n"
            "pallarizer-cli: 1 converted, 1 failed\n",
            {FileIs("out/four.RAW", kFourRle)}},
        Row{"DecodeBatchInTheFormatAsked",
            {"decode", "two.raw", "-o", "out", "--format", "bmp"},
            0,
            "pallarizer-cli: 1 converted, 0 failed\n",
            {PictureIsTwo("out/two.bmp")}},
        Row{"OneJobAtATime",
            {"encode", "-q", "-j", "1", "two.png", "four.png", "-o", "out"},
            0,
            "",
            {FileIs("out/two.RAW", kTwoRle), FileIs("out/four.RAW", kFourRle)}},
        Row{"JobsAreAtLeastOne",
            {"decode", "--jobs=0", "two.raw", "-o", "out"},
            2,
            "pallarizer-cli: --jobs: '0' is not a whole number from 1 to 4096\n"
            "Try 'pallarizer-cli --help'.\n",
            {NoFile("out")}},
        Row{"StdinHasNoNameInABatch",
            {"encode", "-", "-o", "out"},
            2,
            "pallarizer-cli: standard input (-) gives no name for an output: use encode - "
            "OUTPUT\nTry 'pallarizer-cli --help'.\n",
            {NoFile("out")}}),
    [](const auto& p) { return std::string(p.param.name); });

// The input is recognised as a file and not by name, since link.raw leads to two.png, and --force
// does not lift that refusal; it lifts the one for picture extensions. The refusals expect no
// two-colour warning, so they must come before it. An existing file is replaced without --force
// unless -n is given.
INSTANTIATE_TEST_SUITE_P(
    SafeOutputs, CliTable,
    testing::Values(
        Row{"OutputIsTheInput",
            {"encode", "--force", "two.png", "two.png"},
            1,
            "pallarizer-cli: two.png: the output is the input file; nothing written\n",
            {}},
        Row{"OutputLinksToTheInput",
            {"encode", "two.png", "link.raw"},
            1,
            "pallarizer-cli: link.raw: the output is the input file; nothing written\n",
            {}},
        Row{"PictureExtensionRefused",
            {"encode", "two.png", "o.png"},
            1,
            "pallarizer-cli: o.png would hold Visual RAW bytes; name it .raw or use --force\n",
            {NoFile("o.png")}},
        Row{"PictureExtensionForced",
            {"encode", "-qf", "two.png", "o.PNG"},
            0,
            "",
            {FileIs("o.PNG", kTwoRle)}},
        Row{"PictureExtensionInABatch",
            {"encode", "two.png", "-o", "out", "--ext", "jpg"},
            1,
            "pallarizer-cli: --ext jpg: the outputs would hold Visual RAW bytes; name them .raw or "
            "use --force\n",
            {NoFile("out")}},
        Row{"NoClobber",
            {"encode", "-n", "two.png", "old.raw"},
            1,
            "pallarizer-cli: old.raw exists; left as it is (--no-clobber)\n",
            {FileIs("old.raw", kOld)}},
        Row{"ReplacedWithoutNoClobber",
            {"encode", "two.png", "old.raw"},
            0,
            kTwoWarning,
            {FileIs("old.raw", kTwoRle)}}),
    [](const auto& p) { return std::string(p.param.name); });

// The extension picks the format when --format is absent and must agree with it when both are
// given. JPEG is lossy and PBM has only two levels, so neither could give four greys back. As an
// output name jpg ends in status 1, but as a value of --format it is a wrong command line, status
// 2.
INSTANTIATE_TEST_SUITE_P(
    DecodeFormats, CliTable,
    testing::Values(
        Row{"Tiff", {"decode", "two.raw", "o.tif"}, 0, "", {PictureIsTwo("o.tif")}},
        Row{"Pgm", {"decode", "two.raw", "o.pgm"}, 0, "", {PictureIsTwo("o.pgm")}},
        Row{"JpegLosesGreys",
            {"decode", "two.raw", "o.jpg"},
            1,
            "pallarizer-cli: o.jpg: jpg pictures do not keep the four greys exactly; use png, "
            "bmp, ppm, pgm or tiff\n",
            {NoFile("o.jpg")}},
        Row{"PbmHasTwoLevels",
            {"decode", "two.raw", "o.pbm"},
            1,
            "pallarizer-cli: o.pbm: pbm pictures do not keep the four greys exactly; use png, "
            "bmp, ppm, pgm or tiff\n",
            {NoFile("o.pbm")}},
        Row{"FormatAndNameDisagree",
            {"decode", "two.raw", "o.png", "--format", "bmp"},
            1,
            "pallarizer-cli: o.png: the name says png, --format says bmp\n",
            {NoFile("o.png")}},
        Row{"FormatNotOnTheList",
            {"decode", "two.raw", "-", "--format", "jpg"},
            2,
            "pallarizer-cli: --format: jpg not in {png,bmp,ppm,pgm,tiff}\n"
            "Try 'pallarizer-cli --help'.\n",
            {StdoutIs({})}}),
    [](const auto& p) { return std::string(p.param.name); });

// short.raw holds 2 bytes of packed pixels, so 2 x 2 = 4 of the 3 x 2 = 6 are there. A batch puts
// the file's name before the word Warning, so the batch row spells out its own text.
const std::string kIncomplete =
    "pallarizer-cli: Warning: the file is incomplete: 2 of the picture's 6 pixels are not in it "
    "and stay white\n";

// info exits with 0 for a readable file that is not clean; --check makes that 1, sends the notes
// to stderr and prints no report. A PNG's first four bytes, 89 50 4E 47, read as a little-endian
// width, are 0x474E5089 = 1196314761. hand.raw first differs at byte 12, where row 1's entry is 7
// and not 6. In stuck.raw all three entries lead to byte 20, so row 0 takes three runs of 3, 9
// pixels.
INSTANTIATE_TEST_SUITE_P(
    Judging, CliTable,
    testing::Values(
        Row{"CleanRle",
            {"info", "two.raw"},
            0,
            "",
            {StdoutText("file: two.raw\nwidth: 3\nheight: 2\nlayout: rle\nfile size: 19\n"
                        "run bytes: 3\nverdict: clean: exactly what Save RAW writes for its "
                        "picture\n")}},
        Row{"APng",
            {"info", "two.png"},
            1,
            "pallarizer-cli: two.png: does not look like a Visual RAW file (width 1196314761, "
            "height 169478669: more than 67108864 pixels)\n",
            {StdoutHas("verdict: not a Visual RAW file\n")}},
        Row{"TruncatedPacked",
            {"info", "short.raw"},
            0,
            "",
            {StdoutText("file: short.raw\nwidth: 3\nheight: 2\nlayout: packed\nfile size: 10\n"
                        "picture size: 11\nverdict: not clean\n"
                        "note: ends 2 pixels short: they stay white\n"
                        "note: not what Save RAW writes for its picture: the bytes differ from "
                        "offset 9 on\n")}},
        Row{"HandMadeRle",
            {"info", "hand.raw"},
            0,
            "",
            {StdoutHas("verdict: not clean\nnote: not what Save RAW writes for its picture: "
                       "the bytes differ from offset 12 on\n")}},
        Row{"RowsTheLoaderNeverReaches",
            {"info", "stuck.raw"},
            0,
            "",
            {StdoutHas("note: the loader never leaves row 0 (the next row's offset does not "
                       "point after it): the run bytes of later rows go into it and rows 1 to "
                       "2 stay white\n"),
             StdoutHas("note: 1 row draws more pixels than the width, the surplus being "
                       "dropped (row 0: 9 of 3)\n")}},
        Row{"CheckClean", {"info", "--check", "two.raw"}, 0, "", {StdoutText("")}},
        Row{"CheckNotClean",
            {"info", "--check", "two.raw", "hand.raw"},
            1,
            "pallarizer-cli: hand.raw: not what Save RAW writes for its picture: the bytes "
            "differ from offset 12 on\n",
            {StdoutText("")}},
        Row{"Json",
            {"info", "--json", "short.raw"},
            0,
            "",
            {StdoutText("{\"file\":\"short.raw\",\"width\":3,\"height\":2,\"layout\":\"packed\","
                        "\"fileSize\":10,\"looksLikeVisualRaw\":true,\"clean\":false,"
                        "\"sameAsSaveRaw\":false,\"pictureSize\":11,\"missingPixels\":2,"
                        "\"surplusBytes\":0,\"notes\":[\"ends 2 pixels short: they stay white\","
                        "\"not what Save RAW writes for its picture: the bytes differ from offset "
                        "9 on\"]}\n")}},
        // A file that cannot be judged still has its line, with the error stderr gives.
        Row{"JsonOfFilesThatCannotBeRead",
            {"info", "--json", "missing.raw", "old.raw", "two.raw"},
            1,
            "pallarizer-cli: missing.raw: Cannot open file missing.raw (No such file or "
            "directory)\npallarizer-cli: old.raw: The file is too short to be a Visual RAW "
            "file.\n",
            {StdoutText("{\"file\":\"missing.raw\",\"error\":\"Cannot open file missing.raw (No "
                        "such file or directory)\"}\n"
                        "{\"file\":\"old.raw\",\"error\":\"The file is too short to be a Visual "
                        "RAW file.\"}\n"
                        "{\"file\":\"two.raw\",\"width\":3,\"height\":2,\"layout\":\"rle\","
                        "\"fileSize\":19,\"looksLikeVisualRaw\":true,\"clean\":true,"
                        "\"sameAsSaveRaw\":true,\"runBytes\":3,\"rowTableComplete\":true,"
                        "\"rowsPointingBack\":0,\"shortRows\":0,\"longRows\":0,"
                        "\"rowsNotReached\":0,\"notes\":[]}\n")}},
        Row{"JsonOfOneFileThatIsTooShort",
            {"info", "--json", "--check", "old.raw"},
            1,
            "pallarizer-cli: The file is too short to be a Visual RAW file.\n",
            {StdoutText("{\"file\":\"old.raw\",\"error\":\"The file is too short to be a Visual "
                        "RAW file.\"}\n")}},
        Row{"DecodeWarnsOfAnIncompletePicture",
            {"decode", "short.raw", "o.png"},
            0,
            kIncomplete,
            {}},
        Row{"DecodeQuietly", {"decode", "-q", "short.raw", "o.png"}, 0, "", {}},
        Row{"DecodeWarnsInABatch",
            {"decode", "-o", "out", "short.raw"},
            0,
            "pallarizer-cli: short.raw: Warning: the file is incomplete: 2 of the picture's 6 "
            "pixels are not in it and stay white\npallarizer-cli: 1 converted, 0 failed\n",
            {}}),
    [](const auto& p) { return std::string(p.param.name); });

// Many pictures in one batch give, file for file, what one encode of each gives.
TEST(CliBatch, ParallelOutputEqualsOneByOne) {
  // The pictures have 5 to 60 rows of 8 pixels, so jobs side by side have unequal work, and a
  // mix-up between them would show as a difference. -q is there because some have fewer than four
  // colours.
  TempDir dir;
  std::vector<std::string> args{"encode", "-q", "--layout", "packed", "-o", "batch"};
  for (int n = 0; n < 12; ++n) {
    std::vector<QRgb> pixels;
    // Picture n uses at most n % 4 + 1 greys in steps of 3F. For n = 3 and i = 2, (14 + 3) / 5 = 3
    // and 3 % 4 = 3, which gives BDBDBD. No value is larger, so the product never carries into the
    // alpha byte.
    for (int i = 0; i < 40 * (n + 1); ++i)
      pixels.push_back(0xFF000000 | static_cast<QRgb>(((i * 7 + n) / 5) % (n % 4 + 1)) * 0x3F3F3F);
    const std::string name = "p" + std::to_string(n) + ".png";
    WritePng(dir.File(name), 8, pixels);
    args.push_back(name);
  }
  const ProgramResult batch = RunCli(args, "/dev/null", dir.Path().string());
  ASSERT_EQ(batch.exitCode, 0) << batch.err;
  for (int n = 0; n < 12; ++n) {
    const std::string stem = "p" + std::to_string(n);
    const ProgramResult one =
        RunCli({"encode", "-q", "--layout", "packed", stem + ".png", stem + ".raw"}, "/dev/null",
               dir.Path().string());
    ASSERT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(ReadFile(dir.File("batch/" + stem + ".RAW")), ReadFile(dir.File(stem + ".raw")))
        << stem;
  }
}

// The pipe of the README: decode to a pipe, encode from it, and the file comes back.
TEST(CliPipes, DecodeIntoEncodeGivesTheFileBack) {
  TempDir dir;
  WritePng(dir.File("four.png"), 4, {kBlack, 0xFF555555, 0xFFAAAAAA, kWhite});
  WriteFile(dir.File("a.raw"), kFourRle);
  // Decoding turns white into F9F9F9, so the file comes back equal only if encode maps the
  // decoder's own greys to the numbers they came from.
  const std::string script =
      std::string(CLI_PATH) + " decode - - --format png < a.raw | " + CLI_PATH + " encode - b.raw";
  const ProgramResult r =
      testing_support::RunProgram({"/bin/sh", "-c", script}, "/dev/null", dir.Path().string());
  // A pipeline has the status of its last command, so this is encode's alone.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(dir.File("b.raw")), kFourRle);
}

// A picture's bytes on a terminal are garbage to the user and may upset the terminal.
TEST(CliPipes, BinaryToATerminalIsRefused) {
  TempDir dir;
  WriteFile(dir.File("a.raw"), kFourRle);
  // script(1) runs the command with a terminal as its standard output and error.
  const ProgramResult r = testing_support::RunProgram(
      {"/usr/bin/script", "-qec",
       std::string(CLI_PATH) + " decode a.raw - --format png; echo status $?", "/dev/null"},
      "/dev/null", dir.Path().string());
  // The last command inside script is echo, so this tells only that script and its shell ran; the
  // program's own status is in the echoed text.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The terminal joins stdout and stderr into one stream, so the error text is looked for in
  // r.out.
  EXPECT_NE(r.out.find("pallarizer-cli: will not write a binary picture to a terminal"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("status 2"), std::string::npos) << r.out;
  // A PNG file has these letters in its signature, so finding them would mean that picture bytes
  // got out.
  EXPECT_EQ(r.out.find("PNG"), std::string::npos) << r.out;
}

}  // namespace
