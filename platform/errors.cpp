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

std::string CurrentErrorMessage() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return EOutOfMemory().what();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

}  // namespace platform
