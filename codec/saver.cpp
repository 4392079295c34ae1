#include "codec/saver.h"

#include "platform/errors.h"

namespace codec {

void WriteRun(std::vector<std::uint8_t>&, int, int) {
  throw platform::Exception("not built yet");
}
void SaveRaw(const std::string&, const platform::TBitmap&, std::int32_t, std::int32_t,
             const TColorList&, TRawLayout) {
  throw platform::Exception("SaveRaw: not built yet");
}

}  // namespace codec
