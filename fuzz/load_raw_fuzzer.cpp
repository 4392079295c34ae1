// libFuzzer target: any bytes as a Visual RAW file, through the decoder and the judgement.
// Decoding must end in a picture of the four greys and white, or one of the library's
// failures; the judgement must describe every file the decoder reads, and its row and
// pixel counts must agree with what decoding draws.
#include <cstddef>
#include <cstdint>

#include "core/decode.h"
#include "core/inspect.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using fuzzing::Require;
  if (size >= 8) {
    const std::int64_t pixels =
        std::int64_t{pz::LittleEndian32(data)} * pz::LittleEndian32(data + 4);
    if (pixels > fuzzing::kMaxFuzzPixels) return 0;
  }
  const pz::TRawBytes file{data, size};
  pz::TRawInfo info;
  const pz::TStatus inspected = pz::InspectRaw(file, info);
  if (inspected.Ok()) {
    Require(info.fileSize == static_cast<std::int64_t>(size));
    Require(info.runBytes >= 0 && info.runBytes <= info.fileSize);
    Require(info.layout == pz::rlRLE || info.runBytes == 0);
  }

  pz::TImage picture;
  const pz::TStatus decoded = pz::DecodeGreys(file, picture, true);
  pz::TRawJudgement j;
  const pz::TStatus judged = pz::JudgeRaw(file, j);
  // Whatever the decoder reads, the inspection reads too, and sees the same header.
  Require(decoded.code == pz::TCode::kTooShort || inspected.Ok());
  Require(judged.Ok() == inspected.Ok());
  if (!decoded.Ok()) {
    Require(decoded.code != pz::TCode::kRefused || info.layout == pz::rlRLE);
    return 0;
  }
  Require(picture.view.width == info.width && picture.view.height == info.height);
  if (picture.Null()) return 0;
  // Undrawn pixels, in all and in rows.
  std::int64_t undrawn = 0;
  std::int64_t rowsWithUndrawn = 0;
  for (std::int32_t y = 0; y < picture.view.height; ++y) {
    std::int64_t inRow = 0;
    for (std::int32_t x = 0; x < picture.view.width; ++x) {
      const std::uint8_t v = picture.view.Row(y)[x];
      Require(v < 4 || v == 255);
      inRow += v == 255;
    }
    undrawn += inRow;
    rowsWithUndrawn += inRow > 0;
  }
  Require(j.looksLikeRaw);
  if (info.layout == pz::rlPacked) {
    Require(j.missingPixels == undrawn);
  } else {
    Require(j.shortRows + j.rowsNotReached == rowsWithUndrawn);
  }
  // A clean file has nothing left undrawn: Save RAW draws every pixel.
  Require(!j.Clean() || undrawn == 0);
  return 0;
}
