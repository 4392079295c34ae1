#include "platform/signals.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <new>

namespace platform {

namespace {

// Every named temporary file of the process has a slot: a batch's workers each name one at
// a time, and saves held for a group may keep theirs (where the file system makes no unnamed
// files) until the group ends. Slots come in chunks made as they are needed and never freed,
// so that the signal handler reads them without touching the heap's bookkeeping.
constexpr int kChunkSlots = 64;
constexpr int kChunks = 4096;  // 262,144 files at once: far beyond any limit of open files

// kMaking: the owner thread is making the file under the name. A handler on another
// thread waits for it to finish, or the file could appear after the removals.
enum SlotState : int { kFree, kFilling, kMaking, kReady };

struct TSlot {
  std::atomic<int> state{kFree};
  std::atomic<pid_t> owner{0};
  char name[PATH_MAX];
};

struct TChunk {
  TSlot slots[kChunkSlots];
};

// Filled from the front; the handler stops at the first chunk not yet made.
std::atomic<TChunk*> chunks[kChunks];

// Set before the handler looks at the slots; a thread that sees it makes no file. Both
// sides are sequentially consistent: either the maker sees the handler has begun, or the
// handler sees the slot in kMaking and waits.
std::atomic<bool> ending{false};

TSlot* SlotAt(int slot) {
  if (slot < 0 || slot >= kChunks * kChunkSlots) return nullptr;
  TChunk* chunk = chunks[slot / kChunkSlots].load();
  return chunk != nullptr ? &chunk->slots[slot % kChunkSlots] : nullptr;
}

// Calls f on every slot made so far.
template <typename F>
void ForEachSlot(F f) {
  for (auto& c : chunks) {
    TChunk* chunk = c.load();
    if (chunk == nullptr) return;
    for (TSlot& slot : chunk->slots) f(slot);
  }
}

void RemoveTemporariesAndDie(int signalNumber) {
  // This thread makes no file any more (it never returns from here): a file it was making
  // is removed with the others, and no handler waits for it.
  const pid_t self = ::gettid();
  ForEachSlot([self](TSlot& slot) {
    int making = kMaking;
    if (slot.owner.load() == self) slot.state.compare_exchange_strong(making, kReady);
  });
  // Signals handled on two threads at once: the first ends the program.
  if (ending.exchange(true))
    for (;;) ::pause();
  const struct timespec pause { 0, 100000 };
  ForEachSlot([&pause](TSlot& slot) {
    while (slot.state.load() == kMaking)
      ::nanosleep(&pause, nullptr);  // making a file takes one call: the wait is short
  });
  ForEachSlot([](TSlot& slot) {
    if (slot.state.load() == kReady) ::unlink(slot.name);
  });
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
  for (int c = 0; c < kChunks; ++c) {
    TChunk* chunk = chunks[c].load();
    if (chunk == nullptr) {
      // Only the next chunk is ever made, so the chunks made stay at the front.
      auto* made = new (std::nothrow) TChunk;
      if (made == nullptr) return -1;
      if (chunks[c].compare_exchange_strong(chunk, made))
        chunk = made;
      else
        delete made;  // another thread made it first: chunk is theirs
    }
    for (int i = 0; i < kChunkSlots; ++i) {
      TSlot& slot = chunk->slots[i];
      int expected = kFree;
      if (slot.state.compare_exchange_strong(expected, kFilling)) {
        std::memcpy(slot.name, name.c_str(), name.size() + 1);
        slot.owner.store(::gettid());
        slot.state.store(state);
        return c * kChunkSlots + i;
      }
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
  if (TSlot* s = SlotAt(slot)) s->state.store(kReady);
}

void UnregisterTemporaryFile(int slot) {
  if (TSlot* s = SlotAt(slot)) s->state.store(kFree);
}

}  // namespace platform
