#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/inspect.h"
#include "platform/errors.h"
#include "platform/file_stream.h"
#include "platform/raw_files.h"
#include "tests/support.h"

namespace {

using platform::LoadRaw;
using platform::TBitmap;
using platform::TNotice;
using testing_support::Bytes;
using testing_support::Le32;
using testing_support::Raw;
using testing_support::RecordingHost;
using testing_support::TempDir;
using testing_support::WriteFile;

// A picture as rows of '0'..'3' (grey levels) and 'W' (white, not reached by the file).
using Picture = std::vector<std::string>;

Picture Describe(const TBitmap& b) {
  Picture rows;
  for (int y = 0; y < b.Height() && b.HasPixels(); ++y) {
    std::string row;
    for (int x = 0; x < b.Width(); ++x) {
      const platform::TColor c = b.Pixel(x, y);
      row += c == platform::clWhite  ? 'W'
             : c == pz::GreyLevel(0) ? '0'
             : c == pz::GreyLevel(1) ? '1'
             : c == pz::GreyLevel(2) ? '2'
             : c == pz::GreyLevel(3) ? '3'
                                     : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

class LoaderTest : public ::testing::Test {
 protected:
  std::unique_ptr<TBitmap> Load(const Bytes& bytes) {
    WriteFile(file_, bytes);
    return LoadRaw(file_, host_);
  }
  // Loads and describes; fails the test on refusal.
  Picture Decode(const Bytes& bytes) {
    auto bitmap = Load(bytes);
    if (!bitmap) {
      ADD_FAILURE() << "refused";
      return {};
    }
    return Describe(*bitmap);
  }
  std::string LoadError(const Bytes& bytes) {
    try {
      Load(bytes);
    } catch (const platform::Error& e) {
      return e.what();
    }
    return "no error";
  }
  void ExpectFileReleased() { EXPECT_NO_THROW(platform::TFileReadStream again(file_)); }

  TempDir dir_;
  std::string file_ = dir_.File("picture.RAW");
  RecordingHost host_;
};

struct DecodeCase {
  const char* name;
  Bytes file;
  Picture picture;
};

TEST_F(LoaderTest, DecodesBothLayoutsToGreyLevels) {
  const DecodeCase cases[] = {
      {"packed 2x1", Raw({Le32(2), Le32(1), {0x13}}), {"31"}},
      {"rle 2x1", Raw({Le32(2), Le32(1), Le32(4), {0x07, 0x05}}), {"31"}},
      {"rle 3x2 one run a row",
       Raw({Le32(3), Le32(2), Le32(8), Le32(5), {0x0D, 0x0D}}),
       {"111", "111"}},
      {"rle 3x2 row starting off palette entry 0",
       Raw({Le32(3), Le32(2), Le32(8), Le32(6), {0x08, 0x07, 0x0F}}),
       {"003", "333"}},
      {"packed 3x2 pairing across the row end",
       Raw({Le32(3), Le32(2), {0x00, 0x33, 0x33}}),
       {"003", "333"}},
      {"rle 1x1", Raw({Le32(1), Le32(1), Le32(4), {0x04}}), {"0"}},
      {"packed 1x1 with filler", Raw({Le32(1), Le32(1), {0x10}}), {"0"}},
      {"all four levels", Raw({Le32(4), Le32(1), {0x10, 0x32}}), {"0123"}},
      {"rle run of 64 cut at 63",
       Raw({Le32(64), Le32(1), Le32(4), {0xFC, 0x04}}),
       {std::string(64, '0')}},
      {"bits 2-3 and 6-7 ignored", Raw({Le32(2), Le32(1), {0xDE}}), {"21"}},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(Decode(c.file), c.picture) << c.name;
  EXPECT_TRUE(host_.boxes.empty());
}

TEST_F(LoaderTest, PackedDecodingUsesWhatTheFileHas) {
  const DecodeCase cases[] = {
      {"too few bytes stay white", Raw({Le32(3), Le32(2), {0x21}}), {"12W", "WWW"}},
      {"surplus bytes dropped", Raw({Le32(2), Le32(1), {0x13, 0x22, 0x33}}), {"31"}},
      {"filler 0", Raw({Le32(3), Le32(1), {0x21, 0x03}}), {"123"}},
      {"filler 3", Raw({Le32(3), Le32(1), {0x21, 0x33}}), {"123"}},
      {"odd width: every other row begins mid-byte",
       Raw({Le32(3), Le32(3), {0x10, 0x32, 0x10, 0x32, 0x10}}),
       {"012", "301", "230"}},
      {"width 0: nothing drawn", Raw({Le32(0), Le32(2), {0x12, 0x34}}), {}},
      {"width negative, height 0: nothing drawn", Raw({Le32(-3), Le32(0), {0x12, 0x34}}), {}},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(Decode(c.file), c.picture) << c.name;
  EXPECT_EQ(host_.processMessagesCalls, 0) << "packed decoding processes no messages";
}

// Files far larger than the loader reads at a time, rows not aligned to anything: every
// pixel lands where the byte order puts it.
TEST_F(LoaderTest, LargeFilesPutEveryPixelInItsPlace) {
  std::mt19937 rng(915);
  const std::int32_t width = 257;
  const std::int32_t height = 300;  // 77100 pixels, 38550 bytes
  for (const std::size_t byteCount : {std::size_t{20000}, std::size_t{38550}, std::size_t{40001}}) {
    Bytes file = Raw({Le32(width), Le32(height)});
    for (std::size_t i = 0; i < byteCount; ++i) file.push_back(std::uint8_t(rng()));
    const auto bitmap = Load(file);
    ASSERT_TRUE(bitmap);
    for (std::int32_t y = 0; y < height; ++y)
      for (std::int32_t x = 0; x < width; ++x) {
        const std::size_t p = std::size_t(y) * width + std::size_t(x);
        const std::uint8_t byte = p / 2 < byteCount ? file[8 + p / 2] : 0;
        const platform::TColor expected =
            p / 2 < byteCount ? pz::GreyLevel(p % 2 ? byte >> 4 : byte) : platform::clWhite;
        ASSERT_EQ(bitmap->Pixel(x, y), expected) << byteCount << " bytes, at " << x << ", " << y;
      }
  }

  // Rows of random runs, some of count 0, thousands of run bytes in all.
  const std::int32_t rleWidth = 300;
  const std::int32_t rleHeight = 120;
  Picture expected;
  Bytes table;
  Bytes runs;
  for (std::int32_t y = 0; y < rleHeight; ++y) {
    table = Raw({table, Le32(std::int32_t(runs.size()) + 4 * rleHeight - 4 * y)});
    std::string row;
    while (std::int32_t(row.size()) < rleWidth) {
      const int index = int(rng() % 4);
      const int count = std::min(int(rng() % 8), rleWidth - int(row.size()));
      if (!row.empty() || count > 0) runs.push_back(std::uint8_t(count * 4 + index));
      row += std::string(std::size_t(count), char('0' + index));
    }
    expected.push_back(row);
  }
  host_.processMessagesCalls = 0;
  EXPECT_EQ(Decode(Raw({Le32(rleWidth), Le32(rleHeight), table, runs})), expected);
  EXPECT_EQ(host_.processMessagesCalls, static_cast<long long>(runs.size()));
}

TEST_F(LoaderTest, RleRowsFollowTheOffsetTableWithAllItsQuirks) {
  // Width 3, height 3: the table is 12 bytes, run bytes start at offset 20.
  const auto rle3x3 = [](std::int32_t e1, std::int32_t e2, Bytes runs) {
    return Raw({Le32(3), Le32(3), Le32(12), Le32(e1), Le32(e2), runs});
  };
  // Runs: count << 2 | index.
  const std::uint8_t r1i0 = 1 << 2, r1i1 = 1 << 2 | 1, r1i2 = 1 << 2 | 2, r1i3 = 1 << 2 | 3,
                     r2i0 = 2 << 2;
  const DecodeCase cases[] = {
      {"one run a row", rle3x3(9, 6, {r1i1, r1i2, r1i3}), {"1WW", "2WW", "3WW"}},
      {"surplus pixels dropped, next row at its offset",
       rle3x3(9, 6, {5 << 2 | 1, r1i2, r1i3}),
       {"111", "2WW", "3WW"}},
      {"file ends inside the run bytes", rle3x3(9, 6, {r1i1}), {"1WW", "WWW", "WWW"}},
      {"count-0 run draws nothing; later rows land in its row",
       rle3x3(9, 6, {0x02, r1i2, r1i3}),
       {"23W", "WWW", "WWW"}},
      {"offset behind the read position keeps one row",
       rle3x3(-100, 6, {r1i1, r1i2, r1i3}),
       {"123", "WWW", "WWW"}},
      {"offset at the end of the file keeps one row",
       rle3x3(11, 6, {r1i1, r1i2, r1i3}),
       {"123", "WWW", "WWW"}},
      {"equal starts (an empty row) keep one row to the end",
       rle3x3(9, 5, {r1i1, r1i2, r1i3}),
       {"1WW", "23W", "WWW"}},
      {"several runs per row",
       rle3x3(10, 7, {r1i1, r2i0, r1i2, r1i3, r1i3}),
       {"100", "2WW", "33W"}},
      {"last row takes every remaining byte",
       rle3x3(9, 6, {r1i1, r1i2, r1i3, r1i0, r1i1}),
       {"1WW", "2WW", "301"}},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(Decode(c.file), c.picture) << c.name;
}

TEST_F(LoaderTest, RleRunBytesLetTheHostProcessMessagesAfterEachOne) {
  // Three run bytes, one of them with count 0.
  ASSERT_EQ(Decode(Raw({Le32(2), Le32(1), Le32(4), {0x07, 0x00, 0x05}})), (Picture{"31"}));
  EXPECT_EQ(host_.processMessagesCalls, 3);
}

TEST_F(LoaderTest, RleFileEndingInsideItsTableIsRefusedAndReleased) {
  const Bytes files[] = {
      Raw({Le32(2), Le32(2), Le32(8), {0x01, 0x02}}),  // half of entry 1
      Raw({Le32(2), Le32(3), Le32(12), Le32(6)}),      // entry 2 missing
      // A packed picture whose first pixel bytes read as 4 * height is taken for RLE.
      Raw({Le32(2), Le32(4), {0x10, 0x00, 0x00, 0x00}}),
  };
  for (const Bytes& file : files) {
    host_.boxes.clear();
    EXPECT_EQ(Load(file), nullptr);
    ASSERT_EQ(host_.boxes.size(), 1u);
    EXPECT_EQ(host_.boxes[0].text,
              "This is not a valid RLE compressed RAW file! Then why are you seeing this???");
    EXPECT_EQ(host_.boxes[0].notice, TNotice::kError);
    ExpectFileReleased();
  }
}

TEST_F(LoaderTest, PackedPictureTakenForRleIsDrawnFromTheAssumedRuns) {
  // Width 2, height 4, pixels 0,1,0,0,0,0,0,0 then more: the first word is 16 = 4 * 4.
  // The "table" spans offsets 8..23; "row 0" begins at 24.
  const Bytes file = Raw({Le32(2), Le32(4), {0x10, 0, 0, 0}, Le32(0), Le32(0), Le32(0), {0x0B}});
  EXPECT_EQ(Decode(file), (Picture{"33", "WW", "WW", "WW"}));
}

TEST_F(LoaderTest, HeaderValuesThatMakeNoPicture) {
  const DecodeCase cases[] = {
      {"height 0, other first word", Raw({Le32(5), Le32(0), Le32(7)}), {}},
      {"8-byte file of height 0", Raw({Le32(5), Le32(0)}), {}},
      {"rle of width 0: header and table only", Raw({Le32(0), Le32(2), Le32(8), Le32(4)}), {}},
  };
  for (const DecodeCase& c : cases) {
    auto bitmap = Load(c.file);
    ASSERT_NE(bitmap, nullptr) << c.name;
    EXPECT_FALSE(bitmap->HasPixels()) << c.name;
  }
  auto bitmap = Load(Raw({Le32(0), Le32(2), Le32(8), Le32(4)}));
  EXPECT_EQ(bitmap->Width(), 0);
  EXPECT_EQ(bitmap->Height(), 2);
  bitmap = Load(Raw({Le32(5), Le32(0)}));
  EXPECT_EQ(bitmap->Width(), 5);
  EXPECT_EQ(bitmap->Height(), 0);
}

// How a load in a child process ended: refused with one box, a bitmap, or an error; and
// whether its peak of resident memory stayed within a bound.
enum class Outcome { kRefused, kBitmap, kError, kOverMemory, kCrashed };

long PeakResidentKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Loads file in a child process, so that whatever the load takes is given back with it.
Outcome LoadInChild(const std::string& file, long boundKiB) {
  const pid_t pid = ::fork();
  if (pid < 0) return Outcome::kCrashed;
  if (pid == 0) {
    const long before = PeakResidentKiB();
    Outcome outcome = Outcome::kCrashed;
    try {
      RecordingHost host;
      const auto bitmap = LoadRaw(file, host);
      outcome = bitmap ? Outcome::kBitmap
                : host.boxes.size() == 1 && host.boxes[0].text == pz::kRefusalText
                    ? Outcome::kRefused
                    : Outcome::kCrashed;
    } catch (...) {
      outcome = Outcome::kError;
    }
    if (PeakResidentKiB() - before > boundKiB) outcome = Outcome::kOverMemory;
    ::_exit(int(outcome));
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? Outcome(WEXITSTATUS(status)) : Outcome::kCrashed;
}

TEST_F(LoaderTest, AHugeHeightWithoutATableAllocatesNoTable) {
  // Width 0 makes no raster, so only the row offset table could take memory: 2^29 - 3
  // entries, 2 GiB. The file holds entry 0 alone and is refused for the missing rest,
  // which needs no more than the entries that are there.
  constexpr std::int32_t kHeight = (1 << 29) - 3;
  WriteFile(file_, Raw({Le32(0), Le32(kHeight), Le32(4 * kHeight)}));
  EXPECT_EQ(LoadInChild(file_, 64 * 1024), Outcome::kRefused);
}

TEST_F(LoaderTest, ShortFilesHaveADefinedOutcome) {
  for (std::size_t size = 0; size < 8; ++size)
    EXPECT_EQ(LoadError(Bytes(size, 1)), "The file is too short to be a Visual RAW file.") << size;
  // 8 to 11 bytes: no word for the layout test, so packed from offset 8, even where the
  // bytes there would start an RLE table.
  EXPECT_EQ(Decode(Raw({Le32(2), Le32(1), {0x13}})), (Picture{"31"}));
  EXPECT_EQ(Decode(Raw({Le32(2), Le32(1), {0x04, 0x00, 0x00}})), (Picture{"00"}));
  EXPECT_EQ(Decode(Raw({Le32(3), Le32(1), {0x21, 0x03, 0x00}})), (Picture{"123"}));
  EXPECT_TRUE(host_.boxes.empty());
}

TEST_F(LoaderTest, MalformedFilesEndWithTheirErrorsAndReleaseTheFile) {
  struct ErrorCase {
    const char* name;
    Bytes file;
    const char* error;
  };
  const ErrorCase cases[] = {
      {"rle of height 0", Raw({Le32(5), Le32(0), Le32(0), {0x05}}), "Range check error"},
      {"negative height, width 0", Raw({Le32(0), Le32(-1), Le32(0)}), "Range check error"},
      {"height 2^29 - 2, width 0", Raw({Le32(0), Le32((1 << 29) - 2)}), "Range check error"},
      {"negative height", Raw({Le32(2), Le32(-1), {0x13}}), "Out of system resources"},
      {"negative width", Raw({Le32(-2), Le32(1), {0x13}}), "Out of system resources"},
      {"raster over the cap", Raw({Le32(1 << 14), Le32(1 << 14), {0x13}}),
       "Out of system resources"},
      {"huge dimensions", Raw({Le32(0x7FFFFFFF), Le32(0x7FFFFFFF)}), "Out of system resources"},
      {"row start outside 32 bits",
       Raw({Le32(1), Le32(2), Le32(8), Le32(0x7FFFFFFF), {0x04, 0x04}}), "Integer overflow"},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(LoadError(c.file), c.error) << c.name;
    ExpectFileReleased();
  }
  EXPECT_TRUE(host_.boxes.empty());
}

TEST_F(LoaderTest, TheFileIsHeldDuringTheLoadAndReleasedAfter) {
  WriteFile(file_, Raw({Le32(2), Le32(1), Le32(4), {0x07, 0x05}}));
  std::vector<std::string> nestedErrors;
  host_.onProcessMessages = [&] {
    // A command run from inside the load, opening the same file.
    try {
      RecordingHost nestedHost;
      LoadRaw(file_, nestedHost);
    } catch (const platform::Error& e) {
      EXPECT_EQ(e.Code(), pz::TCode::kOpenError);
      nestedErrors.push_back(e.what());
    }
  };
  ASSERT_NE(LoadRaw(file_, host_), nullptr);
  EXPECT_EQ(nestedErrors, std::vector<std::string>(2, "Cannot open file " + file_));
  host_.onProcessMessages = nullptr;
  ExpectFileReleased();
  // A host that aborts the command in the middle: the file is released all the same.
  host_.onProcessMessages = [] { throw platform::Abort(); };
  EXPECT_EQ(testing_support::ErrorCodeOf([&] { LoadRaw(file_, host_); }), pz::TCode::kCancelled);
  ExpectFileReleased();
}

TEST_F(LoaderTest, InspectionTellsTheLayoutAndTheRunBytesAfterTheTable) {
  struct InspectCase {
    const char* name;
    Bytes file;
    pz::TRawLayout layout;
    std::int64_t runBytes;
    bool tableComplete;
  };
  const InspectCase cases[] = {
      {"packed", Raw({Le32(3), Le32(2), {0x21, 0x03, 0x10, 0x00}}), pz::rlPacked, 0, true},
      {"rle 3x2", Raw({Le32(3), Le32(2), Le32(8), Le32(5), {0x0D, 0x0D}}), pz::rlRLE, 2, true},
      {"rle ending inside its table", Raw({Le32(3), Le32(3), Le32(12), {0x0D}}), pz::rlRLE, 0,
       false},
      // A negative height spells its own "table size" but has no table: every byte after
      // the header is a run byte, never more than the file holds.
      {"negative height taken for rle", Raw({Le32(2), Le32(-4), Le32(-16), {1, 2, 3}}), pz::rlRLE,
       7, true},
  };
  for (const InspectCase& c : cases) {
    pz::TRawInfo info;
    ASSERT_TRUE(pz::InspectRaw({c.file.data(), c.file.size()}, info).Ok()) << c.name;
    EXPECT_EQ(info.fileSize, std::int64_t(c.file.size())) << c.name;
    EXPECT_EQ(info.layout, c.layout) << c.name;
    EXPECT_EQ(info.runBytes, c.runBytes) << c.name;
    EXPECT_EQ(info.tableComplete, c.tableComplete) << c.name;
  }
}

TEST_F(LoaderTest, MissingFileCannotBeOpened) {
  const std::string missing = dir_.File("missing.RAW");
  try {
    LoadRaw(missing, host_);
    FAIL() << "no error";
  } catch (const platform::Error& e) {
    EXPECT_EQ(e.Code(), pz::TCode::kOpenError);
    EXPECT_EQ(std::string(e.what()), "Cannot open file " + missing);
  }
}

// Random files, headers kept small: whatever the bytes, the loader refuses, raises one of
// its errors, or draws no more pixels than the bytes hold, and the file is released.
TEST_F(LoaderTest, RandomFilesDrawWhatTheirBytesHold) {
  const std::set<std::string> errors{"Range check error", "Out of system resources",
                                     "Integer overflow"};
  std::mt19937 rng(20261215);
  for (int round = 0; round < 400; ++round) {
    const int width = int(rng() % 12) - 1;
    const int height = int(rng() % 12) - 1;
    Bytes file = Raw({Le32(width), Le32(height)});
    const bool rle = rng() % 2 && height > 0;
    if (rle) {
      // A table, sometimes edited; entry 0 stays 4 * height so the layout test picks RLE.
      for (int k = 0; k < height; ++k)
        file = Raw({file, Le32(k == 0 || rng() % 4 ? 4 * height - 4 * k + k * int(rng() % 4)
                                                   : int(rng() % 64) - 32)});
    }
    const std::size_t extra = rng() % 40;
    for (std::size_t i = 0; i < extra; ++i) file.push_back(std::uint8_t(rng()));
    // Packed: two pixels a byte after the header. RLE: each run byte's count.
    long long held = 0;
    if (rle) {
      for (std::size_t i = 8 + 4 * std::size_t(height); i < file.size(); ++i) held += file[i] >> 2;
    } else {
      held = 2 * (static_cast<long long>(file.size()) - 8);
    }
    const long long raster = width > 0 && height > 0 ? width * height : 0;

    try {
      const auto bitmap = Load(file);
      if (bitmap) {
        long long drawn = 0;
        for (const std::string& row : Describe(*bitmap))
          drawn +=
              std::count_if(row.begin(), row.end(), [](char c) { return c >= '0' && c <= '3'; });
        // The packed layout fills the raster in order; RLE runs past a row's end are dropped.
        if (rle)
          EXPECT_LE(drawn, std::min(held, raster)) << "round " << round;
        else
          EXPECT_EQ(drawn, std::min(held, raster)) << "round " << round;
      }
    } catch (const platform::Error& e) {
      EXPECT_TRUE(errors.count(e.what())) << "round " << round << ": " << e.what();
    }
    ExpectFileReleased();
  }
}

}  // namespace
