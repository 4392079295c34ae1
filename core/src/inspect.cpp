/*
 * Judges a raw file by what the loader would draw from it and by what Save RAW would write for the
 * same picture, gathering counts and readable notes in one TRawJudgement. JudgeRaw sets the order:
 * InspectRaw fills info, an impossible size or an empty picture ends the matter early, then the
 * layout's own judge runs, and CompareWithSaveRaw decodes the picture and encodes it again. The
 * later steps read j.info, so InspectRaw has to come first. A defect in the body becomes a note,
 * while a failed status means the judgement could not be completed.
 */
#include "core/inspect.h"

#include <algorithm>
#include <cstring>

#include "core/census.h"
#include "core/decode.h"
#include "core/encode.h"
#include "core/options.h"

namespace pz {

namespace {

std::string Count(std::int64_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void JudgePacked(TRawJudgement& j) {
  const TRawInfo& info = j.info;
  const std::int64_t pixels = std::int64_t{info.width} * info.height;
  j.neededSize = MaxFileBytes({info.width, info.height, rlPacked});
  // A byte holds two pixels: with 5 pixels, 2 bytes leave 1 missing, while 3 bytes give -1 for the
  // unused half byte, which max turns into 0.
  j.missingPixels = std::max<std::int64_t>(0, pixels - 2 * (info.fileSize - kHeaderSize));
  j.surplusBytes = std::max<std::int64_t>(0, info.fileSize - j.neededSize);
  if (j.missingPixels > 0)
    j.notes.push_back("ends " + Count(j.missingPixels, "pixel", "pixels") +
                      " short: they stay white");
  if (j.surplusBytes > 0)
    j.notes.push_back(Count(j.surplusBytes, "byte", "bytes") +
                      " left over after the picture: the loader ignores them");
}

// Follows the rows as a reader walks them (WalkRleRows, the decoder's walk).
void JudgeRle(TRawBytes file, TRawJudgement& j) {
  const TRawInfo& info = j.info;
  // The row offsets compared below come from the table, so a table that is cut off ends the
  // judgement here.
  if (!info.tableComplete) {
    j.notes.push_back("ends inside its row offset table: the loader refuses it");
    return;
  }
  const auto start = [&](std::int64_t k) { return RowStart(file, k); };
  for (std::int64_t k = 1; k < info.height; ++k) {
    if (start(k) < start(k - 1)) {
      // Counts each such row but notes the first alone, so a badly damaged table does not flood
      // the notes. Equal offsets are not counted.
      if (j.rowsPointingBack++ == 0)
        j.notes.push_back("row " + std::to_string(k) +
                          "'s offset points before the start of the row above it");
    }
  }

  std::int64_t row = 0;
  std::int64_t drawn = 0;
  std::string firstShort;
  std::string firstLong;
  // Settles the current row by its total. The counters go up for each short or long row, but only
  // the first of each kind leaves its text, such as "row 3: 90 of 100", for the notes at the end.
  const auto finishRow = [&] {
    const std::string example = "row " + std::to_string(row) + ": " + std::to_string(drawn) +
                                " of " + std::to_string(info.width);
    if (drawn < info.width && j.shortRows++ == 0) firstShort = example;
    if (drawn > info.width && j.longRows++ == 0) firstLong = example;
  };
  const TStatus walked = WalkRleRows(
      file, info.height, [&](std::int32_t r, const std::uint8_t* begin, const std::uint8_t* end) {
        // Pieces with the same row number add up; a new number closes the row before it. The last
        // row has no successor to close it, hence the extra finishRow after the walk.
        if (r != row) {
          finishRow();
          row = r;
          drawn = 0;
        }
        // The upper six bits of a run byte are its pixel count, so 0x16 adds 5; the total may pass
        // the width, which is how long rows are found.
        for (const std::uint8_t* p = begin; p < end; ++p) drawn += *p >> 2;
        return true;
      });
  if (!walked.Ok()) return;  // the comparison below says how the loader fails
  finishRow();
  const std::int64_t lastRow = info.height - 1;
  // With 10 rows and a walk that ended in row 6, 9 - 6 = 3 rows were never reached: 7 to 9.
  j.rowsNotReached = lastRow - row;

  if (j.rowsNotReached > 0) {
    // Row + 1 exists here because at least one row was not reached. Its offset tells the causes
    // apart: at or past the file's end the bytes ran out, otherwise the walk never moved on to
    // that row.
    const std::int64_t next = start(row + 1);
    const std::string rest =
        "rows " + std::to_string(row + 1) + " to " + std::to_string(lastRow) + " stay white";
    if (next >= info.fileSize)
      j.notes.push_back("the run bytes end before row " + std::to_string(row + 1) + ": " + rest);
    else
      j.notes.push_back("the loader never leaves row " + std::to_string(row) + " (" +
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

// Compares what is written with the file, byte by byte as it comes, keeping nothing.
class TComparingSink : public TByteSink {
 public:
  explicit TComparingSink(TRawBytes file) : file_(file) {}
  TStatus Write(const std::uint8_t* data, std::size_t size) override {
    // After the first difference only the offset moves on. Write still reports success, so the
    // encoder runs to its end.
    if (difference_ < 0) {
      // Bytes written past the file's end count as a difference at that end: with a 10-byte file
      // and 4 bytes arriving at offset 8, two are compared and, if they match, the difference is
      // 10.
      const std::size_t available = offset_ < file_.size ? file_.size - offset_ : 0;
      const std::size_t n = std::min(size, available);
      const auto* mismatch = std::mismatch(data, data + n, file_.data + offset_).first;
      if (mismatch != data + n)
        difference_ = static_cast<std::int64_t>(offset_) + (mismatch - data);
      else if (n < size)
        difference_ = static_cast<std::int64_t>(offset_ + n);
    }
    offset_ += size;
    return Ok();
  }
  // The offset of the first difference, or -1 when the bytes are the file's.
  std::int64_t Difference() const {
    // A file longer than all that was written differs where the writing stopped, so this answer
    // holds only after the last Write.
    if (difference_ < 0 && offset_ < file_.size) return static_cast<std::int64_t>(offset_);
    return difference_;
  }

 private:
  TRawBytes file_;
  std::size_t offset_ = 0;
  std::int64_t difference_ = -1;
};

TStatus CompareWithSaveRaw(TRawBytes file, TRawJudgement& j) {
  TImage picture;
  const TStatus decoded = DecodeGreys(file, picture);
  if (decoded.code == TCode::kOutOfResources || decoded.code == TCode::kOutOfMemory)
    return decoded;                                  // no verdict without the picture
  if (decoded.code == TCode::kRefused) return Ok();  // said above
  // Other decoding failures are findings about the file, so they become a note and the judgement
  // itself succeeds.
  if (!decoded.Ok()) {
    j.notes.push_back("the loader fails: " + decoded.text);
    return Ok();
  }
  const TPixelView& view = picture.view;
  TCensus census;
  PZ_RETURN_IF_FAILED(CollectColors(view, census));
  // Has to come before the palette is built, as a picture with more than four colours has no Save
  // RAW file to compare with.
  if (census.colors.size() > 4) {
    j.notes.push_back("Save RAW refuses its picture: it has " +
                      std::to_string(census.colors.size()) +
                      " colours, the four greys and the white of pixels the file leaves out");
    return Ok();
  }
  PZ_RETURN_IF_FAILED(BuildPalette(census.colors));
  TComparingSink compare(file);
  // Saved in the file's own layout, so that the choice of layout never counts as a difference.
  PZ_RETURN_IF_FAILED(SaveRaw(view, census.colors, j.info.layout, compare));
  const std::int64_t difference = compare.Difference();
  j.sameAsSaveRaw = difference < 0;
  if (!j.sameAsSaveRaw)
    j.notes.push_back("not what Save RAW writes for its picture: the bytes differ from offset " +
                      std::to_string(difference) + " on");
  return Ok();
}

}  // namespace

const char* LayoutName(TRawLayout layout) {
  // The layout option's names, by the places RawLayoutOf gives them.
  static const std::vector<std::string> names = ChoiceNames(ChoicesOf("encode", "layout"));
  // The list is static, so the returned pointer outlives the call.
  return names[layout == rlRLE ? 0 : 1].c_str();
}

nlohmann::ordered_json JudgementJson(const TRawJudgement& j) {
  const TRawInfo& info = j.info;
  nlohmann::ordered_json out;
  out["width"] = info.width;
  out["height"] = info.height;
  out["layout"] = LayoutName(info.layout);
  out["fileSize"] = info.fileSize;
  out["looksLikeVisualRaw"] = j.looksLikeRaw;
  out["clean"] = j.Clean();
  out["sameAsSaveRaw"] = j.sameAsSaveRaw;
  // The counts depend on the layout: a reader of the JSON must look at "layout" before expecting
  // either set of keys.
  if (info.layout == rlRLE) {
    out["runBytes"] = info.runBytes;
    out["rowTableComplete"] = info.tableComplete;
    out["rowsPointingBack"] = j.rowsPointingBack;
    out["shortRows"] = j.shortRows;
    out["longRows"] = j.longRows;
    out["rowsNotReached"] = j.rowsNotReached;
  } else {
    out["pictureSize"] = j.neededSize;
    out["missingPixels"] = j.missingPixels;
    out["surplusBytes"] = j.surplusBytes;
  }
  out["notes"] = j.notes;
  return out;
}

TStatus InspectRaw(TRawBytes file, TRawInfo& info) {
  TRawHeader h;
  PZ_RETURN_IF_FAILED(ReadHeader(file, h));
  info = TRawInfo{};
  info.width = h.width;
  info.height = h.height;
  info.layout = h.layout;
  info.fileSize = static_cast<std::int64_t>(file.size);
  if (info.layout == rlRLE) {
    // A negative height has no table, whatever its first word spells.
    const std::int64_t tableEnd = kHeaderSize + std::int64_t{4} * std::max(info.height, 0);
    info.tableComplete = info.fileSize >= tableEnd;
    // A file that ends inside its table has no run bytes, rather than a negative number of them.
    info.runBytes = std::max<std::int64_t>(0, info.fileSize - tableEnd);
  }
  return Ok();
}

TStatus JudgeRaw(TRawBytes file, TRawJudgement& j) {
  // Starts afresh, so a judgement used before brings no old notes or counts along.
  j = TRawJudgement{};
  PZ_RETURN_IF_FAILED(InspectRaw(file, j.info));
  const TRawInfo& info = j.info;
  const std::string notRaw = HeaderJudgement(info.width, info.height);
  if (!notRaw.empty()) {
    j.looksLikeRaw = false;
    j.notes.push_back(notRaw);
    return Ok();
  }
  // Negative sizes have already returned above, so a zero product means that a side is zero.
  if (std::int64_t{info.width} * info.height == 0) {
    j.notes.push_back("the picture has no pixels (" + std::to_string(info.width) + " x " +
                      std::to_string(info.height) + ")");
    return Ok();
  }
  if (info.layout == rlRLE)
    JudgeRle(file, j);
  else
    JudgePacked(j);
  // Runs even when JudgeRle stopped at a failed walk, because the decoder's failure supplies the
  // note for that case.
  return CompareWithSaveRaw(file, j);
}

}  // namespace pz
