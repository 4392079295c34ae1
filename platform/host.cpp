/*
 * Carries a host's exception past the library's callback: Step stores it and returns false, and
 * Rethrow raises it afterwards.
 */
#include "platform/host.h"

#include "core/status.h"

namespace platform {

std::string ErrorDisplayText(const std::string& message) {
  return pz::ErrorDisplayText(message);
}

bool THostProgress::Step(void* self, std::int64_t units) {
  auto* progress = static_cast<THostProgress*>(self);
  try {
    progress->host_.ProcessMessagesFor(units);
    return true;
  } catch (...) {
    progress->error_ = std::current_exception();
    return false;
  }
}

// error_ stays set, so another call raises it again.
void THostProgress::Rethrow() const {
  if (error_) std::rethrow_exception(error_);
}

}  // namespace platform
