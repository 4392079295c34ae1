#include "platform/errors.h"

#include <exception>
#include <new>

namespace platform {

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
