// Judging a Visual RAW file without showing anything: what its header says, how its bytes
// fit the picture, and whether it is exactly what Save RAW writes for that picture.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/format.h"
#include "core/status.h"

namespace pz {

// What a file looks like to a reader, without decoding it.
struct TRawInfo {
  std::int32_t width = 0;
  std::int32_t height = 0;
  TRawLayout layout = rlPacked;
  std::int64_t fileSize = 0;
  // RLE only: the bytes after the row offset table, and whether the table is complete.
  std::int64_t runBytes = 0;
  bool tableComplete = true;
};

// kTooShort for a file without a header.
TStatus InspectRaw(TRawBytes file, TRawInfo& info);

// How a file measures up against the picture it holds.
struct TRawJudgement {
  TRawInfo info;
  // False when the header cannot be a picture (a negative size, more pixels than the cap):
  // the file is most likely something else.
  bool looksLikeRaw = true;
  // Packed: the size the picture needs, the pixels the file lacks (they stay white) and
  // the bytes after the picture (readers ignore them).
  std::int64_t neededSize = 0;
  std::int64_t missingPixels = 0;
  std::int64_t surplusBytes = 0;
  // RLE: row offsets pointing before the previous row's start, rows that draw fewer
  // pixels than the width (the rest stays white) or more (the surplus is dropped), and
  // rows a reader never reaches (their run bytes go into an earlier row).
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

// Decodes and encodes in memory. Fails with kTooShort for a file without a header, and
// with kOutOfResources (or kOutOfMemory) when memory for the comparison cannot be had:
// never a verdict that was not reached.
TStatus JudgeRaw(TRawBytes file, TRawJudgement& judgement);

// "rle" or "packed".
const char* LayoutName(TRawLayout layout);

// The judgement as info --json reports it (without the file's name), keys in their order.
nlohmann::ordered_json JudgementJson(const TRawJudgement& j);

}  // namespace pz
