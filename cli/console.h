// How the command-line tool speaks and ends: exit statuses, one-line reports on stderr,
// and the host that turns the codec's message boxes into such lines.
#pragma once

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
// conversions never interleave.
void Report(const std::string& message);

// A line kept at the bottom of stderr (a progress bar) until replaced; "" removes it.
// Report prints its lines above it.
void SetStatusLine(const std::string& line);

// Message boxes become lines on stderr, answered with their default button; there are no
// window messages to process. Each line starts with prefix (a file name and ": " in
// batches); quiet drops the warnings.
class ConsoleHost : public platform::THost {
 public:
  explicit ConsoleHost(bool quiet, std::string prefix = "")
      : quiet_(quiet), prefix_(std::move(prefix)) {}
  platform::TMsgDlgBtn MessageDlg(const std::string& text, platform::TMsgDlgType type,
                                  platform::TMsgDlgButtons buttons) override;
  void ProcessMessages() override {}

 private:
  bool quiet_;
  std::string prefix_;
};

// "the picture has no pixels (W x H); nothing written"
std::string NoPixelsMessage(std::int32_t width, std::int32_t height);

}  // namespace cli
