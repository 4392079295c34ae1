// The error types of the platform layer. Each carries the exact text the user sees;
// the program's error display shows what() and nothing else.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// Base of every error the program raises on purpose.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Ends a command quietly: the error display shows nothing for it.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};

class EFOpenError : public Exception {
 public:
  explicit EFOpenError(const std::string& fileName) : Exception("Cannot open file " + fileName) {}
};

class EFCreateError : public Exception {
 public:
  explicit EFCreateError(const std::string& fileName)
      : Exception("Cannot create file " + fileName) {}
};

class EWriteError : public Exception {
 public:
  EWriteError() : Exception("Stream write error") {}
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
