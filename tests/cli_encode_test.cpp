// Runs the built pallarizer-cli on real picture files.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "core/status.h"
#include "platform/file_stream.h"
#include "tests/cli_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::Le32;
using testing_support::Names;
using testing_support::Raw;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

using CliResult = testing_support::ProgramResult;
using testing_support::RunCli;

using testing_support::WritePng;

constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;
const std::string kTwoColourWarning =
    "pallarizer-cli: Warning: The current bitmap only has 2 unique colors. The Tevarin unit "
    "support 4 colors. Feel free to use more colors to improve display of your graphics.\n";

// --- Written files ---------------------------------------------------------------------

struct LayoutCase {
  const char* name;
  std::vector<std::string> options;
  Bytes expected;
  std::string err;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.name;
}

class CliEncodeLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(CliEncodeLayoutTest, WritesTheChosenLayout) {
  TempDir dir;
  WritePng(dir.File("in.png"), 3, {kBlack, kBlack, kWhite, kWhite, kWhite, kWhite});
  std::vector<std::string> args{"encode", dir.File("in.png"), dir.File("out.raw")};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  const CliResult r = RunCli(args);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, GetParam().err);
  EXPECT_EQ(ReadFile(dir.File("out.raw")), GetParam().expected);
}

const Bytes kRle = Raw({Le32(3), Le32(2), Le32(8), Le32(6), {0x08, 0x07, 0x0F}});
const Bytes kPacked = Raw({Le32(3), Le32(2), {0x00, 0x33, 0x33}});

INSTANTIATE_TEST_SUITE_P(
    Options, CliEncodeLayoutTest,
    testing::Values(LayoutCase{"DefaultIsRle", {}, kRle, kTwoColourWarning},
                    LayoutCase{"Rle", {"--layout", "rle"}, kRle, kTwoColourWarning},
                    LayoutCase{"Packed", {"--layout", "packed"}, kPacked, kTwoColourWarning},
                    LayoutCase{"QuietPacked", {"--quiet", "--layout", "packed"}, kPacked, ""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CliEncode, FourEquallyBrightColoursGetTheirIndexesWithoutWarning) {
  TempDir dir;
  // Red, green, blue and 0x555555 all have brightness 255; met in this order they are
  // given the indexes 2, 3, 0, 1.
  WritePng(dir.File("in.png"), 4, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF555555});
  const CliResult rle = RunCli({"encode", dir.File("in.png"), dir.File("rle.raw")});
  const CliResult packed =
      RunCli({"encode", dir.File("in.png"), dir.File("packed.raw"), "--layout", "packed"});
  EXPECT_EQ(rle.exitCode, 0);
  EXPECT_EQ(rle.err, "");
  EXPECT_EQ(packed.exitCode, 0);
  EXPECT_EQ(ReadFile(dir.File("rle.raw")),
            Raw({Le32(4), Le32(1), Le32(4), {0x06, 0x07, 0x04, 0x05}}));
  EXPECT_EQ(ReadFile(dir.File("packed.raw")), Raw({Le32(4), Le32(1), {0x32, 0x10}}));
}

TEST(CliEncode, AlphaIsIgnored) {
  TempDir dir;
  // Two reds that differ only in alpha are one colour.
  WritePng(dir.File("in.png"), 3, {0xFFFF0000, 0x80FF0000, kBlack});
  const CliResult r = RunCli({"encode", dir.File("in.png"), dir.File("out.raw"), "--quiet"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(ReadFile(dir.File("out.raw")), Raw({Le32(3), Le32(1), Le32(4), {0x0B, 0x04}}));
}

// Counting colours drops alpha; a picture that has some is told of it in one line, the
// file the same as the opaque picture's, whichever reader took it.
TEST(CliEncode, APictureWithTransparencyIsWrittenWithAWarningThatReduceLaysItOverTheBackground) {
  TempDir dir;
  WritePng(dir.File("in.png"), 3, {0xFFFF0000, 0x80FF0000, kBlack});
  WritePng(dir.File("opaque.png"), 3, {0xFFFF0000, 0xFFFF0000, kBlack});
  const std::string warning = "pallarizer-cli: Warning: " + dir.File("in.png") +
                              " has transparency, which the colour count ignores as Save RAW "
                              "does; --reduce lays it over the background\n";
  RunCli({"encode", dir.File("opaque.png"), dir.File("opaque.raw"), "-q"});
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool warned;
  };
  for (const Case& c : {
           Case{"read as few colours", {}, true},
           // The preview shows the colours counted: the picture is read whole.
           Case{"read whole", {"--preview", dir.File("p.png"), "--preview-compare"}, true},
           Case{"quiet", {"-q"}, false},
           Case{"levels, which counts none", {"--palette", "levels"}, false},
       }) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"encode", dir.File("in.png"), dir.File("out.raw")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliResult r = RunCli(args);
    if (std::string(c.name).starts_with("levels")) {
      EXPECT_EQ(r.exitCode, 1);  // red is no grey
      EXPECT_EQ(r.err.find("transparency"), std::string::npos) << r.err;
      continue;
    }
    EXPECT_EQ(r.exitCode, 0);
    // Three colours: the census's own warning too, unless quiet.
    EXPECT_EQ(r.err.find(warning) != std::string::npos, c.warned) << r.err;
    EXPECT_EQ(r.err.find(warning), r.err.rfind(warning));
    EXPECT_EQ(ReadFile(dir.File("out.raw")), ReadFile(dir.File("opaque.raw")));
  }
  // --reduce lays it over the background: nothing to tell.
  const CliResult reduced = RunCli({"encode", dir.File("in.png"), dir.File("r.raw"), "--reduce"});
  EXPECT_EQ(reduced.exitCode, 0);
  EXPECT_EQ(reduced.err, "");
}

// A grey PNG of 00 53 A6 F9 whose 53 is transparent (tRNS): the stored grey is counted,
// four colours, the same file as without the chunk for the census and the levels (Qt's
// reading made it transparent black: three colours, and index 0 under --palette levels).
TEST(CliEncode, ATransparentGreyIsCountedByItsStoredValue) {
  const Bytes transparent = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
      0x44, 0x52, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00,
      0x00, 0xDC, 0x57, 0x50, 0x11, 0x00, 0x00, 0x00, 0x02, 0x74, 0x52, 0x4E, 0x53, 0x00,
      0x53, 0x84, 0xF1, 0xCD, 0x76, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
      0x9C, 0x63, 0x60, 0x08, 0x5E, 0xF6, 0x13, 0x00, 0x03, 0x43, 0x01, 0xF3, 0xF7, 0x5A,
      0xE8, 0x6D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  Bytes opaque = transparent;
  opaque.erase(opaque.begin() + 33, opaque.begin() + 47);  // the tRNS chunk
  TempDir dir;
  WriteFile(dir.File("transparent.png"), transparent);
  WriteFile(dir.File("opaque.png"), opaque);
  for (const char* palette : {"census", "levels"}) {
    SCOPED_TRACE(palette);
    for (const char* name : {"transparent", "opaque"}) {
      const CliResult r = RunCli({"encode", dir.File(name + std::string(".png")),
                                  dir.File(name + std::string(".raw")), "--palette", palette});
      EXPECT_EQ(r.exitCode, 0) << name;
      // Four colours: no warning of the census; the census tells of the transparency it
      // ignores.
      const bool told = std::string(name) == "transparent" && std::string(palette) == "census";
      EXPECT_EQ(r.err, told ? "pallarizer-cli: Warning: " + dir.File("transparent.png") + " " +
                                  pz::kTransparencyIgnoredText + "\n"
                            : "")
          << name;
    }
    EXPECT_EQ(ReadFile(dir.File("transparent.raw")), ReadFile(dir.File("opaque.raw")));
    EXPECT_EQ(ReadFile(dir.File("opaque.raw")),
              Raw({Le32(4), Le32(1), Le32(4), {0x04, 0x05, 0x06, 0x07}}));
  }
}

TEST(CliEncode, ReadsOtherPictureFormats) {
  TempDir dir;
  const std::string ppm = "P6\n2 1\n255\n";
  Bytes bytes(ppm.begin(), ppm.end());
  bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00});
  WriteFile(dir.File("in.ppm"), bytes);
  const CliResult r = RunCli({"encode", dir.File("in.ppm"), dir.File("out.raw"), "--quiet"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(ReadFile(dir.File("out.raw")), Raw({Le32(2), Le32(1), Le32(4), {0x07, 0x04}}));
}

// --- Refusals and failures -------------------------------------------------------------

TEST(CliEncode, FiveColoursAreRefusedAndNothingIsWritten) {
  TempDir dir;
  WritePng(dir.File("in.png"), 5, {0xFF000000, 0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004});
  WriteFile(dir.File("out.raw"), {1, 2, 3});
  const CliResult r = RunCli({"encode", dir.File("in.png"), dir.File("out.raw"), "--quiet"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "pallarizer-cli: Error: The current bitmap has 5 unique colors. The Tevarin unit does "
            "only support 4 colors. Please reduce number of colors in your favourite image "
            "editing software, and try again. With --reduce, any picture becomes four greys.\n");
  EXPECT_EQ(ReadFile(dir.File("out.raw")), (Bytes{1, 2, 3}));
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"in.png", "out.raw"}));
}

// Each case sets up a folder with in.png and an old out.raw and returns the arguments; the encode
// must fail with one message line and leave the folder as it was.
struct FailureCase {
  const char* name;
  std::function<std::vector<std::string>(const TempDir&)> prepare;
  std::string errStart;  // after "pallarizer-cli: " and the file named in the message
  std::string errEnd;
  bool holdOutput = false;  // as an open file is held while another program reads it
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class CliEncodeFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(CliEncodeFailureTest, ExitsWithOneAndKeepsTheOldOutput) {
  TempDir dir;
  WritePng(dir.File("in.png"), 2, {kBlack, kWhite});
  WriteFile(dir.File("out.raw"), {1, 2, 3});
  std::vector<std::string> args = GetParam().prepare(dir);
  args.push_back("--quiet");  // only the failure speaks
  const auto before = Names(dir.Path());
  std::optional<platform::TFileReadStream> holder;
  if (GetParam().holdOutput) holder.emplace(dir.File("out.raw"));
  const CliResult r = RunCli(args);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind("pallarizer-cli: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(GetParam().errStart), std::string::npos) << r.err;
  EXPECT_TRUE(r.err.ends_with(GetParam().errEnd)) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(ReadFile(dir.File("out.raw")), (Bytes{1, 2, 3}));
  EXPECT_EQ(Names(dir.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, CliEncodeFailureTest,
    testing::Values(
        FailureCase{
            "OutputHeldOpen",
            [](const TempDir& d) {
              return std::vector<std::string>{"encode", d.File("in.png"), d.File("out.raw")};
            },
            "Cannot create file ", " (in use by another program)\n", true},
        FailureCase{
            "OutputIsAFolder",
            [](const TempDir& d) {
              fs::create_directory(d.Path() / "folder.raw");
              return std::vector<std::string>{"encode", d.File("in.png"), d.File("folder.raw")};
            },
            "Cannot create file ", " (Is a directory)\n"},
        FailureCase{"OutputFolderMissing",
                    [](const TempDir& d) {
                      return std::vector<std::string>{"encode", d.File("in.png"),
                                                      d.File("missing/out.raw")};
                    },
                    "Cannot create file ", " (No such file or directory)\n"},
        FailureCase{
            "InputMissing",
            [](const TempDir& d) {
              return std::vector<std::string>{"encode", d.File("missing.png"), d.File("out.raw")};
            },
            "Cannot open file ", " (No such file or directory)\n"},
        FailureCase{
            "PictureWithoutPixels",
            [](const TempDir& d) {
              WriteFile(d.File("empty.ppm"),
                        {'P', '6', '\n', '0', ' ', '0', '\n', '2', '5', '5', '\n'});
              return std::vector<std::string>{"encode", d.File("empty.ppm"), d.File("out.raw")};
            },
            // Qt reads no picture of 0 x 0 pixels: the reader's reason is the message.
            "Cannot read picture ", "empty.ppm: Unable to read image data.\n"}),
    [](const auto& p) { return std::string(p.param.name); });

// --- Killed in the middle ----------------------------------------------------------------

// A signal that arrives as the save reaches each of its steps: writing the temporary
// file, syncing it, giving it a name, renaming it over the old file. strace delivers it
// on entry to the step's first system call.
struct SignalCase {
  const char* syscall;
  int signalNumber;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.syscall << " " << strsignal(c.signalNumber);
}

class CliEncodeSignalTest : public testing::TestWithParam<SignalCase> {};

std::vector<std::string> UnderStrace(const std::vector<std::string>& strace,
                                     const std::vector<std::string>& cli) {
  std::vector<std::string> argv{"/usr/bin/env", "strace", "-f", "-qq"};
  argv.insert(argv.end(), strace.begin(), strace.end());
  argv.push_back(CLI_PATH);
  argv.insert(argv.end(), cli.begin(), cli.end());
  return argv;
}

// The old file stays, or the whole new one takes its place. No temporary file is left,
// but one: SIGKILL, which no program can answer, between the naming and the rename leaves
// the complete new file under its temporary name.
TEST_P(CliEncodeSignalTest, LeavesTheOldFileOrTheWholeNewOne) {
  const SignalCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' runtime writes before the save does, so strace's first write is not
  // the save's; the plain build runs these rows.
  if (c.syscall == std::string("write")) GTEST_SKIP() << "the sanitizers write first";
#endif
  TempDir dir;
  constexpr int kSide = 64;
  std::vector<QRgb> pixels(kSide * kSide);
  constexpr QRgb kGreys[] = {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF};
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = kGreys[(i / 7 + i / kSide) % 4];
  WritePng(dir.File("in.png"), kSide, pixels);
  const std::vector<std::string> encode{"encode", dir.File("in.png"), dir.File("out.raw"), "-q"};
  ASSERT_EQ(RunCli({"encode", dir.File("in.png"), dir.File("whole.raw"), "-q"}).exitCode, 0);
  const Bytes whole = ReadFile(dir.File("whole.raw"));
  const Bytes old{'o', 'l', 'd'};
  WriteFile(dir.File("out.raw"), old);

  // A run with the calls shown: the first of its kind must be the save's own, or the
  // signal would land elsewhere.
  const std::string log = dir.File("strace.log");
  const auto traced = testing_support::RunProgram(
      UnderStrace({"-y", "-o", log, "-e", std::string("trace=") + c.syscall}, encode), "/dev/null",
      "", testing_support::NoLeakCheck);
  ASSERT_EQ(traced.exitCode, 0) << traced.err;
  const Bytes logBytes = ReadFile(log);
  const std::string first(logBytes.begin(),
                          std::find(logBytes.begin(), logBytes.end(), std::uint8_t('\n')));
  EXPECT_NE(first.find(c.syscall + std::string("(")), std::string::npos) << first;
  EXPECT_NE(first.find(dir.Path().string()), std::string::npos) << first;
  fs::remove(log);
  WriteFile(dir.File("out.raw"), old);

  const auto r = testing_support::RunProgram(
      UnderStrace({"-o", "/dev/null", "-e",
                   "inject=" + std::string(c.syscall) +
                       ":signal=" + std::to_string(c.signalNumber) + ":when=1"},
                  encode),
      "/dev/null", "", testing_support::NoLeakCheck);
  EXPECT_EQ(r.exitCode, 128 + c.signalNumber) << r.err;
  const Bytes now = ReadFile(dir.File("out.raw"));
  EXPECT_TRUE(now == old || now == whole);
  std::set<std::string> left = Names(dir.Path());
  for (const char* ours : {"in.png", "whole.raw", "out.raw"}) left.erase(ours);
  if (c.signalNumber == SIGKILL && c.syscall == std::string("rename")) {
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left.begin()->starts_with(".out.raw.")) << *left.begin();
    EXPECT_EQ(ReadFile(dir.File(*left.begin())), whole);
  } else {
    EXPECT_EQ(left, std::set<std::string>{});
  }
}

std::vector<SignalCase> SignalCases() {
  std::vector<SignalCase> cases;
  for (const char* syscall : {"write", "fsync", "linkat", "rename"})
    for (const int signalNumber : {SIGKILL, SIGTERM, SIGINT, SIGHUP})
      cases.push_back({syscall, signalNumber});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Steps, CliEncodeSignalTest, testing::ValuesIn(SignalCases()),
                         [](const auto& p) {
                           return std::string(p.param.syscall) + "_" +
                                  sigabbrev_np(p.param.signalNumber);
                         });

}  // namespace

namespace {

// A batch makes its outputs durable a group at a time. A signal at any step of the
// group's work, on any worker, leaves each output as it was or whole; the only files left
// beside them are complete outputs under a temporary name, and only after SIGKILL.
// strace counts a thread's calls: each row has more inputs than workers, so that some
// worker makes the call twice and the signal comes, whatever the machine.
struct Workers {
  const char* name;
  int jobs;  // 0: the default, with the process on one CPU
};

void PrintTo(const Workers& w, std::ostream* os) {
  *os << w.name;
}

class CliBatchSignalTest : public testing::TestWithParam<std::tuple<SignalCase, Workers>> {};

// Keeps a child on the first CPU the test may use.
std::function<void()> OnOneCpu() {
  constexpr int kCpus = 1 << 16;  // more than any kernel has: the call takes any set
  const std::size_t size = CPU_ALLOC_SIZE(kCpus);
  const std::shared_ptr<cpu_set_t> allowed(CPU_ALLOC(kCpus), [](cpu_set_t* s) { CPU_FREE(s); });
  const std::shared_ptr<cpu_set_t> one(CPU_ALLOC(kCpus), [](cpu_set_t* s) { CPU_FREE(s); });
  if (!allowed || !one || ::sched_getaffinity(0, size, allowed.get()) != 0)
    throw std::runtime_error("sched_getaffinity failed");
  CPU_ZERO_S(size, one.get());
  for (int cpu = 0; cpu < kCpus; ++cpu)
    if (CPU_ISSET_S(static_cast<std::size_t>(cpu), size, allowed.get())) {
      CPU_SET_S(static_cast<std::size_t>(cpu), size, one.get());
      break;
    }
  return [one, size] {
    if (::sched_setaffinity(0, size, one.get()) != 0) ::_exit(127);
  };
}

TEST_P(CliBatchSignalTest, LeavesEachOutputOldOrWhole) {
  const auto& [c, workers] = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  if (c.syscall == std::string("write")) GTEST_SKIP() << "the sanitizers write first";
#endif
  TempDir dir;
  constexpr int kSide = 48;
  constexpr QRgb kGreys[] = {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF};
  std::vector<std::string> names;
  for (int k = 0; k < 2 * std::max(workers.jobs, 1) + 1; ++k)
    names.push_back("p" + std::to_string(k));
  fs::create_directories(dir.Path() / "in");
  fs::create_directories(dir.Path() / "whole");
  fs::create_directories(dir.Path() / "out");
  std::vector<std::string> encode{"encode", "-q", "-o", dir.File("out")};
  if (workers.jobs > 0) encode.insert(encode.end(), {"-j", std::to_string(workers.jobs)});
  for (std::size_t k = 0; k < names.size(); ++k) {
    std::vector<QRgb> pixels(kSide * kSide);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = kGreys[(i / (k + 2) + k) % 4];
    WritePng(dir.File("in/" + names[k] + ".png"), kSide, pixels);
    encode.push_back(dir.File("in/" + names[k] + ".png"));
  }
  std::vector<std::string> reference = encode;
  reference[3] = dir.File("whole");
  ASSERT_EQ(RunCli(reference).exitCode, 0);
  const Bytes old{'o', 'l', 'd'};
  for (const std::string& name : names) WriteFile(dir.File("out/" + name + ".RAW"), old);

  // The second call of its kind, in the middle of the work, where there is one: a worker
  // may take every input, and then one syncfs covers them all.
  const std::string when = c.syscall == std::string("syncfs") ? "1" : "2";
  const std::string log = dir.File("strace.log");
  const auto r = testing_support::RunProgram(
      UnderStrace({"-o", log, "-e", std::string("trace=") + c.syscall, "-e",
                   "inject=" + std::string(c.syscall) +
                       ":signal=" + std::to_string(c.signalNumber) + ":when=" + when},
                  encode),
      "/dev/null", "", [&, inChild = workers.jobs == 0 ? OnOneCpu() : std::function<void()>()] {
        testing_support::NoLeakCheck();
        if (inChild) inChild();
      });
  const Bytes logBytes = ReadFile(log);
  const std::string killed = "+++ killed by SIG" + std::string(sigabbrev_np(c.signalNumber));
  ASSERT_NE(std::string(logBytes.begin(), logBytes.end()).find(killed), std::string::npos)
      << "the signal never came";
  EXPECT_EQ(r.exitCode, 128 + c.signalNumber) << r.err;
  for (const std::string& name : names) {
    const Bytes now = ReadFile(dir.File("out/" + name + ".RAW"));
    EXPECT_TRUE(now == old || now == ReadFile(dir.File("whole/" + name + ".RAW"))) << name;
  }
  std::set<std::string> left = Names(dir.Path() / "out");
  for (const std::string& name : names) left.erase(name + ".RAW");
  if (c.signalNumber != SIGKILL) {
    EXPECT_EQ(left, std::set<std::string>{});
  }
  for (const std::string& temp : left) {  // ".NAME.RAW.XXXXXXXX.tmp"
    const std::size_t dot = temp.find(".RAW.");
    ASSERT_TRUE(temp.starts_with(".") && dot != std::string::npos) << temp;
    const std::string name = temp.substr(1, dot - 1);
    EXPECT_EQ(ReadFile(dir.File("out/" + temp)), ReadFile(dir.File("whole/" + name + ".RAW")));
  }
}

std::vector<SignalCase> BatchSignalCases() {
  std::vector<SignalCase> cases;
  for (const char* syscall : {"write", "sync_file_range", "syncfs", "linkat", "rename"})
    for (const int signalNumber : {SIGKILL, SIGTERM}) cases.push_back({syscall, signalNumber});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Steps, CliBatchSignalTest,
                         testing::Combine(testing::ValuesIn(BatchSignalCases()),
                                          testing::Values(Workers{"OneCpu", 0},
                                                          Workers{"TwoJobs", 2},
                                                          Workers{"SixteenJobs", 16})),
                         [](const auto& p) {
                           const SignalCase& c = std::get<0>(p.param);
                           return std::string(c.syscall) + "_" + sigabbrev_np(c.signalNumber) +
                                  "_" + std::get<1>(p.param).name;
                         });

// A worker keeps its finished outputs open until it makes them durable together, two
// descriptors each where an output is replaced. Within a low open-file limit every input
// is still converted, however many workers are asked for.
struct DescriptorCase {
  const char* name;
  rlim_t limit;  // of open files, the soft one
  std::vector<std::string> jobs;
};

void PrintTo(const DescriptorCase& c, std::ostream* os) {
  *os << c.name;
}

class CliBatchDescriptorTest : public testing::TestWithParam<DescriptorCase> {};

TEST_P(CliBatchDescriptorTest, ReplacesEveryOutputWithinTheOpenFileLimit) {
  const DescriptorCase& c = GetParam();
  TempDir dir;
  constexpr int kInputs = 300;
  constexpr QRgb kGreys[] = {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF};
  fs::create_directories(dir.Path() / "in");
  std::vector<std::string> encode{"encode", "-q", "-o", dir.File("out")};
  encode.insert(encode.end(), c.jobs.begin(), c.jobs.end());
  std::vector<std::string> names;
  for (int k = 0; k < kInputs; ++k) {
    names.push_back("p" + std::to_string(k));
    std::vector<QRgb> pixels(16);
    for (std::size_t i = 0; i < pixels.size(); ++i)
      pixels[i] =
          kGreys[(i / static_cast<std::size_t>(k % 5 + 1) + static_cast<std::size_t>(k)) % 4];
    WritePng(dir.File("in/" + names.back() + ".png"), 4, pixels);
    encode.push_back(dir.File("in/" + names.back() + ".png"));
  }
  std::vector<std::string> reference = encode;
  reference[3] = dir.File("whole");
  ASSERT_EQ(RunCli(reference).exitCode, 0);
  fs::create_directories(dir.Path() / "out");
  for (const std::string& name : names)
    WriteFile(dir.File("out/" + name + ".RAW"), {'o', 'l', 'd'});

  const auto r = testing_support::RunCliWith(
      [limit = c.limit] {
        struct rlimit files {};
        ::getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = limit;
        if (::setrlimit(RLIMIT_NOFILE, &files) != 0) ::_exit(127);
      },
      encode);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err.substr(0, 300), "");
  std::vector<std::string> wrong;
  for (const std::string& name : names)
    if (ReadFile(dir.File("out/" + name + ".RAW")) != ReadFile(dir.File("whole/" + name + ".RAW")))
      wrong.push_back(name);
  EXPECT_EQ(wrong, std::vector<std::string>{});
  EXPECT_EQ(Names(dir.Path() / "out").size(), names.size());
}

INSTANTIATE_TEST_SUITE_P(Limits, CliBatchDescriptorTest,
                         testing::Values(DescriptorCase{"SixteenJobsIn64", 64, {"-j", "16"}},
                                         DescriptorCase{"TheDefaultIn64", 64, {}},
                                         DescriptorCase{"SixteenJobsIn20", 20, {"--jobs=16"}}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
