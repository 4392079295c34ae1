/*
 * Translates between the ways errors are reported: errno values to text, the pz code's status
 * codes to exceptions, and the exception being handled to its message.
 */
#include "platform/errors.h"

#include <cstring>
#include <exception>
#include <new>

namespace platform {

std::string SystemReason(int errorNumber) {
  char buffer[256] = "";
  // The GNU strerror_r returns its text, which need not be in buffer.
  return ::strerror_r(errorNumber, buffer, sizeof buffer);
}

void ThrowIfFailed(const pz::TStatus& status) {
  using pz::TCode;
  switch (status.code) {
    case TCode::kOk:
      return;
    case TCode::kTooShort:
      throw ERawFileTooShort();
    case TCode::kOutOfResources:
      if (!status.reason.empty()) throw EOutOfResources(status.reason);
      throw EOutOfResources();
    case TCode::kOutOfMemory:
      throw EOutOfMemory();
    case TCode::kMemoryStream:
      throw EMemoryStreamError();
    case TCode::kIntOverflow:
      throw EIntOverflow();
    case TCode::kRangeError:
      throw ERangeError();
    case TCode::kWriteError:
      throw EWriteError();
    case TCode::kCancelled:
      throw EAbort();
    // These have no exception class of their own here: they leave the switch and carry the
    // status's own text.
    case TCode::kRefused:
    case TCode::kListIndex:
    case TCode::kTooManyColors:
    case TCode::kNotALevel:
    case TCode::kInvalidArgument:
      break;
  }
  throw Exception(status.text);
}

std::string CurrentErrorMessage() {
  try {
    // Rethrown so the handlers below can sort it by type; with no exception being handled, this
    // would end the program.
    throw;
  } catch (const std::bad_alloc&) {
    // Caught ahead of its base std::exception, to replace the library's wording.
    return EOutOfMemory().what();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

}  // namespace platform
