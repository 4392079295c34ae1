/*
 * Adds the test-pattern subcommand to the command line and carries it out. Parsing fills the
 * caller's options object, which the run then reads. The run makes the picture as colour indexes,
 * encodes it in memory and opens the output only after that, so a bad size or a failed encoding
 * leaves an existing file untouched.
 */
#include "cli/test_pattern.h"

#include <charconv>
#include <limits>

#include "cli/console.h"
#include "cli/streams.h"
#include "cli/table_options.h"
#include "core/encode.h"
#include "core/layout.h"
#include "platform/errors.h"
#include "platform/save_file.h"

namespace cli {

namespace {

// "WxH", each a number from 1 up.
bool ParseSize(const std::string& text, std::int32_t& width, std::int32_t& height) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos) return false;
  const auto number = [](const char* begin, const char* end, std::int32_t& value) {
    if (begin == end || *begin < '0' || *begin > '9') return false;
    const auto [at, error] = std::from_chars(begin, end, value);
    // Requiring at == end refuses trailing characters: 128x64x2 splits at its first x, and the
    // height part 64x2 stops at the second. A number too large for 32 bits comes back as an error.
    return error == std::errc() && at == end && value > 0;
  };
  // The width may already be stored when the height is refused, so both results count only on
  // true.
  return number(text.data(), text.data() + x, width) &&
         number(text.data() + x + 1, text.data() + text.size(), height);
}

}  // namespace

CLI::App* AddTestPatternCommand(CLI::App& app, TestPatternOptions& options) {
  CLI::App* command = app.add_subcommand(
      "test-pattern", "Write a picture that shows on a panel whether an export's layout is right.");
  command->add_option("FILES", options.files, "WxH OUT.raw (- for standard output)");
  AddTableOption(*command, "encode", "layout", options.layout, true, "-l");
  command->footer(
      "The picture, on white: an arrow pointing right along row 2, from the left edge to\n"
      "the middle; below it, from row 5, a staircase of single black pixels going down to\n"
      "the right; across the lower half, four columns of black, dark grey, light grey and\n"
      "white, marked with 1, 2, 3 and 4 dots. Export it with 'pallarizer-cli export' and\n"
      "show it on the panel: docs/layouts.md says which option each wrong look asks for.\n"
      "\n"
      "Example:\n"
      "  pallarizer-cli test-pattern 128x64 pattern.raw");
  return command;
}

int RunTestPattern(const TestPatternOptions& options) {
  if (options.files.size() != 2) throw UsageError("test-pattern takes WxH OUT.raw");
  std::int32_t width = 0, height = 0;
  if (!ParseSize(options.files[0], width, height))
    throw UsageError("'" + options.files[0] + "' is not a size WxH (as 128x64)");
  const std::string& output = options.files[1];
  if (output == kStandardStream) CheckStandardOutputTakesBinary();
  std::vector<std::uint8_t> indexes;
  const pz::TStatus made = pz::MakeTestPattern(width, height, indexes);
  // Must come before the general check, so that a refused size is reported with the library's own
  // text.
  if (made.code == pz::TCode::kInvalidArgument) throw Failure(made.text);
  platform::ThrowIfFailed(made);
  // The view points into indexes, which must stay alive and unresized until encoding is done.
  const pz::TPixelView view{indexes.data(), width, height, width, pz::TPixelFormat::kIndex8};
  pz::TMemorySink sink;
  pz::TRawLayout layout = pz::rlRLE;
  pz::RawLayoutOf(options.layout, layout);
  platform::ThrowIfFailed(pz::EncodeWithLevels(view, layout, sink));
  if (output == kStandardStream) {
    WriteToStandardOutput(sink.bytes.data(), sink.bytes.size());
    return kOk;
  }
  platform::TSaveFile file(output);
  file.Write(sink.bytes.data(), sink.bytes.size());
  // Reached only when the whole write went through; an exception from Write skips it.
  file.Commit();
  return kOk;
}

}  // namespace cli
