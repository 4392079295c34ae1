// How the command-line tool speaks and ends: exit statuses, one-line reports on stderr,
// and the host that turns the window's message boxes into such lines.
#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/host.h"

namespace cli {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;

// A command line that cannot run as given: one line on stderr and exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure the command line tool words itself; its message is printed as it is.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Prints "pallarizer-cli: message" on stderr in one write, so that lines from parallel
// conversions never interleave; what a terminal would obey in it is spelled out (Printable).
void Report(const std::string& message);

// From now on every line says shown where it would say file: standard input is read
// through a file name of the system's, which means nothing to the user.
void ShowInLinesAs(const std::string& file, const std::string& shown);

// A line kept at the bottom of stderr (a progress bar) until replaced; "" removes it.
// Report prints its lines above it.
void SetStatusLine(const std::string& line);

// What the window would show in a box becomes a line on stderr; there are no window
// messages to process. Each line starts with prefix (a file name and ": " in
// batches); quiet drops the warnings.
class ConsoleHost : public platform::THost {
 public:
  explicit ConsoleHost(bool quiet, std::string prefix = "")
      : quiet_(quiet), prefix_(std::move(prefix)) {}
  // "Warning: text" or "Error: text".
  void Notify(platform::TNotice notice, const std::string& text) override;
  // The library's progress comes here once per step of its long loops (a pixel of the colour count,
  // a run byte of the loader): it counts the steps, for a progress bar.
  void ProcessMessages() override { steps_.fetch_add(1, std::memory_order_relaxed); }
  void ProcessMessagesFor(std::int64_t calls) override {
    steps_.fetch_add(calls, std::memory_order_relaxed);
  }

  // Names the number of steps the next long loop takes, and starts counting anew.
  void ExpectSteps(std::int64_t steps) {
    expected_ = steps;
    steps_ = 0;
  }
  // The part of the expected steps done so far, 0 to 1.
  double Done() const;

 private:
  bool quiet_;
  std::string prefix_;
  std::atomic<std::int64_t> steps_{0};
  std::atomic<std::int64_t> expected_{0};
};

// "the picture has no pixels (W x H); nothing written"
std::string NoPixelsMessage(std::int32_t width, std::int32_t height);

}  // namespace cli
