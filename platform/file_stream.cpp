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

TFileReadStream::TFileReadStream(const std::string& fileName) : buffer_(kBufferSize) {
  fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw EFOpenError(fileName);
  struct stat st {};
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    throw EFOpenError(fileName);
  }
  size_ = st.st_size;
}

TFileReadStream::~TFileReadStream() {
  if (fd_ >= 0) ::close(fd_);  // closing drops the lock
}

bool TFileReadStream::Refill() {
  bufferStart_ = Position();
  next_ = 0;
  end_ = 0;
  for (;;) {
    const ssize_t n = ::pread(fd_, buffer_.data(), buffer_.size(), bufferStart_);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // end of file, or unreadable: treated as the end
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
  if (position >= bufferStart_ && position <= bufferStart_ + static_cast<std::int64_t>(end_)) {
    next_ = static_cast<std::size_t>(position - bufferStart_);
  } else {
    bufferStart_ = position;
    next_ = 0;
    end_ = 0;
  }
}

}  // namespace platform
