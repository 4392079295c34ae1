/*
 * Reads a Visual RAW file's header, predicts how the loader will treat the data, and records the
 * findings as notes. JudgeRaw first settles whether the size is plausible, then hands the file to
 * the packed or the run-length check. Both fill the same judgement, which starts from what
 * InspectRaw found. Finally the file is really loaded, saved again in the same layout and compared
 * byte by byte, which shows whether Save RAW would have produced it.
 */
#include "codec/inspect.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>

#include "codec/census.h"
#include "codec/loader.h"
#include "codec/saver.h"
#include "platform/file_stream.h"

namespace codec {

using platform::TFileReadStream;

namespace {

std::string Count(std::int64_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void JudgePacked(TRawJudgement& j) {
  const TRawInfo& info = j.info;
  const std::int64_t pixels = std::int64_t{info.width} * info.height;
  // Two pixels share a byte and an odd last one takes a byte of its own: 9 pixels need 5 bytes.
  // With only 3 there, 9 - 2 * 3 = 3 pixels are missing; with all 5 the difference is -1, which
  // max turns into 0.
  j.neededSize = kHeaderSize + (pixels + 1) / 2;
  j.missingPixels = std::max<std::int64_t>(0, pixels - 2 * (info.fileSize - kHeaderSize));
  j.surplusBytes = std::max<std::int64_t>(0, info.fileSize - j.neededSize);
  if (j.missingPixels > 0)
    j.notes.push_back("ends " + Count(j.missingPixels, "pixel", "pixels") +
                      " short: they stay white");
  if (j.surplusBytes > 0)
    j.notes.push_back(Count(j.surplusBytes, "byte", "bytes") +
                      " left over after the picture: the loader ignores them");
}

// Follows the rows as the loader moves through them: it enters the next row only when
// its read position meets that row's start exactly while the current row has drawn
// something.
void JudgeRle(const std::string& fileName, TRawJudgement& j) {
  const TRawInfo& info = j.info;
  if (!info.tableComplete) {
    j.notes.push_back("ends inside its row offset table: the loader refuses it");
    return;
  }
  TFileReadStream file(fileName);
  file.Seek(kHeaderSize);
  std::vector<std::int32_t> entries(static_cast<std::size_t>(info.height));
  // Reading the table leaves the position just behind it, and the walk below starts there whatever
  // entry 0 says.
  for (std::int32_t& entry : entries) entry = ReadInt32(file);
  // Where row k's run bytes begin, in 64 bits: the loader's 32-bit sum may overflow.
  const auto start = [&](std::int64_t k) {
    // An entry counts from its own place in the table. With two rows, entry 0 holding 8 puts row 0
    // right behind the table at kHeaderSize + 8; entry 1 holding 7 puts row 1 at kHeaderSize + 4 +
    // 7, three run bytes later.
    return kHeaderSize + 4 * k + entries[static_cast<std::size_t>(k)];
  };
  for (std::int64_t k = 1; k < info.height; ++k) {
    if (start(k) < start(k - 1)) {
      if (j.rowsPointingBack++ == 0)
        j.notes.push_back("row " + std::to_string(k) +
                          "'s offset points before the start of the row above it");
    }
  }

  std::int64_t row = 0;
  std::int64_t drawn = 0;
  std::string firstShort;
  std::string firstLong;
  const auto finishRow = [&] {
    const std::string example = "row " + std::to_string(row) + ": " + std::to_string(drawn) +
                                " of " + std::to_string(info.width);
    // The counter goes up only for a row that is off, and its old value of 0 marks the first such
    // row, whose figures become the example in the note.
    if (drawn < info.width && j.shortRows++ == 0) firstShort = example;
    if (drawn > info.width && j.longRows++ == 0) firstLong = example;
  };
  const std::int64_t lastRow = info.height - 1;
  std::uint8_t byte = 0;
  while (file.Position() < info.fileSize) {
    // The position only moves forward, one byte at a time. Once the next row's start is behind it,
    // this test stays false and the remaining bytes all count towards the current row.
    if (drawn > 0 && row < lastRow && file.Position() == start(row + 1)) {
      finishRow();
      ++row;
      drawn = 0;
    }
    if (!file.ReadByte(byte)) break;
    // The upper six bits are the run length, 0 to 63: a byte of 41 adds 10 pixels. A byte below 4
    // adds none, so drawn can still be 0 when the next row's start comes up.
    drawn += byte >> 2;
  }
  // The loop closes a row only on entering the next, so the last row reached is counted here.
  finishRow();
  j.rowsNotReached = lastRow - row;

  if (j.rowsNotReached > 0) {
    const std::int64_t next = start(row + 1);
    const std::string stuck = std::to_string(row);
    const std::string rest =
        "rows " + std::to_string(row + 1) + " to " + std::to_string(lastRow) + " stay white";
    // A start at or past the end of the file means the bytes ran out first; otherwise there were
    // bytes at or after that start, but the walk could not switch rows.
    if (next >= info.fileSize)
      j.notes.push_back("the run bytes end before row " + std::to_string(row + 1) + ": " + rest);
    else
      j.notes.push_back("the loader never leaves row " + stuck + " (" +
                        (next <= start(row) ? "the next row's offset does not point after it"
                                            : "it draws nothing before the next row's start") +
                        "): the run bytes of later rows go into it and " + rest);
  }
  if (j.shortRows > 0)
    j.notes.push_back(Count(j.shortRows, "row draws", "rows draw") +
                      " fewer pixels than the width, the rest staying white (" + firstShort + ")");
  if (j.longRows > 0)
    j.notes.push_back(Count(j.longRows, "row draws", "rows draw") +
                      " more pixels than the width, the surplus being dropped (" + firstLong + ")");
}

// A folder of its own in the system's temporary folder, removed with its contents.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; path_.empty(); ++attempt) {
      auto candidate = base / ("pallarizer-inspect-" + std::to_string(random()));
      // create_directory returns false when the name is already taken, so a folder that belongs to
      // someone else is not adopted and later deleted; another random name is tried.
      if (std::filesystem::create_directory(candidate)) path_ = candidate;
      if (attempt == 100) throw platform::EFCreateError(candidate.string());
    }
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The offset of the first byte where the two files differ, or -1 when they are equal.
std::int64_t FirstDifference(const std::string& a, const std::string& b) {
  TFileReadStream fa(a);
  TFileReadStream fb(b);
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  for (std::int64_t offset = 0;; ++offset) {
    const bool moreA = fa.ReadByte(x);
    const bool moreB = fb.ReadByte(y);
    if (!moreA && !moreB) return -1;
    // When one file is a prefix of the other, the answer is the shorter length: 100 bytes against
    // 104 that begin alike give 100.
    if (moreA != moreB || x != y) return offset;
  }
}

void CompareWithSaveRaw(const std::string& fileName, TRawJudgement& j) {
  platform::TUnattendedHost host;
  std::unique_ptr<platform::TBitmap> bitmap;
  try {
    bitmap = LoadRaw(fileName, host);
  } catch (const std::exception& e) {
    j.notes.push_back(std::string("the loader fails: ") + e.what());
    return;
  }
  if (!bitmap) return;  // refused: said above
  TCensus census = CollectColors(*bitmap, host);
  // Tested before BuildPalette, which pads a short list to four entries but does not trim a longer
  // one.
  if (census.colors.size() > 4) {
    j.notes.push_back("Save RAW refuses its picture: it has " +
                      std::to_string(census.colors.size()) +
                      " colours, the four greys and the white of pixels the file leaves out");
    return;
  }
  BuildPalette(census.colors);
  const ScratchFolder scratch;
  const std::string saved = scratch.File("saved.raw");
  // The palette must be built first, as it decides which index each colour is saved under. Reusing
  // the layout found in the file keeps a mere change of layout from showing up as a difference.
  SaveRaw(saved, *bitmap, census.width, census.height, census.colors, j.info.layout);
  const std::int64_t difference = FirstDifference(fileName, saved);
  j.sameAsSaveRaw = difference < 0;
  if (!j.sameAsSaveRaw)
    j.notes.push_back("not what Save RAW writes for its picture: the bytes differ from offset " +
                      std::to_string(difference) + " on");
}

}  // namespace

TRawInfo InspectRaw(const std::string& fileName) {
  TFileReadStream file(fileName);
  if (file.Size() < kHeaderSize) throw ERawFileTooShort();
  TRawInfo info;
  info.width = ReadInt32(file);
  info.height = ReadInt32(file);
  info.fileSize = file.Size();
  // The third word is read only if the file is long enough for the layout test; a shorter file
  // keeps the default layout.
  if (info.fileSize >= kLayoutTestSize && IsRleLayout(info.height, ReadInt32(file)))
    info.layout = rlRLE;
  if (info.layout == rlRLE) {
    // A negative height has no table, whatever its first word spells.
    const std::int64_t tableEnd = kHeaderSize + std::int64_t{4} * std::max(info.height, 0);
    info.tableComplete = info.fileSize >= tableEnd;
    info.runBytes = std::max<std::int64_t>(0, info.fileSize - tableEnd);
  }
  return info;
}

TRawJudgement JudgeRaw(const std::string& fileName) {
  TRawJudgement j;
  j.info = InspectRaw(fileName);
  const TRawInfo& info = j.info;
  const std::int64_t pixels = std::int64_t{info.width} * info.height;
  const std::string size =
      "width " + std::to_string(info.width) + ", height " + std::to_string(info.height);
  // Tested before the pixel count, because two negative sides give a positive product: -2 x -3
  // would pass as 6 pixels.
  if (info.width < 0 || info.height < 0) {
    j.looksLikeRaw = false;
    j.notes.push_back("does not look like a Visual RAW file (" + size + ": a negative size)");
    return j;
  }
  if (pixels > platform::kMaxBitmapPixels) {
    j.looksLikeRaw = false;
    j.notes.push_back("does not look like a Visual RAW file (" + size + ": more than " +
                      std::to_string(platform::kMaxBitmapPixels) + " pixels)");
    return j;
  }
  // Stopping here also spares the later comparison an empty colour list, for which BuildPalette
  // throws.
  if (pixels == 0) {
    j.notes.push_back("the picture has no pixels (" + std::to_string(info.width) + " x " +
                      std::to_string(info.height) + ")");
    return j;
  }
  if (info.layout == rlRLE)
    JudgeRle(fileName, j);
  else
    JudgePacked(j);
  CompareWithSaveRaw(fileName, j);
  return j;
}

}  // namespace codec
