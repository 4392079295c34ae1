#include "cli/messages.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>

#include "cli/qt_pictures.h"
#include "platform/errors.h"
#include "platform/host.h"

namespace cli {

namespace {

// Qt and libtiff call their handlers in the thread that speaks, so each conversion of a
// batch keeps its own.
thread_local std::string lastQtMessage;
thread_local std::string lastTiffError;
thread_local std::string lastTiffWarning;
// Whether the last line of the held-back stderr is the current conversion's: not while
// several run at once.
std::atomic<bool> heldLineIsOurs{true};

std::mutex heldMutex;
int realStderr = -1;     // while stderr is held back
int heldStderr = -1;     // where the others' writes go meanwhile
off_t heldReadUpTo = 0;  // what has been looked at already

// The last line written to the held-back stderr since the previous call, or empty.
std::string TakeHeldLine() {
  std::lock_guard lock(heldMutex);
  if (heldStderr < 0) return {};
  const off_t end = ::lseek(heldStderr, 0, SEEK_END);
  constexpr off_t kTail = 4096;
  const off_t from = std::max(heldReadUpTo, end - kTail);
  heldReadUpTo = end;
  if (end <= from) return {};
  std::string text(static_cast<std::size_t>(end - from), '\0');
  const ssize_t n = ::pread(heldStderr, text.data(), text.size(), from);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
}

}  // namespace

void HoldClosedStandardStreams() {
  for (;;) {
    const int fd = ::open("/dev/null", O_RDONLY);
    if (fd < 0) return;
    if (fd > STDERR_FILENO) {
      ::close(fd);
      return;
    }
  }
}

bool Debugging() {
  return std::getenv("PALLARIZER_DEBUG") != nullptr;
}

void KeepComplaint(Complaint kind, const std::string& text) {
  switch (kind) {
    case Complaint::kQt:
      lastQtMessage = text;
      break;
    case Complaint::kTiffError:
      lastTiffError = text;
      break;
    case Complaint::kTiffWarning:
      lastTiffWarning = text;
      break;
  }
}

void ForgetComplaints() {
  lastQtMessage.clear();
  lastTiffError.clear();
  lastTiffWarning.clear();
}

void SeveralAtOnce(bool several) {
  heldLineIsOurs = !several;
}

HoldBackStderr::HoldBackStderr() {
  std::lock_guard lock(heldMutex);
  std::fflush(stderr);
  heldStderr = ::memfd_create("held-stderr", MFD_CLOEXEC);
  realStderr = heldStderr < 0 ? -1 : ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (realStderr < 0 || ::dup2(heldStderr, STDERR_FILENO) < 0) {
    if (realStderr >= 0) ::close(realStderr);
    if (heldStderr >= 0) ::close(heldStderr);
    realStderr = heldStderr = -1;  // nothing held back: stderr stays as it was
  }
  heldReadUpTo = 0;
}

HoldBackStderr::~HoldBackStderr() {
  std::lock_guard lock(heldMutex);
  if (heldStderr < 0) return;
  std::fflush(stderr);
  ::dup2(realStderr, STDERR_FILENO);
  if (Debugging()) {  // let the held-back lines out after all
    char buffer[4096];
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(heldStderr, buffer, sizeof buffer, at);
      if (n <= 0 || ::write(STDERR_FILENO, buffer, static_cast<std::size_t>(n)) != n) break;
      at += n;
    }
  }
  ::close(realStderr);
  ::close(heldStderr);
  realStderr = heldStderr = -1;
}

int StderrDescriptor() {
  std::lock_guard lock(heldMutex);
  return realStderr >= 0 ? realStderr : STDERR_FILENO;
}

std::string FailureText(const std::string& namedAlready) {
  std::string file;
  std::string reason;
  try {
    throw;
  } catch (const platform::Error& e) {
    file = e.File();
    reason = e.Reason();
  } catch (...) {
  }
  const std::string message = platform::CurrentErrorMessage();
  std::string complaint = TakeHeldLine();
  if (!heldLineIsOurs) complaint.clear();
  for (const std::string* own : {&lastTiffWarning, &lastTiffError, &lastQtMessage})
    if (!own->empty()) complaint = *own;
  ForgetComplaints();
  // Qt's TIFF reader gives libtiff "foo" as the name of every file: no file of the user's.
  if (complaint.starts_with("foo: ")) complaint.erase(0, 5);
  const std::string prefix = file.empty() || file == namedAlready ? "" : file + ": ";
  if (!reason.empty()) return prefix + message + " (" + reason + ")";
  if (!complaint.empty()) return prefix + message + " (" + complaint + ")";
  return prefix + platform::ErrorDisplayText(message);
}

bool FlushStandardOutput(std::string& reason) {
  errno = 0;
  std::cout.flush();
  if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good()) return true;
  reason = platform::SystemReason(errno != 0 ? errno : EIO);
  return false;
}

}  // namespace cli
