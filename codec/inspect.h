// Judging a Visual RAW file without showing anything: what its header says, how its bytes
// fit the picture, and whether it is exactly what Save RAW writes for that picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/visual_raw.h"

namespace codec {

// What a file looks like to the loader, without decoding it.
struct TRawInfo {
  std::int32_t width = 0;
  std::int32_t height = 0;
  TRawLayout layout = rlPacked;
  std::int64_t fileSize = 0;
  // RLE only: the bytes after the row offset table, and whether the table is complete.
  std::int64_t runBytes = 0;
  bool tableComplete = true;
};

// Raises what opening the file raises, and ERawFileTooShort for a file without a header.
TRawInfo InspectRaw(const std::string& fileName);

// How a file measures up against the picture it holds.
struct TRawJudgement {
  TRawInfo info;
  // False when the header cannot be a picture (a negative size, more pixels than a bitmap
  // holds): the file is most likely something else.
  bool looksLikeRaw = true;
  // Packed: the size the picture needs, the pixels the file lacks (they stay white) and
  // the bytes after the picture (the loader ignores them).
  std::int64_t neededSize = 0;
  std::int64_t missingPixels = 0;
  std::int64_t surplusBytes = 0;
  // RLE: row offsets pointing before the previous row's start, rows that draw fewer
  // pixels than the width (the rest stays white) or more (the surplus is dropped), and
  // rows the loader never reaches (their run bytes go into an earlier row).
  std::int64_t rowsPointingBack = 0;
  std::int64_t shortRows = 0;
  std::int64_t longRows = 0;
  std::int64_t rowsNotReached = 0;
  // Byte for byte what Save RAW writes, in the file's layout, for the picture the file
  // decodes to.
  bool sameAsSaveRaw = false;
  // Each finding in words; none for a clean file.
  std::vector<std::string> notes;

  bool Clean() const { return looksLikeRaw && sameAsSaveRaw; }
};

// Reads the file twice (its bytes, then through LoadRaw) and writes Save RAW's version of
// its picture into a scratch folder of the system's temporary folder. Raises what
// InspectRaw raises.
TRawJudgement JudgeRaw(const std::string& fileName);

}  // namespace codec
