// What the page needs beyond the C API, in one call each: a picture reduced to the panel's
// four greys and encoded, with the options set by their command-line names; and those
// names with their help, for the page's hints.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/reduce.h"
#include "pallarizer.h"

namespace {

// Read by pallarizer.js at fixed offsets (wasm32: 4-byte words): keep the order.
struct TWebResult {
  std::int32_t status = PZ_OK;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint8_t* file = nullptr;
  std::uint32_t fileSize = 0;
  char* error = nullptr;
};
static_assert(sizeof(TWebResult) == 24, "pallarizer.js reads TWebResult as six words");

char* CopyText(const std::string& text) {
  auto* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

TWebResult* Failed(TWebResult* result, int status, const std::string& text) {
  result->status = status;
  result->error = CopyText(text);
  return result;
}

// Lines of "name=value" (a flag's value may be empty), each set as the command line would.
pz::TStatus SetOptions(pz::TReduceOptions& options, std::string_view lines) {
  while (!lines.empty()) {
    const std::size_t end = std::min(lines.find('\n'), lines.size());
    const std::string_view line = lines.substr(0, end);
    lines.remove_prefix(std::min(end + 1, lines.size()));
    if (line.empty()) continue;
    const std::size_t equals = line.find('=');
    const std::string_view name = line.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1);
    PZ_RETURN_IF_FAILED(pz::SetReduceOption(options, name, value));
  }
  return pz::Ok();
}

}  // namespace

extern "C" {

// RGBA rows (width * 4 bytes each) reduced with the options and encoded in the layout
// (PZ_LAYOUT_RLE or PZ_LAYOUT_PACKED). Null only when not even the result can be had.
TWebResult* pzw_reduce(const std::uint8_t* rgba, std::int32_t width, std::int32_t height,
                       const char* options, int layout) {
  auto* result = new (std::nothrow) TWebResult;
  if (!result) return nullptr;
  try {
    if (width < 0 || height < 0 || std::int64_t{width} * height > pz::kMaxPixels)
      return Failed(result, PZ_OUT_OF_RESOURCES, pz::Fail(pz::TCode::kOutOfResources).text);
    pz::TReduceOptions reduceOptions;
    pz::TStatus status = SetOptions(reduceOptions, options ? options : "");
    if (!status.Ok()) return Failed(result, static_cast<int>(status.code), status.text);
    const pz::TPixelView view{rgba, width, height, static_cast<std::ptrdiff_t>(width) * 4,
                              pz::TPixelFormat::kRgba32};
    pz::TLevelRaster raster;
    status = pz::Reduce(view, reduceOptions, raster);
    if (!status.Ok()) return Failed(result, static_cast<int>(status.code), status.text);
    std::size_t size = 0;
    const int code = pz_encode_indexes(raster.indexes.data(), raster.width, raster.height, layout,
                                       &result->file, &size);
    if (code != PZ_OK) return Failed(result, code, pz_last_error());
    result->width = raster.width;
    result->height = raster.height;
    result->fileSize = static_cast<std::uint32_t>(size);
    return result;
  } catch (const std::bad_alloc&) {
    return Failed(result, PZ_OUT_OF_MEMORY, pz::Fail(pz::TCode::kOutOfMemory).text);
  }
}

void pzw_result_free(TWebResult* result) {
  if (!result) return;
  std::free(result->file);
  std::free(result->error);
  delete result;
}

// {"options": [{"name", "value", "help"}...]}: what SetReduceOption takes.
char* pzw_option_infos() {
  try {
    nlohmann::json options = nlohmann::json::array();
    for (const pz::TReduceOptionInfo& info : pz::ReduceOptionInfos())
      options.push_back({{"name", info.name}, {"value", info.valueName}, {"help", info.help}});
    return CopyText(nlohmann::json{{"options", options}}.dump());
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // extern "C"
