/*
 * Reads a regular file through a descriptor that stays locked while the object lives. Read hands
 * out bytes from a buffered window and calls Refill when next_ reaches end_. The read position is
 * bufferStart_ + next_, kept here and not in the descriptor, because the reads use pread. Seek
 * moves inside the window or empties it, while ReadAll bypasses it and leaves the position alone.
 */
#include "platform/file_stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/errors.h"

namespace platform {

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
}

TFileReadStream::TFileReadStream(const std::string& fileName)
    : name_(fileName), buffer_(kBufferSize) {
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer; it has no effect on the
  // reads of a regular file, the only kind kept open.
  fd_ = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) throw OpenError(fileName, SystemReason(errno));
  struct stat st {};
  std::string reason;
  if (::fstat(fd_, &st) != 0)
    reason = SystemReason(errno);
  else if (S_ISDIR(st.st_mode))
    reason = SystemReason(EISDIR);
  else if (!S_ISREG(st.st_mode))
    reason = kNotARegularFile;
  else if (::flock(fd_, LOCK_EX | LOCK_NB) != 0)
    reason = errno == EWOULDBLOCK ? kHeldByAnotherProgram : SystemReason(errno);
  // A constructor that throws gets no destructor call, so the descriptor is closed here; reason
  // already holds the errno text, which close could change.
  if (!reason.empty()) {
    ::close(fd_);
    throw OpenError(fileName, reason);
  }
  size_ = st.st_size;
}

TFileReadStream::~TFileReadStream() {
  if (fd_ >= 0) ::close(fd_);  // closing drops the lock
}

bool TFileReadStream::Refill() {
  // Taken before next_ is cleared, since Position() adds it; at the end of the file or on an error
  // the window stays empty at the same position.
  bufferStart_ = Position();
  next_ = 0;
  end_ = 0;
  for (;;) {
    const ssize_t n = ::pread(fd_, buffer_.data(), buffer_.size(), bufferStart_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ReadError(name_, SystemReason(errno));
    if (n == 0) return false;
    end_ = static_cast<std::size_t>(n);
    return true;
  }
}

std::size_t TFileReadStream::Read(void* buffer, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t copied = 0;
  while (copied < count) {
    if (next_ == end_ && !Refill()) break;
    const std::size_t n = std::min(count - copied, end_ - next_);
    std::memcpy(out + copied, buffer_.data() + next_, n);
    next_ += n;
    copied += n;
  }
  return copied;
}

void TFileReadStream::Seek(std::int64_t position) {
  position = std::clamp<std::int64_t>(position, 0, size_);
  // The window's end counts as inside: with bufferStart_ 65536 and end_ 100, position 65636 gives
  // next_ 100, and the next Read refills from there.
  if (position >= bufferStart_ && position <= bufferStart_ + static_cast<std::int64_t>(end_)) {
    next_ = static_cast<std::size_t>(position - bufferStart_);
  } else {
    bufferStart_ = position;
    next_ = 0;
    end_ = 0;
  }
}

TFileBytes TFileReadStream::ReadAll(std::int64_t most) {
  TFileBytes bytes;
  try {
    bytes.resize(static_cast<std::size_t>(std::clamp<std::int64_t>(most, 0, size_)));
  } catch (const std::exception&) {  // bad_alloc, length_error
    throw Error(pz::TCode::kOutOfResources);
  }
  std::size_t done = 0;
  // One pread may return less than asked, so each pass continues at done.
  while (done < bytes.size()) {
    const ssize_t n =
        ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ReadError(name_, SystemReason(errno));
    if (n == 0) break;  // the file shrank: what is there is the file
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

TFileBytes ReadWholeFile(const std::string& fileName) {
  TFileReadStream file(fileName);
  return file.ReadAll();
}

}  // namespace platform
