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

// kMaking: the owner thread is making the file under the name. A handler on another
// thread waits for it to finish, or the file could appear after the removals.
enum SlotState : int { kFree, kFilling, kMaking, kReady };

std::atomic<int> slotState[kSlots];
std::atomic<pid_t> slotOwner[kSlots];
char slotName[kSlots][PATH_MAX];

// Set before the handler looks at the slots; a thread that sees it makes no file. Both
// sides are sequentially consistent: either the maker sees the handler has begun, or the
// handler sees the slot in kMaking and waits.
std::atomic<bool> ending{false};

void RemoveTemporariesAndDie(int signalNumber) {
  // This thread makes no file any more (it never returns from here): a file it was making
  // is removed with the others, and no handler waits for it.
  const pid_t self = ::gettid();
  for (int i = 0; i < kSlots; ++i) {
    int making = kMaking;
    if (slotOwner[i].load() == self) slotState[i].compare_exchange_strong(making, kReady);
  }
  // Signals handled on two threads at once: the first ends the program.
  if (ending.exchange(true))
    for (;;) ::pause();
  const struct timespec pause { 0, 100000 };
  for (int i = 0; i < kSlots; ++i)
    while (slotState[i].load() == kMaking)
      ::nanosleep(&pause, nullptr);  // making a file takes one call: the wait is short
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

namespace {

int Register(const std::string& name, SlotState state) {
  if (name.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (slotState[i].compare_exchange_strong(expected, kFilling)) {
      std::memcpy(slotName[i], name.c_str(), name.size() + 1);
      slotOwner[i].store(::gettid());
      slotState[i].store(state);
      return i;
    }
  }
  return -1;
}

}  // namespace

int RegisterTemporaryFile(const std::string& name) {
  return Register(name, kReady);
}

int RegisterTemporaryFileToMake(const std::string& name) {
  const int slot = Register(name, kMaking);
  if (ending.load()) {
    UnregisterTemporaryFile(slot);
    for (;;) ::pause();  // the handler on another thread is ending the program
  }
  return slot;
}

void TemporaryFileMade(int slot) {
  if (slot >= 0 && slot < kSlots) slotState[slot].store(kReady);
}

void UnregisterTemporaryFile(int slot) {
  if (slot >= 0 && slot < kSlots) slotState[slot].store(kFree);
}

}  // namespace platform
