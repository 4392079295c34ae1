#include "platform/save_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>

#include "platform/errors.h"
#include "platform/file_identity.h"
#include "platform/signals.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
// The writeback of a large file is started every so many bytes as it is written, so that
// the disk works while the rest is made and the sync at the end finds little left to do.
constexpr std::int64_t kWritebackStep = std::int64_t{8} << 20;

std::string FolderOf(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  return folder.empty() ? std::string(".") : folder.string();
}

// The longest file name the folder takes.
std::size_t NameLimitIn(const std::string& folder) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// A random number for temporary names. std::random_device costs tens of microseconds a
// value, most of a small batch's time, so it only seeds a generator once per process (and
// again in a forked child, which would otherwise repeat its parent's names). The batch's
// workers share it.
std::uint64_t RandomForNames() {
  static std::mutex mutex;
  static std::mt19937_64 generator;
  static pid_t seededIn = 0;
  const std::lock_guard<std::mutex> lock(mutex);
  if (seededIn != ::getpid()) {
    std::random_device random;
    std::seed_seq seed{random(), random(), random(), random()};
    generator.seed(seed);
    seededIn = ::getpid();
  }
  return generator();
}

// A name for a temporary file next to target, not in use when it was made. It fits
// wherever the target's name fits: the target's name is shortened (at a character's
// start) to leave room for what is added.
std::string TempNameFor(const std::string& target) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  constexpr std::uint64_t kCount = sizeof kLetters - 1;
  // Eight letters from one 64-bit draw (36^8 < 2^42).
  std::uint64_t random = RandomForNames();
  const fs::path path(target);
  std::string suffix = ".";
  for (int i = 0; i < 8; ++i, random /= kCount) suffix += kLetters[random % kCount];
  suffix += ".tmp";
  std::string name = path.filename().string();
  const std::size_t limit = NameLimitIn(FolderOf(target));
  if (1 + name.size() + suffix.size() > limit) {
    std::size_t keep = limit > suffix.size() + 1 ? limit - suffix.size() - 1 : 0;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    name.resize(keep);
  }
  return (path.parent_path() / ("." + name + suffix)).string();
}

// Makes a file under a new random name next to target with make(name), which returns false
// with errno set when it cannot; the name is registered for removal by a termination signal
// before the file exists. The name lands in name and the registration in slot; false with
// errno set, name empty, when no name could be made.
bool MakeTemporaryName(const std::string& target,
                       const std::function<bool(const std::string&)>& make, std::string& name,
                       int& slot) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = TempNameFor(target);
    slot = RegisterTemporaryFileToMake(name);
    if (slot < 0) {
      // Unregistered, a signal would leave the file behind.
      errno = name.size() >= PATH_MAX ? ENAMETOOLONG : ENOMEM;
      name.clear();
      return false;
    }
    if (make(name)) {
      TemporaryFileMade(slot);
      return true;
    }
    const int error = errno;
    UnregisterTemporaryFile(slot);
    slot = -1;
    name.clear();
    errno = error;
    if (error != EEXIST) return false;
  }
  return false;
}

// Gives the unnamed file fd the name tempName. False with errno set when it cannot.
bool LinkUnnamedFile(int fd, const std::string& tempName) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tempName.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return true;
  if (errno == EEXIST) return false;
  // Without /proc; this way needs a privilege most users lack.
  return ::linkat(fd, "", AT_FDCWD, tempName.c_str(), AT_EMPTY_PATH) == 0;
}

std::string TargetReason(int fd, struct stat& st) {
  if (::fstat(fd, &st) != 0) return SystemReason(errno);
  if (S_ISDIR(st.st_mode)) return SystemReason(EISDIR);
  if (!S_ISREG(st.st_mode)) return kNotARegularFile;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    return errno == EWOULDBLOCK ? kHeldByAnotherProgram : SystemReason(errno);
  return {};
}

}  // namespace

void CheckSaveName(const std::string& fileName) {
  const std::string target = FollowLinks(fileName);
  const std::string name = fs::path(target).filename().string();
  if (target.size() >= PATH_MAX || name.size() > NameLimitIn(FolderOf(target)))
    throw CreateError(fileName, SystemReason(ENAMETOOLONG));
}

TSaveFile::TSaveFile(const std::string& fileName)
    : fileName_(fileName), target_(FollowLinks(fileName)) {
  // Opening the existing target for writing, without truncating it, checks that it may be
  // written and lets us lock it. O_NONBLOCK keeps a FIFO from hanging the open.
  targetFd_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (targetFd_ < 0 && errno != ENOENT) {
    // A FIFO without a reader refuses a non-blocking open for writing with ENXIO.
    throw CreateError(fileName_, errno == ENXIO ? kNotARegularFile : SystemReason(errno));
  }
  if (targetFd_ >= 0) {
    struct stat st {};
    const std::string reason = TargetReason(targetFd_, st);
    if (!reason.empty()) {
      ::close(targetFd_);
      throw CreateError(fileName_, reason);
    }
    targetMode_ = st.st_mode & 07777;
  }
  // An unnamed file, where the file system makes them, gets its name only once complete:
  // a program killed while writing leaves nothing behind.
  tempFd_ = ::open(FolderOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (tempFd_ < 0) {
    // 0666 lets the umask decide, as for any new file.
    MakeTemporaryName(
        target_,
        [this](const std::string& name) {
          tempFd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
          return tempFd_ >= 0;
        },
        tempName_, tempSlot_);
  }
  if (tempFd_ < 0 || ::flock(tempFd_, LOCK_EX | LOCK_NB) != 0) {
    const std::string reason = SystemReason(errno);
    if (tempFd_ >= 0) {
      ::close(tempFd_);
      if (!tempName_.empty()) ::unlink(tempName_.c_str());
      UnregisterTemporaryFile(tempSlot_);
    }
    if (targetFd_ >= 0) ::close(targetFd_);
    throw CreateError(fileName_, reason);
  }
  buffer_.reserve(kBufferSize);
}

TSaveFile::~TSaveFile() {
  if (tempFd_ >= 0) ::close(tempFd_);
  if (!committed_ && !tempName_.empty()) ::unlink(tempName_.c_str());
  UnregisterTemporaryFile(tempSlot_);
  if (targetFd_ >= 0) ::close(targetFd_);  // closing drops the lock
}

void TSaveFile::Write(const void* data, std::size_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // A block as large as the buffer goes out as it is, without a copy.
  if (count >= kBufferSize) {
    Flush();
    WriteOut(bytes, count);
    return;
  }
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

void TSaveFile::Rewrite(std::size_t offset, const void* data, std::size_t count) {
  Flush();
  WriteOut(static_cast<const std::uint8_t*>(data), count, static_cast<std::int64_t>(offset));
}

void TSaveFile::Flush() {
  WriteOut(buffer_.data(), buffer_.size());
  buffer_.clear();
}

void TSaveFile::WriteOut(const std::uint8_t* bytes, std::size_t count, std::int64_t at) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = at < 0 ? ::write(tempFd_, bytes + done, count - done)
                             : ::pwrite(tempFd_, bytes + done, count - done,
                                        static_cast<off_t>(at + static_cast<std::int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    // Disk full, file size limit, I/O error.
    if (n <= 0) throw WriteError(fileName_, SystemReason(n < 0 ? errno : ENOSPC));
    done += static_cast<std::size_t>(n);
  }
  if (at >= 0) return;
  appended_ += static_cast<std::int64_t>(count);
  if (appended_ - writebackFrom_ >= kWritebackStep) {
    ::sync_file_range(tempFd_, writebackFrom_, appended_ - writebackFrom_, SYNC_FILE_RANGE_WRITE);
    writebackFrom_ = appended_;
  }
}

namespace {
thread_local TSaveGroup* currentGroup = nullptr;

// Makes the renames in folder durable. The new files are in place already, so a folder
// that cannot be synced (some file systems refuse) does not turn the save into a failure.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}
}  // namespace

void TSaveFile::Commit() {
  Flush();
  if (currentGroup != nullptr) {
    // Start the writeback now; the group's sync then finds most of it done.
    ::sync_file_range(tempFd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    auto handed = std::unique_ptr<TSaveFile>(new TSaveFile);
    std::swap(handed->fileName_, fileName_);
    std::swap(handed->target_, target_);
    std::swap(handed->tempName_, tempName_);
    std::swap(handed->tempSlot_, tempSlot_);
    std::swap(handed->targetFd_, targetFd_);
    std::swap(handed->tempFd_, tempFd_);
    handed->targetMode_ = targetMode_;
    currentGroup->saves_.push_back(std::move(handed));
    return;
  }
  Place(false);
  SyncFolder(FolderOf(target_));
}

void TSaveFile::Place(bool synced) {
  if (!synced && ::fsync(tempFd_) != 0) throw WriteError(fileName_, SystemReason(errno));
  if (targetFd_ >= 0 && ::fchmod(tempFd_, targetMode_) != 0)
    throw WriteError(fileName_, SystemReason(errno));
  // rename() replaces a file only by name, so an unnamed file gets one first, for the
  // moment until the rename.
  if (tempName_.empty() &&
      !MakeTemporaryName(
          target_, [this](const std::string& name) { return LinkUnnamedFile(tempFd_, name); },
          tempName_, tempSlot_))
    throw CreateError(fileName_, SystemReason(errno));
  if (::rename(tempName_.c_str(), target_.c_str()) != 0)
    throw CreateError(fileName_, SystemReason(errno));
  committed_ = true;
  UnregisterTemporaryFile(tempSlot_);
  tempSlot_ = -1;
}

TSaveGroup::TSaveGroup() : outer_(currentGroup) {
  currentGroup = this;
}

TSaveGroup::~TSaveGroup() {
  currentGroup = outer_;
}

std::vector<std::pair<std::string, std::exception_ptr>> TSaveGroup::Finish() {
  std::vector<std::pair<std::string, std::exception_ptr>> failures;
  // One syncfs for the files of each file system: one flush of the disk's cache where a
  // sync of each file flushed it once a file. It reports any writeback error on the file
  // system since its descriptor was opened, so it is asked of the group's first file there,
  // opened before any of the group's writes; an error fails every file of that system.
  std::map<dev_t, int> errorOf;
  std::vector<dev_t> deviceOf;
  for (const std::unique_ptr<TSaveFile>& save : saves_) {
    struct stat st {};
    const bool known = ::fstat(save->tempFd_, &st) == 0;
    deviceOf.push_back(known ? st.st_dev : 0);
    if (known && !errorOf.contains(st.st_dev))
      errorOf[st.st_dev] = ::syncfs(save->tempFd_) == 0 ? 0 : errno;
  }
  std::vector<std::string> folders;
  for (std::size_t i = 0; i < saves_.size(); ++i) {
    const std::unique_ptr<TSaveFile>& save = saves_[i];
    try {
      const auto error = errorOf.find(deviceOf[i]);
      if (error != errorOf.end() && error->second != 0)
        throw WriteError(save->fileName_, SystemReason(error->second));
      save->Place(error != errorOf.end());
      const std::string folder = FolderOf(save->target_);
      if (std::find(folders.begin(), folders.end(), folder) == folders.end())
        folders.push_back(folder);
    } catch (...) {
      failures.emplace_back(save->fileName_, std::current_exception());
    }
  }
  for (const std::string& folder : folders) SyncFolder(folder);
  saves_.clear();  // closes the files, dropping the targets' locks
  return failures;
}

}  // namespace platform
