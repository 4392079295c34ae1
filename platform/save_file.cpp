#include "platform/save_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>

#include "platform/errors.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// Follows symbolic links to the file they name, also when that file does not exist yet.
std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {  // past that, open() reports the loop
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) break;
    const fs::path link = fs::read_symlink(path, ec);
    if (ec) break;
    path = (link.is_absolute() ? link : fs::path(path).parent_path() / link).string();
  }
  return path;
}

std::string FolderOf(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  return folder.empty() ? std::string(".") : folder.string();
}

// Creates a new file with a random name next to target; the name lands in tempName.
int CreateTempFile(const std::string& target, std::string& tempName) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  const fs::path path(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix(8, ' ');
    for (char& c : suffix) c = kLetters[pick(random)];
    tempName =
        (path.parent_path() / ("." + path.filename().string() + "." + suffix + ".tmp")).string();
    // 0666 lets the umask decide, as for any new file.
    const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

TSaveFile::TSaveFile(const std::string& fileName)
    : fileName_(fileName), target_(FollowLinks(fileName)) {
  // Opening the existing target for writing, without truncating it, checks that it may be
  // written and lets us lock it. O_NONBLOCK keeps a FIFO from hanging the open.
  targetFd_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (targetFd_ < 0 && errno != ENOENT) throw EFCreateError(fileName_);
  if (targetFd_ >= 0) {
    struct stat st {};
    if (::flock(targetFd_, LOCK_EX | LOCK_NB) != 0 || ::fstat(targetFd_, &st) != 0 ||
        !S_ISREG(st.st_mode)) {
      ::close(targetFd_);
      throw EFCreateError(fileName_);
    }
    targetMode_ = st.st_mode & 07777;
  }
  tempFd_ = CreateTempFile(target_, tempName_);
  if (tempFd_ < 0 || ::flock(tempFd_, LOCK_EX | LOCK_NB) != 0) {
    if (tempFd_ >= 0) {
      ::close(tempFd_);
      ::unlink(tempName_.c_str());
    }
    if (targetFd_ >= 0) ::close(targetFd_);
    throw EFCreateError(fileName_);
  }
  buffer_.reserve(kBufferSize);
}

TSaveFile::~TSaveFile() {
  if (tempFd_ >= 0) ::close(tempFd_);
  if (!committed_) ::unlink(tempName_.c_str());
  if (targetFd_ >= 0) ::close(targetFd_);  // closing drops the lock
}

void TSaveFile::Write(const void* data, std::size_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (count > 0) {
    if (buffer_.size() == kBufferSize) Flush();
    const std::size_t n = std::min(count, kBufferSize - buffer_.size());
    buffer_.insert(buffer_.end(), bytes, bytes + n);
    bytes += n;
    count -= n;
  }
}

void TSaveFile::WriteInt32(std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                 static_cast<std::uint8_t>(v >> 16),
                                 static_cast<std::uint8_t>(v >> 24)};
  Write(bytes, sizeof bytes);
}

void TSaveFile::Flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(tempFd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw EWriteError();  // disk full, file size limit, I/O error
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

void TSaveFile::Commit() {
  Flush();
  if (::fsync(tempFd_) != 0) throw EWriteError();
  if (targetFd_ >= 0 && ::fchmod(tempFd_, targetMode_) != 0) throw EWriteError();
  if (::rename(tempName_.c_str(), target_.c_str()) != 0) throw EFCreateError(fileName_);
  committed_ = true;
  // Make the rename itself durable. The new file is in place already, so a folder that
  // cannot be synced (some file systems refuse) does not turn the save into a failure.
  const int folder = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

}  // namespace platform
