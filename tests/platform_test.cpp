/*
 * Checks the platform layer: rasters and their size cap, errors made from library statuses, files
 * held open for reading, and the counts of usable CPUs and open descriptors. Tests that need files
 * make them in a TempDir of their own. Where a failure's details matter, the call stands in a try
 * block followed by ADD_FAILURE, so a call that raises nothing fails the test and a caught Error
 * can be compared by code, text and reason. The affinity test changes the state of the thread it
 * runs on, so it must put the old CPU set back before it ends.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/file_identity.h"
#include "platform/file_stream.h"
#include "platform/host.h"
#include "platform/resources.h"
#include "tests/support.h"

namespace {

using namespace platform;
using testing_support::Bytes;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(Bitmap, NewIsEmptyAndReadsOutsideAsInvalid) {
  TBitmap b;
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 0);
  EXPECT_FALSE(b.HasPixels());
  // With both sizes 0, even (0, 0) lies outside, so a read gives clInvalid rather than a colour.
  EXPECT_EQ(b.Pixel(0, 0), clInvalid);
  b.SetPixel(0, 0, 0x123456);  // ignored, no error
  EXPECT_FALSE(b.HasPixels());
}

TEST(Bitmap, BothDimensionsMakeAWhiteRasterWithBoundedAccess) {
  TBitmap b;
  // One dimension alone gives a 3 x 0 bitmap without a raster; the raster comes only once the
  // second one is set as well.
  b.SetWidth(3);
  EXPECT_FALSE(b.HasPixels());
  b.SetHeight(2);
  ASSERT_TRUE(b.HasPixels());
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(b.Pixel(x, y), clWhite);
  b.SetPixel(2, 1, 0x535353);
  EXPECT_EQ(b.Pixel(2, 1), 0x535353);
  // One point just past each edge. In a row-by-row layout (3, 0) would be index 3, which is pixel
  // (0, 1), so a bound on the index alone would let this write through; the comparison of the
  // whole raster below would show it.
  for (auto [x, y] : {std::pair{-1, 0}, {3, 0}, {0, 2}, {0, -1}}) {
    b.SetPixel(x, y, 0);
    EXPECT_EQ(b.Pixel(x, y), clInvalid) << x << "," << y;
  }
  // Rows lie one after another from the top: (2, 1) is index 1 * 3 + 2 = 5, the last of the six.
  EXPECT_EQ(b.Pixels(),
            (std::vector<TColor>{clWhite, clWhite, clWhite, clWhite, clWhite, 0x535353}));
}

// One side of 0 is enough to make no raster, even if the other is negative or the largest int. The
// sizes are still kept as given.
TEST(Bitmap, SizesThatMakeNoRasterRaiseNothing) {
  for (auto [w, h] :
       {std::pair{0, 5}, {5, 0}, {-5, 0}, {0, -5}, {0, std::numeric_limits<int>::max()}}) {
    TBitmap b;
    EXPECT_NO_THROW(b.SetSize(w, h));
    EXPECT_EQ(b.Width(), w);
    EXPECT_EQ(b.Height(), h);
    EXPECT_FALSE(b.HasPixels());
  }
}

TEST(Bitmap, NegativeOrOversizedRasterFailsAndKeepsTheOldOne) {
  const std::int32_t cap = std::int32_t{1} << 13;  // cap = 2^26 = cap * cap
  // Two negative sides have a positive product, 9 for -3 x -3, so the sign of each side counts.
  // 8192 x 8193 is over the cap by a single row of 8192 pixels. The last product would wrap to 1
  // in 32 bits, so it has to be computed in a wider type.
  for (auto [w, h] : {std::pair{-1, 4},
                      {4, -1},
                      {-3, -3},
                      {cap, cap + 1},
                      {std::numeric_limits<int>::max(), std::numeric_limits<int>::max()}}) {
    TBitmap b;
    b.SetSize(2, 2);
    // A black pixel marks the old raster: a new one, filled with white, would not have it.
    b.SetPixel(0, 0, 0);
    try {
      b.SetSize(w, h);
      ADD_FAILURE() << w << " x " << h << " did not fail";
    } catch (const Error& e) {
      EXPECT_EQ(e.Code(), pz::TCode::kOutOfResources);
      EXPECT_STREQ(e.what(), "Out of system resources");
    }
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Pixel(0, 0), 0);
  }
  EXPECT_EQ(kMaxBitmapPixels, std::int64_t{cap} * cap);
}

// Both ways of sizing share the rules; only the white fill differs. Large rasters live in
// memory of their own (huge pages where offered) and behave like small ones.
TEST(Bitmap, SizingWithoutFillFollowsTheSameRules) {
  // The first two sizes make no raster, the next two are negative and 8193 x 8192 is one row over
  // the cap. An error text stays empty when nothing is raised, so comparing the texts also
  // compares whether each call failed.
  for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-1, 4}, {4, -1}, {8193, 8192}}) {
    TBitmap filled;
    TBitmap unfilled;
    std::string filledError;
    std::string unfilledError;
    try {
      filled.SetSize(w, h);
    } catch (const Error& e) {
      filledError = e.what();
    }
    try {
      unfilled.SetSizeUninitialized(w, h);
    } catch (const Error& e) {
      unfilledError = e.what();
    }
    EXPECT_EQ(unfilledError, filledError) << w << " x " << h;
    EXPECT_EQ(unfilled.Width(), filled.Width());
    EXPECT_EQ(unfilled.Height(), filled.Height());
    EXPECT_EQ(unfilled.HasPixels(), filled.HasPixels());
  }

  TBitmap large;
  large.SetSize(3000, 1001);  // 12 MB: past the size that asks for huge pages
  ASSERT_TRUE(large.HasPixels());
  EXPECT_TRUE(std::all_of(large.Pixels().begin(), large.Pixels().end(),
                          [](TColor c) { return c == clWhite; }));
  // Written through the row pointer and read back by coordinates, at the very last pixel, so both
  // ways must find the same place in a large raster.
  large.ScanLine(1000)[2999] = 0x123456;
  EXPECT_EQ(large.Pixel(2999, 1000), 0x123456);
  TBitmap copy = large;
  EXPECT_EQ(copy, large);
  // Changing the copy must leave the original as it was; if they shared pixels, the two would
  // still be equal.
  copy.SetPixel(0, 0, 0);
  EXPECT_NE(copy, large);

  TBitmap unfilled;
  unfilled.SetSizeUninitialized(3000, 1001);
  // The pixels have no defined value after this kind of sizing, so each row is written in full
  // before anything is compared.
  for (std::int32_t y = 0; y < unfilled.Height(); ++y)
    std::fill(unfilled.ScanLine(y), unfilled.ScanLine(y) + unfilled.Width(), clWhite);
  unfilled.SetPixel(2999, 1000, 0x123456);
  // The large raster is white but for (2999, 1000), since the write to (0, 0) went to its copy.
  // Equality therefore also shows that the way a raster was sized leaves no mark.
  EXPECT_EQ(unfilled, large);
}

// The other texts are checked where a user meets them; this one needs a saver that runs
// out of memory.
TEST(Errors, TheMemoryStreamErrorCarriesItsText) {
  EXPECT_STREQ(Error(pz::TCode::kMemoryStream).what(),
               "Out of memory while expanding memory stream");
}

// What the library returns is raised with its code, its text (the list's, or with the
// failure's detail) and its reason; the programs branch on the code and show the text.
TEST(Errors, AFailureOfTheLibraryKeepsItsCodeTextAndReason) {
  struct Case {
    pz::TStatus status;
    std::string text;
    std::string reason;
  };
  std::vector<Case> cases;
  // PZ_OK is left out because it raises nothing, as checked after the loop. The others are made
  // without detail, so the text must be the list's own and the reason empty.
  for (const pz::TStatusEntry& entry : pz::kStatuses)
    if (entry.number != PZ_OK) cases.push_back({pz::Fail(pz::TCode(entry.number)), entry.text, ""});
  cases.push_back({pz::Fail(pz::TCode::kTooManyColors, pz::TooManyColorsText(5)),
                   pz::TooManyColorsText(5), ""});
  // The one case with a reason: it is kept apart from the text, which stays the general one.
  cases.push_back({pz::OverThePixelCap(), "Out of system resources", pz::kPixelCapReason});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ThrowIfFailed(c.status);
      ADD_FAILURE() << "nothing raised";
    } catch (const Error& e) {
      EXPECT_EQ(e.Code(), c.status.code);
      EXPECT_EQ(e.what(), c.text);
      // A status of the library names no file, so the error's file stays empty.
      EXPECT_EQ(e.File(), "");
      EXPECT_EQ(e.Reason(), c.reason);
    }
  }
  EXPECT_NO_THROW(ThrowIfFailed(pz::Ok()));
  // The platform's own cap says the same as the library's.
  EXPECT_STREQ(OverThePixelCap().what(), "Out of system resources");
  EXPECT_EQ(OverThePixelCap().Reason(), pz::kPixelCapReason);
}

// The last character decides: 'w' and '/' (0x2F) come after '.' (0x2E) and get a full stop, while
// ')' (0x29), '-' (0x2D) and '.' itself do not. An empty message has no last character and stays
// empty.
TEST(Host, ErrorDisplayAppendsAFullStopOnlyAfterCharactersSortingAfterIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"Integer overflow", "Integer overflow."},
      {"Unsupported clipboard format", "Unsupported clipboard format."},
      {"List index out of bounds (1)", "List index out of bounds (1)"},
      {"Cannot open file /tmp/a.RAW", "Cannot open file /tmp/a.RAW."},
      {"Cannot open file /tmp/a.", "Cannot open file /tmp/a."},
      {"ends in a slash/", "ends in a slash/."},  // '/' sorts after '.'
      {"ends in a dash-", "ends in a dash-"},     // '-' sorts before '.'
      {"", ""},
  };
  for (auto [message, shown] : cases) EXPECT_EQ(ErrorDisplayText(message), shown) << message;
}

TEST(FileReadStream, ReadsStopAtTheEndLeavingTheRestUntouched) {
  TempDir dir;
  const std::string name = dir.File("five");
  WriteFile(name, {1, 2, 3, 4, 5});
  TFileReadStream f(name);
  EXPECT_EQ(f.Size(), 5);
  std::uint8_t buf[4] = {9, 9, 9, 9};
  EXPECT_EQ(f.Read(buf, 4), 4u);
  EXPECT_EQ(f.Position(), 4);
  // Reset, so that bytes left from the first read cannot pass for bytes of the second, which may
  // write only the one byte that remains.
  buf[0] = buf[1] = buf[2] = buf[3] = 9;
  EXPECT_EQ(f.Read(buf, 4), 1u);
  EXPECT_EQ((Bytes{buf, buf + 4}), (Bytes{5, 9, 9, 9}));
  EXPECT_EQ(f.Position(), 5);
  EXPECT_EQ(f.Read(buf, 4), 0u);
  // Seek counts from the start of the file: offset 1 holds the value 2, and reading it moves the
  // position to 2.
  f.Seek(1);
  std::uint8_t b = 0;
  ASSERT_TRUE(f.ReadByte(b));
  EXPECT_EQ(b, 2);
  EXPECT_EQ(f.Position(), 2);
}

TEST(FileReadStream, ReadsAcrossItsBufferMatchTheFile) {
  TempDir dir;
  const std::string name = dir.File("big");
  Bytes data(200'003);
  // The second term keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte 256 is
  // 1792 + 1, which is 1 modulo 256. A block read twice or skipped would thus show.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * 7 + i / 251);
  WriteFile(name, data);
  TFileReadStream f(name);
  Bytes got;
  std::uint8_t b = 0;
  while (f.ReadByte(b)) got.push_back(b);
  EXPECT_EQ(got, data);
  // These four bytes lie on both sides of offset 65536, so the read crosses that boundary right
  // after a seek.
  f.Seek(65'535);
  std::uint8_t four[4];
  ASSERT_EQ(f.Read(four, 4), 4u);
  EXPECT_EQ((Bytes{four, four + 4}), (Bytes{data.begin() + 65'535, data.begin() + 65'539}));
}

TEST(FileReadStream, IsHeldExclusivelyWhileOpen) {
  TempDir dir;
  const std::string name = dir.File("held.RAW");
  WriteFile(name, {0});
  {
    TFileReadStream first(name);
    try {
      // Refused even within the same process, so the hold has to belong to the open stream and not
      // to the process as a whole.
      TFileReadStream second(name);
      ADD_FAILURE() << "second open succeeded";
    } catch (const Error& e) {
      EXPECT_EQ(e.Code(), pz::TCode::kOpenError);
      EXPECT_EQ(std::string(e.what()), "Cannot open file " + name);
    }
  }
  // The first stream was destroyed at the end of the block above, which must release the hold.
  EXPECT_NO_THROW(TFileReadStream again(name));
}

TEST(FileReadStream, RefusesAtOnceWhatIsNoRegularFileWithTheReason) {
  TempDir dir;
  const std::string fifo = dir.File("fifo.RAW"), loop = dir.File("loop.RAW");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // opening it must not wait for a writer
  // The link names itself, so resolving it never reaches a file. Relative targets are looked up
  // from the link's own directory.
  std::filesystem::create_symlink("loop.RAW", loop);
  std::filesystem::create_symlink("missing.RAW", dir.Path() / "dangling.RAW");
  const struct {
    std::string name;
    std::string reason;
  } cases[] = {
      {dir.File("missing.RAW"), "No such file or directory"},
      {dir.File("dangling.RAW"), "No such file or directory"},
      {dir.Path().string(), "Is a directory"},
      {fifo, "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {loop, "Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    try {
      TFileReadStream f(c.name);
      ADD_FAILURE() << c.name;
    } catch (const Error& e) {
      EXPECT_EQ(e.Code(), pz::TCode::kOpenError);
      // The text names the file but not why it failed; the cause is found only in the reason.
      EXPECT_EQ(std::string(e.what()), "Cannot open file " + c.name);
      EXPECT_EQ(e.File(), c.name);
      EXPECT_EQ(e.Reason(), c.reason) << c.name;
    }
  }
}

// The copy has the same content and still counts as another file, while a hard link, a symbolic
// link and a detour through "/./" lead to the same one. Two missing names are never the same file,
// even when equal, as there is no file to compare.
TEST(FileReadStream, SameFileThroughAnyLinkButNotACopy) {
  TempDir dir;
  const std::string a = dir.File("a.png");
  WriteFile(a, {1});
  WriteFile(dir.File("copy.png"), {1});
  std::filesystem::create_symlink("a.png", dir.Path() / "soft.raw");
  std::filesystem::create_hard_link(a, dir.Path() / "hard.raw");
  EXPECT_TRUE(platform::IsSameFile(a, a));
  EXPECT_TRUE(platform::IsSameFile(a, dir.File("soft.raw")));
  EXPECT_TRUE(platform::IsSameFile(dir.File("hard.raw"), a));
  EXPECT_TRUE(platform::IsSameFile(a, dir.Path().string() + "/./a.png"));
  EXPECT_FALSE(platform::IsSameFile(a, dir.File("copy.png")));
  EXPECT_FALSE(platform::IsSameFile(a, dir.File("missing.raw")));
  EXPECT_FALSE(platform::IsSameFile(dir.File("missing.raw"), dir.File("missing.raw")));
}

// --- The CPUs and open files the process may use ---------------------------------------

TEST(Resources, AQuotaIsRoundedUpAndAnythingElseIsNone) {
  // Quota divided by period, rounded up: 150000 / 100000 is 1.5 and gives 2, 1 / 1000000 gives 1.
  // The form is strict: a second space, a fraction, a missing period, a zero or a number of 2^64
  // gives no quota, while the final newline may be absent.
  const std::pair<const char*, std::optional<std::size_t>> cases[] = {
      {"max 100000\n", std::nullopt},
      {"150000 100000\n", 2},
      {"50000 100000\n", 1},
      {"200000 100000", 2},
      {"1 1000000", 1},
      {"18446744073709551615 1", std::size_t{18446744073709551615u}},
      {"-1 100000", std::nullopt},  // cgroup v1's "none"
      {"0 100000", std::nullopt},
      {"150000 0", std::nullopt},
      {"150000", std::nullopt},
      {"150000  100000", std::nullopt},
      {"1.5 1", std::nullopt},
      {"18446744073709551616 1", std::nullopt},
      {"", std::nullopt},
      {"garbage", std::nullopt},
  };
  for (const auto& [text, cpus] : cases) EXPECT_EQ(CpusOfQuota(text), cpus) << text;
}

TEST(Resources, TheSmallestQuotaOfTheCgroupAndThoseAboveItHolds) {
  struct Case {
    const char* name;
    const char* cgroups;                                     // as /proc/self/cgroup says
    std::vector<std::pair<std::string, std::string>> files;  // under the cgroup mounts
    std::optional<std::size_t> cpus;
  };
  // In "v2" the inner group gives 3 and the outer none; in "v2 above" only the outer one limits,
  // 1.5 rounded up to 2. The v1 form splits quota and period into two files: 250000 / 100000 gives
  // 3. In "container" the group's path is not under the mount, so the file at the top holds. In
  // the last case "0::a" lacks the leading slash, so the file at the top must not be used.
  const Case cases[] = {
      {"v2", "0::/a/b\n", {{"a/b/cpu.max", "300000 100000\n"}, {"a/cpu.max", "max 100000\n"}}, 3},
      {"v2 above",
       "0::/a/b\n",
       {{"a/b/cpu.max", "max 100000\n"}, {"a/cpu.max", "150000 100000\n"}},
       2},
      {"v2 beside v1", "0::/a\n", {{"unified/a/cpu.max", "50000 100000\n"}}, 1},
      {"v1",
       "4:cpu,cpuacct:/a\n0::/a\n",
       {{"cpu,cpuacct/a/cpu.cfs_quota_us", "250000\n"},
        {"cpu,cpuacct/a/cpu.cfs_period_us", "100000\n"}},
       3},
      {"v1 without quota",
       "1:cpu:/\n",
       {{"cpu/cpu.cfs_quota_us", "-1\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
       std::nullopt},
      {"container", "0::/docker/c0ffee\n", {{"cpu.max", "200000 100000\n"}}, 2},
      {"other controller",
       "3:cpuset:/a\n",
       {{"cpuset/a/cpu.cfs_quota_us", "100000\n"}, {"cpuset/a/cpu.cfs_period_us", "100000\n"}},
       std::nullopt},
      {"no quota", "0::/a\n", {}, std::nullopt},
      {"not a cgroup line", "garbage\n::\n0::a\n", {{"cpu.max", "100000 100000\n"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    // A fresh directory for each case plays the cgroup mount, so files of one case cannot limit
    // the next.
    TempDir dir;
    for (const auto& [name, text] : c.files) {
      std::filesystem::create_directories((dir.Path() / name).parent_path());
      WriteFile(dir.File(name), Bytes(text.begin(), text.end()));
    }
    EXPECT_EQ(CgroupCpus(c.cgroups, dir.Path().string()), c.cpus) << c.name;
  }
}

using CpuSet = std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)>;
constexpr int kCpus = 1 << 16;  // more than any kernel has: the calls take any larger set
// Size in bytes, 8192 for 65536 CPUs. The _S macros and the affinity calls must be given this
// size, since the set is larger than a plain cpu_set_t.
const std::size_t kCpuSetSize = CPU_ALLOC_SIZE(kCpus);

// CPU_ALLOC does not clear its memory, so the set is emptied before use; its owner frees it with
// the matching CPU_FREE.
CpuSet NoCpus() {
  CpuSet set(CPU_ALLOC(kCpus), [](cpu_set_t* s) { CPU_FREE(s); });
  if (!set) throw std::bad_alloc();
  CPU_ZERO_S(kCpuSetSize, set.get());
  return set;
}

// The CPUs of the affinity count, not those of the machine; a quota, where there is one,
// holds for any of them.
TEST(Resources, UsableCpusFollowTheAffinity) {
  const CpuSet allowed = NoCpus();
  ASSERT_EQ(::sched_getaffinity(0, kCpuSetSize, allowed.get()), 0);
  const auto allowedCount = static_cast<std::size_t>(CPU_COUNT_S(kCpuSetSize, allowed.get()));
  const std::size_t all = UsableCpus();
  EXPECT_GE(all, 1u);
  EXPECT_LE(all, allowedCount);
  // One CPU, two, and the whole allowed set; two is skipped where only one is allowed.
  for (const std::size_t count : {std::size_t{1}, std::size_t{2}, allowedCount}) {
    if (count > allowedCount) continue;
    const CpuSet some = NoCpus();
    // Picks the first count CPUs out of the allowed ones, as their numbers need not start at 0 or
    // be contiguous.
    for (std::size_t cpu = 0, taken = 0; cpu < kCpus && taken < count; ++cpu)
      if (CPU_ISSET_S(cpu, kCpuSetSize, allowed.get())) {
        CPU_SET_S(cpu, kCpuSetSize, some.get());
        ++taken;
      }
    ASSERT_EQ(::sched_setaffinity(0, kCpuSetSize, some.get()), 0);
    // Counted while the affinity is narrowed; the old set is put back before the result is
    // checked.
    const std::size_t usable = UsableCpus();
    ::sched_setaffinity(0, kCpuSetSize, allowed.get());
    // A quota can make the full count smaller than the affinity: with 8 CPUs allowed and a quota
    // of 2, the counts 1, 2 and 8 give 1, 2 and 2.
    EXPECT_EQ(usable, std::min(count, all)) << count;
  }
}

TEST(Resources, OpenDescriptorsAreCounted) {
  TempDir dir;
  WriteFile(dir.File("f"), {1});
  // Only differences are compared, because the process already has descriptors open. Opening one
  // file three times must count as three.
  const std::size_t before = OpenDescriptors();
  std::vector<int> fds;
  for (int i = 0; i < 3; ++i) fds.push_back(::open(dir.File("f").c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(OpenDescriptors(), before + 3);
  for (const int fd : fds) ::close(fd);
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
