// The error types of the platform layer. Each carries the exact text the user sees;
// the program's error display shows what() and nothing else.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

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
  EAbort() : Exception("Operation aborted") {}
};

class EFOpenError : public Exception {
 public:
  explicit EFOpenError(const std::string& fileName, std::string reason = {})
      : Exception("Cannot open file " + fileName, fileName, std::move(reason)) {}
};

class EFCreateError : public Exception {
 public:
  explicit EFCreateError(const std::string& fileName, std::string reason = {})
      : Exception("Cannot create file " + fileName, fileName, std::move(reason)) {}
};

class EWriteError : public Exception {
 public:
  EWriteError() : Exception("Stream write error") {}
  EWriteError(std::string fileName, std::string reason)
      : Exception("Stream write error", std::move(fileName), std::move(reason)) {}
};

class EMemoryStreamError : public Exception {
 public:
  EMemoryStreamError() : Exception("Out of memory while expanding memory stream") {}
};

class EListError : public Exception {
 public:
  explicit EListError(long long index)
      : Exception("List index out of bounds (" + std::to_string(index) + ")") {}
};

class EInvalidGraphic : public Exception {
 public:
  EInvalidGraphic() : Exception("Unsupported clipboard format") {}
};

class EClipboardError : public Exception {
 public:
  EClipboardError() : Exception("Cannot open clipboard") {}
};

class EOutOfMemory : public Exception {
 public:
  EOutOfMemory() : Exception("Out of memory") {}
};

class EOutOfResources : public Exception {
 public:
  EOutOfResources() : Exception("Out of system resources") {}
};

class EIntOverflow : public Exception {
 public:
  EIntOverflow() : Exception("Integer overflow") {}
};

class ERangeError : public Exception {
 public:
  ERangeError() : Exception("Range check error") {}
};

// The message of the exception being handled, for the error display of the window
// and the CLI. Call only from inside a catch block.
std::string CurrentErrorMessage();

}  // namespace platform
