// Standard input and output as the files of a command ("-"), and a private folder for
// what goes through them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/bitmap.h"

namespace cli {

// Stands for standard input or output on the command line.
inline constexpr char kStandardStream[] = "-";

// What standard input may hold when it is not a file: as much as the largest picture
// within the bitmap cap can take, 16 bytes a pixel (four channels of 32 bits).
inline constexpr std::uint64_t kMaxStandardInputBytes =
    static_cast<std::uint64_t>(platform::kMaxBitmapPixels) * 16;

// What a command reads from standard input.
// kPictureOrRaw: either, told by the first bytes (pictures::IsPictureNotRaw).
enum class TInput { kPicture, kVisualRaw, kPictureOrRaw };

// A file name the readers can open for what standard input holds. A pipe or terminal is
// read first into an anonymous file, which then becomes standard input, so that the
// readers see a regular file they may seek in: a picture to its end, a Visual RAW file
// only as far as can matter, one byte past the largest clean file of its header
// (pz::MaxFileBytes), so that a reader tells a longer one from one that fits. Raises
// Failure when it holds more than kMaxStandardInputBytes.
std::string StandardInputFile(TInput what);

// Refuses (Failure) an output that is the input file, by any name or link, before
// anything is read or written; "-" is neither.
void CheckOutputIsNotInput(const std::string& input, const std::string& output);

// Refuses (UsageError) to write a binary picture to a terminal.
void CheckStandardOutputTakesBinary();

// Writes all of data to standard output; raises platform::WriteError with the system's
// reason when it cannot.
void WriteToStandardOutput(const void* data, std::size_t size);

// Copies the file to standard output; raises platform::WriteError when it cannot.
void CopyToStandardOutput(const std::filesystem::path& file);

// Calls write with the name of the file to write: output itself, or for "-" a file in a
// private folder (named temporaryName, whose extension writers may go by) that is sent
// to standard output once complete.
void WriteOutput(const std::string& output, const std::string& temporaryName,
                 const std::function<void(const std::string& file)>& write);

// A new empty folder of its own in the system's temporary folder, removed with its
// contents when the object goes.
class PrivateFolder {
 public:
  PrivateFolder();
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  std::filesystem::path File(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace cli
