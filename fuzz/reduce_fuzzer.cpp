// libFuzzer target: the reduce pipeline's options as a user (or a web page, or a Python
// caller) types them, and a small picture, through SetReduceOption and Reduce. Options are
// taken or refused; a picture that is reduced must come out at the panel's size with
// every pixel one of the four levels.
//
// Input: option lines "name=value" up to a NUL byte, then the picture's width and height
// (1..64 each) and its RGBA bytes (zeros past the input's end).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/reduce.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t end = input.find('\0');
  std::string_view lines = input.substr(0, end);
  pz::TReduceOptions options;
  while (!lines.empty()) {
    const std::size_t newline = lines.find('\n');
    const std::string_view line = lines.substr(0, newline);
    lines = newline == std::string_view::npos ? std::string_view() : lines.substr(newline + 1);
    const std::size_t equals = line.find('=');
    const std::string_view name = line.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1);
    const pz::TStatus status = pz::SetReduceOption(options, name, value);
    fuzzing::Require(status.Ok() || status.code == pz::TCode::kInvalidArgument);
  }
  // Large panels only cost time filling pixels; the size cap is tested elsewhere.
  if (std::int64_t{options.width} * options.height > fuzzing::kMaxFuzzPixels) return 0;

  std::string_view rest = end == std::string_view::npos ? "" : input.substr(end + 1);
  const auto next = [&rest]() -> std::uint8_t {
    if (rest.empty()) return 0;
    const auto byte = static_cast<std::uint8_t>(rest.front());
    rest.remove_prefix(1);
    return byte;
  };
  const int width = 1 + next() % 64;
  const int height = 1 + next() % 64;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height * 4));
  for (std::uint8_t& byte : rgba) byte = next();
  const pz::TPixelView view{rgba.data(), width, height, width * 4, pz::TPixelFormat::kRgba32};

  pz::TImage out;
  const pz::TStatus status = pz::Reduce(view, options, out);
  if (!status.Ok()) {
    fuzzing::Require(status.code == pz::TCode::kInvalidArgument);
    return 0;
  }
  const bool rotated = options.rotate == 90 || options.rotate == 270;
  const int wantWidth = options.width > 0 ? options.width : rotated ? height : width;
  const int wantHeight = options.height > 0 ? options.height : rotated ? width : height;
  fuzzing::Require(out.view.width == wantWidth && out.view.height == wantHeight);
  fuzzing::Require(out.view.format == pz::TPixelFormat::kIndex8 && out.view.stride == wantWidth);
  fuzzing::Require(out.Bytes().size() == static_cast<std::size_t>(wantWidth * wantHeight));
  for (const std::uint8_t index : out.Bytes()) fuzzing::Require(index <= 3);
  return 0;
}
