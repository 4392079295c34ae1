// The error the platform layer and everything above it raise on purpose. It carries the
// exact text the user sees; the program's error display shows what() and nothing else.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/status.h"

namespace platform {

// What went wrong (a status of the library, or one of the platform's own codes), its text,
// and for file errors the file and the system's reason ("Permission denied") when known.
// The window shows what() alone; the command-line tool adds the file and the reason.
class Error : public std::runtime_error {
 public:
  // A status with its text from the library's list.
  explicit Error(pz::TCode code);
  // A failure worded where it happens (kFailed).
  explicit Error(const std::string& text);
  Error(pz::TCode code, const std::string& text, std::string file = {}, std::string reason = {});

  pz::TCode Code() const { return code_; }
  const std::string& File() const { return file_; }
  const std::string& Reason() const { return reason_; }

 private:
  pz::TCode code_;
  std::string file_;
  std::string reason_;
};

// The system's text for an errno value: "No such file or directory".
std::string SystemReason(int errorNumber);

// Reasons of our own, where the system has none to give.
inline constexpr char kNotARegularFile[] = "not a regular file";
inline constexpr char kHeldByAnotherProgram[] = "in use by another program";

// The errors of the platform's kinds, for the places that raise them.
// "Cannot open file NAME", "Cannot create file NAME".
Error OpenError(const std::string& fileName, std::string reason = {});
Error CreateError(const std::string& fileName, std::string reason = {});
// "Stream write error"; without a file for a stream of the program's own.
Error WriteError(std::string fileName = {}, std::string reason = {});
// A file that cannot be read to its end (an I/O error), with the system's reason.
Error ReadError(std::string fileName, std::string reason);
// "List index out of bounds (4)".
Error ListIndexError(long long index);
// A picture over the pixel cap: the window shows "Out of system resources" alone, the
// command-line tool adds the cap.
Error OverThePixelCap();
// A picture file too large even to reduce as it is read: its size and the limit.
Error OverTheReadCap(std::int64_t width, std::int64_t height);
// "Unsupported clipboard format".
Error UnsupportedClipboard();
// Ends a command quietly: the error displays show nothing for it.
Error Abort();

// Whether the error being handled is Abort's. Call only from inside a catch block.
bool IsAbort();

// A failure of the library as an Error of its code; nothing for success.
void ThrowIfFailed(const pz::TStatus& status);

// The message of the exception being handled, for the error display of the window
// and the CLI. Call only from inside a catch block.
std::string CurrentErrorMessage();

}  // namespace platform
