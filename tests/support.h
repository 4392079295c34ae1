// Helpers shared by the tests: temporary folders with real files, byte builders and a
// host that records what the file wrappers asked of it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "core/image.h"
#include "platform/bitmap.h"

// Comparisons the tests make; the program itself never compares whole pictures.
// (Pixels live in the library's large memory: their comparison sits where lookup finds it.)
namespace pz {
inline bool operator==(const std::vector<TColor, TLargeAllocator<TColor>>& pixels,
                       const std::vector<TColor>& colors) {
  return std::equal(pixels.begin(), pixels.end(), colors.begin(), colors.end());
}
}  // namespace pz
namespace platform {
inline bool operator==(const TBitmap& a, const TBitmap& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() &&
         a.Pixels().size() == b.Pixels().size() &&
         std::equal(a.Pixels().begin(), a.Pixels().end(), b.Pixels().begin());
}
}  // namespace platform
#include "platform/errors.h"
#include "platform/host.h"

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The code of the platform::Error that run raises; kOk when it raises none.
pz::TCode ErrorCodeOf(const std::function<void()>& run);

// An image's bytes, rows with what pads them, to compare.
inline Bytes BytesOf(const pz::TImage& image) {
  return {image.Bytes().begin(), image.Bytes().end()};
}

void WriteFile(const std::string& fileName, const Bytes& bytes);
Bytes ReadFile(const std::string& fileName);
// The names of the entries in a folder, to show what a run left behind.
std::set<std::string> Names(const std::filesystem::path& folder);

// A bitmap of the given width holding pixels row by row (height = pixels / width).
platform::TBitmap MakeBitmap(std::int32_t width, const std::vector<platform::TColor>& pixels);

// Concatenates pieces: Raw({Le32(2), Le32(1), {0x13}}).
Bytes Le32(std::int32_t value);
Bytes Raw(std::initializer_list<Bytes> pieces);

// width x height colour indexes 0..3 of a small fixed generator from seed: the same
// picture for the same seed.
Bytes RandomIndexes(std::int32_t width, std::int32_t height, std::uint32_t seed);
// The bytes as lower-case hex digits, two a byte.
std::string Hex(const Bytes& bytes);
// head, then tail: a command's arguments.
std::vector<std::string> Args(std::vector<std::string> head, const std::vector<std::string>& tail);
// The Visual RAW file (RLE) that stores each index at its own level.
Bytes LevelsRawFile(const Bytes& indexes, std::int32_t width, std::int32_t height);

// Runs a program to its end, without a shell, and collects what it printed. Its standard
// input is the file stdinFile; it runs in workingDir when one is given.
struct ProgramResult {
  int exitCode = -1;
  std::string out;
  std::string err;
  long peakKiB = 0;  // the most memory the program held at once (ru_maxrss)
};
// inChild, when given, runs in the child just before the program starts (limits,
// redirections).
ProgramResult RunProgram(const std::vector<std::string>& argv,
                         const std::string& stdinFile = "/dev/null",
                         const std::string& workingDir = "",
                         const std::function<void()>& inChild = {});

// Runs check in a child process as a user whom file permissions apply to: under root,
// the child first becomes `nobody` (and folder, recursively, becomes theirs), since root
// passes every permission check. True when check returned true.
bool PassesWithPermissionChecks(const std::filesystem::path& folder,
                                const std::function<bool()>& check);

struct ShownBox {
  std::string text;
  platform::TNotice notice;
};

// Records every notice (the window's box); counts the calls of ProcessMessages and runs
// `onProcessMessages` in each.
class RecordingHost : public platform::THost {
 public:
  void Notify(platform::TNotice notice, const std::string& text) override;
  void ProcessMessages() override;

  std::vector<ShownBox> boxes;
  long long processMessagesCalls = 0;
  std::function<void()> onProcessMessages;
};

}  // namespace testing_support
