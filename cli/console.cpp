/*
 * Writes message lines to stderr and redraws an optional status line beneath them. One mutex
 * guards the status text and the renaming pair, and is held through the output, so the stored
 * status matches the screen. Notify goes through Report, while Done takes no lock and reads atomic
 * counters.
 */
#include "cli/console.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "cli/messages.h"
#include "cli/printable.h"

namespace cli {

namespace {

std::mutex stderrMutex;
std::string statusLine;   // on screen, below the reports
std::string renamedFile;  // said as shownName in every line
std::string shownName;

constexpr char kEraseLine[] = "\r\033[K";

// Call with stderrMutex held: a partial write is continued by another call, and other text could
// slip between.
void WriteStderr(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(StderrDescriptor(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to complain to
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void ShowInLinesAs(const std::string& file, const std::string& shown) {
  std::lock_guard lock(stderrMutex);
  renamedFile = file;
  shownName = shown;
}

void Report(const std::string& message) {
  std::lock_guard lock(stderrMutex);
  std::string text = message;
  // Resumes after the inserted name, so a shownName containing renamedFile is not replaced
  // endlessly.
  for (std::size_t at = 0;
       !renamedFile.empty() && (at = text.find(renamedFile, at)) != std::string::npos;
       at += shownName.size())
    text.replace(at, renamedFile.size(), shownName);
  // Names in the message may hold anything; the line stays one line, and inert.
  const std::string line = "pallarizer-cli: " + Printable(text) + "\n";
  WriteStderr(statusLine.empty() ? line : kEraseLine + line + statusLine);
}

void SetStatusLine(const std::string& line) {
  std::lock_guard lock(stderrMutex);
  // With nothing to erase, no escape codes are sent.
  if (line.empty() && statusLine.empty()) return;
  WriteStderr(kEraseLine + line);
  statusLine = line;
}

void ConsoleHost::Notify(platform::TNotice notice, const std::string& text) {
  const bool warning = notice == platform::TNotice::kWarning;
  if (!(quiet_ && warning)) Report(prefix_ + (warning ? "Warning: " : "Error: ") + text);
}

double ConsoleHost::Done() const {
  // Read once, so the value tested is also the divisor if ExpectSteps runs meanwhile.
  const std::int64_t expected = expected_;
  if (expected <= 0) return 0;
  // Steps can exceed the estimate: 150 of 100 gives 1.0.
  return std::min(1.0, static_cast<double>(steps_) / static_cast<double>(expected));
}

std::string NoPixelsMessage(std::int32_t width, std::int32_t height) {
  return "the picture has no pixels (" + std::to_string(width) + " x " + std::to_string(height) +
         "); nothing written";
}

}  // namespace cli
