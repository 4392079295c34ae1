// The error types of the platform layer. Each carries the exact text the user sees;
// the program's error display shows what() and nothing else.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "core/status.h"

namespace platform {

// Base of every error the program raises on purpose.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  // For file errors: the file, and the system's reason ("Permission denied") when known.
  // The window shows what() alone; the command-line tool adds both.
  Exception(const std::string& message, std::string file, std::string reason)
      : std::runtime_error(message), file_(std::move(file)), reason_(std::move(reason)) {}

  const std::string& File() const { return file_; }
  const std::string& Reason() const { return reason_; }

 private:
  std::string file_;
  std::string reason_;
};

// The system's text for an errno value: "No such file or directory".
std::string SystemReason(int errorNumber);

// Reasons of our own, where the system has none to give.
inline constexpr char kNotARegularFile[] = "not a regular file";
inline constexpr char kHeldByAnotherProgram[] = "in use by another program";

// Ends a command quietly: the error display shows nothing for it.
class EAbort : public Exception {
 public:
  EAbort() : Exception(pz::kAbortText) {}
};

class EFOpenError : public Exception {
 public:
  explicit EFOpenError(const std::string& fileName, std::string reason = {})
      : Exception(pz::OpenErrorText(fileName), fileName, std::move(reason)) {}
};

class EFCreateError : public Exception {
 public:
  explicit EFCreateError(const std::string& fileName, std::string reason = {})
      : Exception(pz::CreateErrorText(fileName), fileName, std::move(reason)) {}
};

class EWriteError : public Exception {
 public:
  EWriteError() : Exception(pz::kWriteErrorText) {}
  EWriteError(std::string fileName, std::string reason)
      : Exception(pz::kWriteErrorText, std::move(fileName), std::move(reason)) {}
};

// A file that cannot be read to its end (an I/O error), with the system's reason.
class EReadError : public Exception {
 public:
  EReadError(std::string fileName, std::string reason)
      : Exception(pz::kReadErrorText, std::move(fileName), std::move(reason)) {}
};

class EMemoryStreamError : public Exception {
 public:
  EMemoryStreamError() : Exception(pz::kMemoryStreamText) {}
};

class EListError : public Exception {
 public:
  explicit EListError(long long index) : Exception(pz::ListIndexText(index)) {}
};

class EInvalidGraphic : public Exception {
 public:
  EInvalidGraphic() : Exception(pz::kUnsupportedClipboardText) {}
};

class EOutOfMemory : public Exception {
 public:
  EOutOfMemory() : Exception(pz::kOutOfMemoryText) {}
};

class EOutOfResources : public Exception {
 public:
  EOutOfResources() : Exception(pz::kOutOfResourcesText) {}
  explicit EOutOfResources(std::string reason)
      : Exception(pz::kOutOfResourcesText, "", std::move(reason)) {}
};

// A picture over the pixel cap: the window shows "Out of system resources" alone, the
// command-line tool adds the cap.
class EOverThePixelCap : public EOutOfResources {
 public:
  EOverThePixelCap() : EOutOfResources(pz::kPixelCapReason) {}
};

class EIntOverflow : public Exception {
 public:
  EIntOverflow() : Exception(pz::kIntOverflowText) {}
};

class ERangeError : public Exception {
 public:
  ERangeError() : Exception(pz::kRangeErrorText) {}
};

// Raised for a file of fewer than 8 bytes: it has no complete header.
class ERawFileTooShort : public Exception {
 public:
  ERawFileTooShort() : Exception(pz::kTooShortText) {}
};

// A failure of the library as the exception of its kind; nothing for success.
void ThrowIfFailed(const pz::TStatus& status);

// The message of the exception being handled, for the error display of the window
// and the CLI. Call only from inside a catch block.
std::string CurrentErrorMessage();

}  // namespace platform
