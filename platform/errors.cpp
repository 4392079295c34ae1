/*
 * Builds the errors of the platform layer: a status code, the text what() returns and, where
 * known, a file and a reason. The named functions return an Error for the caller to throw, while
 * ThrowIfFailed throws one itself from a failed pz::TStatus. IsAbort and CurrentErrorMessage look
 * at the exception being handled.
 */
#include "platform/errors.h"

#include <cstring>
#include <exception>
#include <new>
#include <utility>

namespace platform {

Error::Error(pz::TCode code) : Error(code, pz::StatusText(code)) {}

Error::Error(const std::string& text) : Error(pz::TCode::kFailed, text) {}

Error::Error(pz::TCode code, const std::string& text, std::string file, std::string reason)
    : std::runtime_error(text), code_(code), file_(std::move(file)), reason_(std::move(reason)) {}

std::string SystemReason(int errorNumber) {
  char buffer[256] = "";
  // The GNU strerror_r returns its text, which need not be in buffer.
  return ::strerror_r(errorNumber, buffer, sizeof buffer);
}

Error OpenError(const std::string& fileName, std::string reason) {
  return Error(pz::TCode::kOpenError, pz::OpenErrorText(fileName), fileName, std::move(reason));
}

Error CreateError(const std::string& fileName, std::string reason) {
  return Error(pz::TCode::kCreateError, pz::CreateErrorText(fileName), fileName, std::move(reason));
}

Error WriteError(std::string fileName, std::string reason) {
  return Error(pz::TCode::kWriteError, pz::kWriteErrorText, std::move(fileName), std::move(reason));
}

Error ReadError(std::string fileName, std::string reason) {
  return Error(pz::TCode::kReadError, pz::kReadErrorText, std::move(fileName), std::move(reason));
}

Error ListIndexError(long long index) {
  return Error(pz::TCode::kListIndex, pz::ListIndexText(index));
}

Error OverThePixelCap() {
  return Error(pz::TCode::kOutOfResources, pz::kOutOfResourcesText, {}, pz::kPixelCapReason);
}

// The size goes into the reason and what() keeps the general text: 40000 x 30000, or 1200000000
// pixels, is reported as "the picture is 40000 x 30000 pixels".
Error OverTheReadCap(std::int64_t width, std::int64_t height) {
  return Error(pz::TCode::kOutOfResources, pz::kOutOfResourcesText, {},
               "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels; one reduced as it is read has at most 2^30 = 1073741824");
}

Error UnsupportedClipboard() {
  return Error(pz::TCode::kUnsupportedClipboard, pz::kUnsupportedClipboardText);
}

Error Abort() {
  return Error(pz::TCode::kCancelled);
}

bool IsAbort() {
  try {
    // Rethrows the current exception to learn its type; outside a catch block there is none, and
    // this ends the program through std::terminate.
    throw;
  } catch (const Error& e) {
    // The code decides, so a cancelled status thrown by ThrowIfFailed counts as well as Abort().
    return e.Code() == pz::TCode::kCancelled;
  } catch (...) {
    return false;
  }
}

void ThrowIfFailed(const pz::TStatus& status) {
  if (status.Ok()) return;
  // status.text is the list's text, or the list's with its detail (the count of colours).
  throw Error(status.code, status.text.empty() ? pz::StatusText(status.code) : status.text, {},
              status.reason);
}

std::string CurrentErrorMessage() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    // Caught ahead of its base std::exception, whose handler would show the library's own wording
    // for a failed allocation.
    return pz::kOutOfMemoryText;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

}  // namespace platform
