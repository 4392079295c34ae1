// What the library's file wrappers ask of the program around it: telling the user of a warning
// or an error, and the processing of waiting window messages. The window, the command-line tool and
// the tests each implement THost in their own way.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "core/pixels.h"

namespace platform {

// What the file wrappers tell the user of: a warning lets the command go on, an error
// ends it.
enum class TNotice { kWarning, kError };

// The text the default error display shows for an error message: the message, with "."
// appended when its last character sorts after ".".
std::string ErrorDisplayText(const std::string& message);

class THost {
 public:
  virtual ~THost() = default;
  // Tells the user of text and returns once they have seen it: the window shows a box,
  // the command-line tool prints a line.
  virtual void Notify(TNotice notice, const std::string& text) = 0;
  // Handles the window messages that are waiting, then returns at once. May raise
  // Abort when the program is closing, to end the running command.
  virtual void ProcessMessages() = 0;
  // Stands for `calls` calls of ProcessMessages in a row. The library's long loops make one
  // such call per block of pixels or run bytes instead of one call after each, so that a
  // host with nothing to do, or one that looks at the clock, costs nothing per pixel.
  virtual void ProcessMessagesFor(std::int64_t calls) {
    for (; calls > 0; --calls) ProcessMessages();
  }
};

// How many pixels or run bytes the library handles before it lets the host process
// messages for them: small enough to keep a window responsive.
constexpr std::int64_t kMessageBatch = pz::kProgressBatch;

// The library's progress callback, calling host.ProcessMessagesFor. What the host raises
// (Abort when the program is closing) cancels the job and is raised again by Rethrow()
// once the library has returned.
class THostProgress {
 public:
  explicit THostProgress(THost& host) : host_(host) {}
  pz::TProgress Callback() { return {&THostProgress::Step, this}; }
  // Raises what the host raised, if anything.
  void Rethrow() const;

 private:
  static bool Step(void* self, std::int64_t units);
  THost& host_;
  std::exception_ptr error_;
};

// A host with nobody in front of it (benchmarks, fuzzing): nobody is told anything and
// there are no window messages.
class TUnattendedHost : public THost {
 public:
  void Notify(TNotice, const std::string&) override {}
  void ProcessMessages() override {}
  void ProcessMessagesFor(std::int64_t) override {}
};

}  // namespace platform
