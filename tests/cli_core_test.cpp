// What the command-line tool gains from a library that works in memory: info and
// `decode … -` touch no file but their input, info needs no temporary folder and tells a
// lack of memory from a verdict, export-c reads its input once, and the saver's kernels
// are chosen by PALLARIZER_VECTOR_UNITS or refused.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/cli_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::Le32;
using testing_support::Names;
using testing_support::NoLeakCheck;
using testing_support::ProgramResult;
using testing_support::Raw;
using testing_support::RunCli;
using testing_support::RunCliWith;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::WriteFile;

// A clean 3 x 2 RLE file (what Save RAW writes): rows 0 1 2 and 3 3 3.
const Bytes kClean3x2 = Raw({Le32(3), Le32(2), Le32(8), Le32(7), {0x04, 0x05, 0x06, 0x0F}});

// An 8192 x 8192 picture of one colour, as Save RAW writes it in RLE: a file of about a
// megabyte whose raster takes 64 MiB.
Bytes LargeCleanRle() {
  constexpr std::int32_t kSide = 8192;
  Bytes row(kSide / 63, 0xFC);
  row.push_back(std::uint8_t((kSide % 63) * 4));
  Bytes file = Raw({Le32(kSide), Le32(kSide)});
  for (std::int32_t k = 0; k < kSide; ++k)
    for (const std::uint8_t b : Le32(4 * kSide - 4 * k + k * std::int32_t(row.size())))
      file.push_back(b);
  for (std::int32_t k = 0; k < kSide; ++k) file.insert(file.end(), row.begin(), row.end());
  return file;
}

// A packed picture of noise: its PNG is far larger than a pipe holds.
Bytes NoisyPacked(std::int32_t side) {
  Bytes file = Raw({Le32(side), Le32(side)});
  std::mt19937 rng(7);
  for (std::int64_t i = 0; i < std::int64_t{side} * side / 2; ++i)
    file.push_back(std::uint8_t(rng() & 0x33));
  return file;
}

std::function<void()> Environment(std::vector<std::pair<std::string, std::string>> variables) {
  return [variables] {
    for (const auto& [name, value] : variables) ::setenv(name.c_str(), value.c_str(), 1);
  };
}

std::string FindProgram(const std::string& name) {
  std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  for (std::string dir; std::getline(path, dir, ':');)
    if (::access((fs::path(dir) / name).c_str(), X_OK) == 0) return (fs::path(dir) / name).string();
  return "";
}

// The CLI run under strace, every call on a file name logged (children too).
struct Traced {
  ProgramResult result;
  std::vector<std::string> calls;
};

Traced RunTraced(const TempDir& dir, std::vector<std::string> args,
                 const std::function<void()>& inChild = {},
                 const std::string& trace = "trace=%file") {
  const std::string strace = FindProgram("strace");
  EXPECT_NE(strace, "") << "strace is missing (scripts/setup.sh installs it)";
  const std::string log = dir.File("strace.log");
  args.insert(args.begin(), {strace, "-f", "-qq", "-e", trace, "-o", log, CLI_PATH});
  Traced traced;
  traced.result = RunProgram(args, "/dev/null", "", [&inChild] {
    NoLeakCheck();
    if (inChild) inChild();
  });
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) traced.calls.push_back(line);
  EXPECT_FALSE(traced.calls.empty()) << "strace logged nothing";
  fs::remove(log);
  return traced;
}

// The name of the call a line of the log shows ("openat" of "123 openat(AT_FDCWD, ...").
// strace pads a pid of fewer than five digits with spaces.
std::string CallName(const std::string& line) {
  const std::size_t begin = line.find_first_not_of(' ', line.find(' ')), end = line.find('(');
  return begin == 0 || end == std::string::npos || end < begin ? ""
                                                               : line.substr(begin, end - begin);
}

// The calls that create, change or remove a file or folder.
std::string WritingCalls(const std::vector<std::string>& calls) {
  const std::set<std::string> kChanging{
      "creat",     "mkdir",    "mkdirat",  "mknod",     "mknodat", "unlink", "unlinkat",
      "rmdir",     "rename",   "renameat", "renameat2", "link",    "linkat", "symlink",
      "symlinkat", "truncate", "chmod",    "fchmodat",  "chown",   "lchown", "fchownat"};
  std::string found;
  for (const std::string& call : calls) {
    // A call that failed changed nothing (the sanitizers' runtime tries to make the folders
    // of its log).
    if (call.find(" = -1 ") != std::string::npos) continue;
    const std::string name = CallName(call);
    const bool opensForWriting =
        name.starts_with("open") &&
        (call.find("O_WRONLY") != std::string::npos || call.find("O_RDWR") != std::string::npos ||
         call.find("O_CREAT") != std::string::npos || call.find("O_TRUNC") != std::string::npos);
    if (opensForWriting || kChanging.contains(name)) found += call + "\n";
  }
  return found;
}

// --- info ---------------------------------------------------------------------------------

// The judgement is made in memory: info opens its file for reading and nothing else, and
// a missing temporary folder is nothing to it.
TEST(CliInfo, WritesNothingAndNeedsNoTemporaryFolder) {
  TempDir dir;
  const std::string raw = dir.File("in.raw");
  WriteFile(raw, kClean3x2);
  const struct {
    std::vector<std::string> args;
    std::string out;  // a part of what it prints
  } runs[] = {{{"info", raw}, "\nverdict: clean: exactly what Save RAW writes for its picture\n"},
              {{"info", "--json", raw}, "\"clean\":true"},
              {{"info", "--check", raw}, ""}};
  for (const auto& run : runs) {
    const Traced t = RunTraced(dir, run.args, Environment({{"TMPDIR", "/nonexistent"}}));
    EXPECT_EQ(t.result.exitCode, 0) << run.args[1] << ": " << t.result.err;
    EXPECT_EQ(t.result.err, "");
    EXPECT_NE(t.result.out.find(run.out), std::string::npos) << t.result.out;
    EXPECT_EQ(WritingCalls(t.calls), "") << run.args[1];
  }
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"in.raw"});
}

rlim_t MiB(rlim_t n) {
  return n << 20;
}

std::function<void()> MemoryLimit(rlim_t bytes) {
  return [bytes] {
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_AS, &limit);
  };
}

// Without the memory to decode the picture there is no verdict: the failure is said, and
// the exit status is 1. The limit is the least that judges a small file, plus 16 MiB: room
// for the file, none for its 64 MiB raster.
TEST(CliInfo, LackOfMemoryIsAnErrorNeverAVerdict) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "memory limits do not mix with the address sanitizer's reservations";
#endif
  TempDir dir;
  const std::string small = dir.File("small.raw"), large = dir.File("large.raw");
  WriteFile(small, kClean3x2);
  WriteFile(large, LargeCleanRle());
  const ProgramResult unlimited = RunCli({"info", large});
  ASSERT_EQ(unlimited.exitCode, 0) << unlimited.err;
  ASSERT_NE(unlimited.out.find("verdict: clean"), std::string::npos) << unlimited.out;

  const auto judgesSmall = [&](rlim_t limit) {
    const ProgramResult r = RunCliWith(MemoryLimit(limit), {"info", small});
    return r.exitCode == 0 && r.out.find("verdict: clean") != std::string::npos;
  };
  rlim_t low = MiB(8), high = MiB(2048);
  ASSERT_TRUE(judgesSmall(high));
  while (high - low > MiB(2)) {
    const rlim_t middle = low + (high - low) / 2;
    (judgesSmall(middle) ? high : low) = middle;
  }
  const ProgramResult r = RunCliWith(MemoryLimit(high + MiB(16)), {"info", large});
  EXPECT_EQ(r.exitCode, 1) << "limit " << (high >> 20) << " MiB + 16: " << r.out;
  EXPECT_EQ(r.err, "pallarizer-cli: Out of system resources.\n");
  EXPECT_EQ(r.out.find("verdict"), std::string::npos) << r.out;
}

// PGM and PNG are written a row at a time as the file is decoded: a picture whose raster
// takes 64 MiB decodes within 16 MiB more than a tiny one, to the bytes it has without a
// limit. (The address sanitizer reserves far more than any such limit.)
#if !defined(__SANITIZE_ADDRESS__)
TEST(CliDecode, PgmAndPngNeedNoMemoryForThePicture) {
  TempDir dir;
  const std::string small = dir.File("small.raw"), large = dir.File("large.raw");
  WriteFile(small, kClean3x2);
  WriteFile(large, LargeCleanRle());
  for (const std::string format : {"pgm", "png"}) {
    const std::string expected = dir.File("expected." + format), out = dir.File("out." + format);
    const ProgramResult unlimited = RunCli({"decode", large, expected});
    ASSERT_EQ(unlimited.exitCode, 0) << unlimited.err;
    const auto decodesSmall = [&](rlim_t limit) {
      return RunCliWith(MemoryLimit(limit), {"decode", small, out}).exitCode == 0;
    };
    rlim_t low = MiB(8), high = MiB(2048);
    ASSERT_TRUE(decodesSmall(high));
    while (high - low > MiB(2)) {
      const rlim_t middle = low + (high - low) / 2;
      (decodesSmall(middle) ? high : low) = middle;
    }
    const ProgramResult r = RunCliWith(MemoryLimit(high + MiB(16)), {"decode", large, out});
    EXPECT_EQ(r.exitCode, 0) << format << ", limit " << (high >> 20) << " MiB + 16: " << r.err;
    EXPECT_TRUE(testing_support::ReadFile(out) == testing_support::ReadFile(expected)) << format;
  }
}
#endif

// --- decode to standard output ------------------------------------------------------------

// The picture is made in memory and written to the pipe: no file or folder is made on the
// way, and a reader that goes away early leaves nothing behind.
TEST(CliDecodeToStandardOutput, MakesNoFileAndLeavesNothingWhenTheReaderGoes) {
  TempDir dir, temporary, work;
  const std::string raw = dir.File("in.raw");
  WriteFile(raw, NoisyPacked(1024));

  const Traced t = RunTraced(dir, {"decode", raw, "-", "--format", "png"},
                             Environment({{"TMPDIR", temporary.Path()}}));
  ASSERT_EQ(t.result.exitCode, 0) << t.result.err;
  EXPECT_EQ(t.result.out.substr(0, 8), "\x89PNG\r\n\x1A\n");
  EXPECT_GT(t.result.out.size(), std::size_t{256} << 10);
  EXPECT_EQ(WritingCalls(t.calls), "");

  // The reader takes 100 bytes of a picture of several hundred kilobytes, then closes.
  const ProgramResult r = RunProgram(
      {"/bin/bash", "-c",
       "\"$0\" decode \"$1\" - --format png | head -c 100 >/dev/null; exit \"${PIPESTATUS[0]}\"",
       CLI_PATH, raw},
      "/dev/null", work.Path(), Environment({{"TMPDIR", temporary.Path()}}));
  EXPECT_NE(r.exitCode, 0) << "a picture the reader did not take is no success";
  EXPECT_EQ(Names(temporary.Path()), std::set<std::string>{});
  EXPECT_EQ(Names(work.Path()), std::set<std::string>{});
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"in.raw"});
}

// --- read errors --------------------------------------------------------------------------

// A read that fails (an I/O error, injected by strace into the reads of the file alone) is a
// read error with the system's reason, never the end of the file: no white pixels, no
// verdict, no header.
TEST(CliReadError, AFailingReadIsAnErrorNotTheEndOfTheFile) {
  TempDir dir;
  const std::string raw = dir.File("in.raw");
  WriteFile(raw, kClean3x2);
  const std::string strace = FindProgram("strace");
  ASSERT_NE(strace, "") << "strace is missing (scripts/setup.sh installs it)";
  const std::vector<std::vector<std::string>> commands{
      {"decode", raw, dir.File("out.png")}, {"info", raw}, {"export-c", raw}};
  for (const std::vector<std::string>& command : commands) {
    std::vector<std::string> args{strace,  "-qq",
                                  "-o",    "/dev/null",
                                  "-P",    raw,
                                  "-e",    "trace=pread64,read",
                                  "-e",    "inject=pread64,read:error=EIO",
                                  CLI_PATH};
    args.insert(args.end(), command.begin(), command.end());
    const ProgramResult r = RunProgram(args, "/dev/null", "", NoLeakCheck);
    EXPECT_EQ(r.exitCode, 1) << command[0] << ": " << r.err;
    EXPECT_EQ(r.err, "pallarizer-cli: " + raw + ": Stream read error (Input/output error)\n")
        << command[0];
    EXPECT_EQ(r.out, "") << command[0];
  }
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"in.raw"}));
}

// --- export-c -----------------------------------------------------------------------------

TEST(CliExportC, OpensItsInputOnce) {
  TempDir dir;
  const std::string raw = dir.File("logo.raw");
  WriteFile(raw, kClean3x2);
  const Traced t = RunTraced(dir, {"export-c", raw});
  ASSERT_EQ(t.result.exitCode, 0) << t.result.err;
  EXPECT_NE(t.result.out.find("static const uint8_t logo_raw[LOGO_RAW_SIZE] = {"),
            std::string::npos);
  std::vector<std::string> opens;
  for (const std::string& call : t.calls)
    if (CallName(call).starts_with("open") && call.find("\"" + raw + "\"") != std::string::npos)
      opens.push_back(call);
  EXPECT_EQ(opens.size(), 1u) << testing::PrintToString(opens);
  EXPECT_EQ(WritingCalls(t.calls), "");
}

// --- memory -------------------------------------------------------------------------------

// A large picture's memory is advised for huge pages: a fault each 2 MiB instead of each
// 4 KiB, which on some machines costs more than the decoding itself.
TEST(CliMemory, LargePicturesAskForHugePages) {
  TempDir dir;
  const std::string raw = dir.File("in.raw");
  WriteFile(raw, LargeCleanRle());
  // A BMP is written from the whole picture (PGM and PNG go out a row at a time).
  const Traced t = RunTraced(dir, {"decode", raw, dir.File("out.bmp")}, {}, "trace=madvise");
  ASSERT_EQ(t.result.exitCode, 0) << t.result.err;
  std::string advised;
  for (const std::string& call : t.calls)
    if (call.find("MADV_HUGEPAGE") != std::string::npos) advised += call + "\n";
  EXPECT_NE(advised, "") << testing::PrintToString(t.calls);
}

// --- start-up -----------------------------------------------------------------------------

// Qt's libraries cost more than a small conversion: the pictures the program reads and
// writes itself never load them, the others load them through the module beside it.
TEST(CliStartUp, QtIsLoadedOnlyForPicturesThatNeedIt) {
  TempDir dir;
  const std::string raw = dir.File("in.raw");
  WriteFile(raw, kClean3x2);
  const auto opensQt = [&](const std::vector<std::string>& args) {
    const Traced t = RunTraced(dir, args, {}, "trace=openat");
    EXPECT_EQ(t.result.exitCode, 0) << t.result.err;
    for (const std::string& call : t.calls)
      if (call.find("Qt6") != std::string::npos ||
          call.find("pallarizer-cli-qt") != std::string::npos)
        return true;
    return false;
  };
  EXPECT_TRUE(opensQt({"decode", raw, dir.File("out.bmp")}));
  EXPECT_TRUE(opensQt({"encode", dir.File("out.bmp"), dir.File("bmp.raw"), "-q"}));
  for (const std::string format : {"png", "pgm"}) {
    const std::string picture = dir.File("out." + format);
    EXPECT_FALSE(opensQt({"decode", raw, picture})) << format;
    EXPECT_FALSE(opensQt({"encode", picture, dir.File(format + ".raw"), "-q"})) << format;
    EXPECT_EQ(testing_support::ReadFile(dir.File(format + ".raw")),
              testing_support::ReadFile(dir.File("bmp.raw")))
        << format;
  }
}

// A BMP's rows are rounded up to whole 32-bit words, and Qt's writer copies the picture's
// own rounding bytes out: they are 0, never what the memory held before.
TEST(CliDecode, BmpRowsEndInZeros) {
  TempDir dir;
  const std::string raw = dir.File("in.raw");
  WriteFile(raw, kClean3x2);
  const std::string bmp = dir.File("out.bmp");
  const ProgramResult r = testing_support::RunCli({"decode", raw, bmp});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Bytes file = testing_support::ReadFile(bmp);
  ASSERT_GE(file.size(), 30u);
  const auto le32 = [&](std::size_t at) {
    return std::size_t{file[at]} | std::size_t{file[at + 1]} << 8 |
           std::size_t{file[at + 2]} << 16 | std::size_t{file[at + 3]} << 24;
  };
  const std::size_t pixels = le32(10), width = le32(18), height = le32(22);
  ASSERT_EQ(file[28], 8) << "8 bits a pixel";
  const std::size_t row = (width + 3) / 4 * 4;
  ASSERT_EQ(file.size(), pixels + row * height);
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = width; x < row; ++x) EXPECT_EQ(file[pixels + y * row + x], 0) << y;
}

// --- kernels ------------------------------------------------------------------------------

// plain names the same kernels on every processor; an unknown value is one line and exit 1,
// before any command runs.
TEST(CliVectorUnits, PlainIsShownAndAnUnknownValueIsAnError) {
  ProgramResult r =
      RunCliWith(Environment({{"PALLARIZER_VECTOR_UNITS", "plain"}}), {"--version", "--verbose"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\nkernels: pixels=plain runs=plain\n"), std::string::npos) << r.out;

  TempDir dir;
  WriteFile(dir.File("in.raw"), kClean3x2);
  for (const char* units : {"sse9", "AVX2", "avx512 "}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, {"info", dir.File("in.raw")}}) {
      r = RunCliWith(Environment({{"PALLARIZER_VECTOR_UNITS", units}}), args);
      EXPECT_EQ(r.exitCode, 1) << units << " " << args[0];
      EXPECT_EQ(r.out, "") << units;
      EXPECT_EQ(r.err, std::string("pallarizer-cli: PALLARIZER_VECTOR_UNITS is '") + units +
                           "'; it takes plain, avx2, avx512 or widest\n");
    }
  }
}

}  // namespace
