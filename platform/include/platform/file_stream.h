// A file opened for reading and held exclusively while open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Elements left uninitialised when a vector grows: a buffer a file is read into is written
// once. Plain pages, not huge ones: a file as large as the picture it holds would double
// the huge pages a conversion asks for, whose first touch costs most where the memory has
// lain free for a while.
template <class T>
struct TUnclearedAllocator : std::allocator<T> {
  TUnclearedAllocator() = default;
  template <class U>
  TUnclearedAllocator(const TUnclearedAllocator<U>&) noexcept {}
  template <class U>
  struct rebind {
    using other = TUnclearedAllocator<U>;
  };
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0)
      ::new (static_cast<void*>(p)) U;
    else
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// A whole file in memory.
using TFileBytes = std::vector<std::uint8_t, TUnclearedAllocator<std::uint8_t>>;

// Opens a file for reading. While it is open the file carries an exclusive advisory
// lock (flock), so every other open of it through this layer fails. Reads are buffered
// and stop at the end of the file; a failing read (an I/O error) raises ReadError.
class TFileReadStream {
 public:
  // Raises OpenError ("Cannot open file <name>") when the file cannot be opened, is not
  // a regular file or another holder has it locked. Opening never waits (a FIFO, a device
  // or a lock held elsewhere fails at once).
  explicit TFileReadStream(const std::string& fileName);
  ~TFileReadStream();
  TFileReadStream(const TFileReadStream&) = delete;
  TFileReadStream& operator=(const TFileReadStream&) = delete;

  // Copies up to count bytes and returns how many; fewer (0 at the very end) at the end
  // of the file, leaving the rest of buffer untouched.
  std::size_t Read(void* buffer, std::size_t count);

  // Reads one byte; false at the end of the file.
  bool ReadByte(std::uint8_t& byte) {
    if (next_ < end_) {
      byte = buffer_[next_++];
      return true;
    }
    return Read(&byte, 1) == 1;
  }

  std::int64_t Position() const { return bufferStart_ + static_cast<std::int64_t>(next_); }
  // The file's size when it was opened.
  std::int64_t Size() const { return size_; }
  // Moves the read position, clamped to 0 .. Size().
  void Seek(std::int64_t position);

  // The whole file from its start, up to the size it had when opened, or at most its
  // first `most` bytes. Raises kOutOfResources when the memory cannot be had, ReadError
  // for an I/O error.
  TFileBytes ReadAll() { return ReadAll(size_); }
  TFileBytes ReadAll(std::int64_t most);

  // The open file, for readers that read it themselves (with their own position).
  int Handle() const { return fd_; }

 private:
  bool Refill();

  std::string name_;
  int fd_ = -1;
  std::int64_t size_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::int64_t bufferStart_ = 0;  // file offset of buffer_[0]
  std::size_t next_ = 0;          // next byte to hand out
  std::size_t end_ = 0;           // bytes valid in buffer_
};

// Opens fileName as TFileReadStream does and reads it whole (the lock is held meanwhile).
TFileBytes ReadWholeFile(const std::string& fileName);

}  // namespace platform
