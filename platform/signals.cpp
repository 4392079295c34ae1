#include "platform/signals.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace platform {

namespace {

// Few saves run at once (one per command); the slots are fixed so that the signal handler
// touches no heap.
constexpr int kSlots = 8;

enum SlotState : int { kFree, kFilling, kReady };

std::atomic<int> slotState[kSlots];
char slotName[kSlots][PATH_MAX];

void RemoveTemporariesAndDie(int signalNumber) {
  for (int i = 0; i < kSlots; ++i)
    if (slotState[i].load() == kReady) ::unlink(slotName[i]);
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

}  // namespace

void HandleTerminationSignals() {
  ::signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = RemoveTemporariesAndDie;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&action.sa_mask, s);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction old {};
    // A signal the caller's parent chose to ignore stays ignored (nohup).
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
}

int RegisterTemporaryFile(const std::string& name) {
  if (name.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (slotState[i].compare_exchange_strong(expected, kFilling)) {
      std::memcpy(slotName[i], name.c_str(), name.size() + 1);
      slotState[i].store(kReady);
      return i;
    }
  }
  return -1;
}

void UnregisterTemporaryFile(int slot) {
  if (slot >= 0 && slot < kSlots) slotState[slot].store(kFree);
}

}  // namespace platform
