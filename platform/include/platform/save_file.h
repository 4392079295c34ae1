// A file written in full before it takes the place of the file it replaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Writes into a new temporary file in the target's folder and, on Commit(), renames it
// over the target. Until then the target stays exactly as it was, and a save that fails
// or is abandoned (destroyed without Commit) leaves no temporary file behind. What a
// signal that ends the program leaves:
// - SIGTERM, SIGINT, SIGHUP (HandleTerminationSignals): the old target or the whole new
//   one, and no temporary file, at any moment.
// - SIGKILL, which no program can answer: the old target or the whole new one. Where the
//   file system allows, the temporary file has no name while it is written, and nothing
//   is left; but rename() replaces only by name, so Commit names the complete file just
//   before the rename, and a SIGKILL between the two leaves that complete file as
//   ".NAME.XXXXXXXX.tmp" beside the untouched target. Where unnamed files cannot be made,
//   a SIGKILL at any moment leaves the temporary file, complete or not.
//
// While the object lives the existing target is held with an exclusive advisory lock
// (flock), the same one TFileReadStream takes, so neither can have the file while the
// other does. When the target is a symbolic link, the file it points to is replaced.
class TSaveFile {
 public:
  // Raises CreateError ("Cannot create file <name>") when the target is locked by
  // another holder, is not a regular file or cannot be written, or when the folder does
  // not let a file be made. Opening never waits.
  explicit TSaveFile(const std::string& fileName);
  ~TSaveFile();
  TSaveFile(const TSaveFile&) = delete;
  TSaveFile& operator=(const TSaveFile&) = delete;

  // Buffered; raises WriteError when the bytes cannot be written in full.
  void Write(const void* data, std::size_t count);
  void WriteInt32(std::int32_t value);  // little-endian
  // Overwrites bytes already written, from offset on; raises as Write does.
  void Rewrite(std::size_t offset, const void* data, std::size_t count);

  // The temporary file, for writers that write into it themselves (instead of Write).
  int Handle() const { return tempFd_; }

  // Writes out the buffer, syncs the file to disk, gives it the replaced file's
  // permission bits and renames it over the target. Raises WriteError when the data
  // cannot be written or synced, CreateError when the rename fails. While the thread
  // has a TSaveGroup, the file is written out and handed to the group instead, which does
  // the rest.
  void Commit();

 private:
  friend class TSaveGroup;
  TSaveFile() = default;
  // Syncs (unless synced already), names and renames the complete file; the folder is
  // left to the caller.
  void Place(bool synced);
  void Flush();
  // At the end of the file, or from byte at on.
  void WriteOut(const std::uint8_t* bytes, std::size_t count, std::int64_t at = -1);

  std::string fileName_;  // as given, for messages
  std::string target_;    // the file to replace, symbolic links followed
  std::string tempName_;  // empty while the temporary file has no name
  int tempSlot_ = -1;     // its entry among the files a termination signal removes
  int targetFd_ = -1;     // the existing target, held locked; -1 when there is none
  int tempFd_ = -1;
  unsigned targetMode_ = 0;  // permission bits of the existing target
  bool committed_ = false;
  std::vector<std::uint8_t> buffer_;
  std::int64_t appended_ = 0;       // bytes written at the end of the file so far
  std::int64_t writebackFrom_ = 0;  // where the writeback not yet started begins
};

// The saves of a batch made durable together, with fewer syncs than one save after the
// other: the files are synced with one syncfs of each file system (their writeback
// started at each Commit), then each is renamed over its target, then each folder is
// synced once. Until Finish, every file of the group stays unnamed (or registered for
// removal by a termination signal) and each target as it was: a batch ended at any
// moment leaves each output whole or absent. Saves committed on the thread that made
// the group go into it while it lives; destroyed without Finish, it abandons them.
class TSaveGroup {
 public:
  TSaveGroup();
  ~TSaveGroup();
  TSaveGroup(const TSaveGroup&) = delete;
  TSaveGroup& operator=(const TSaveGroup&) = delete;

  std::size_t Size() const { return saves_.size(); }
  // Places every save of the group; the ones that failed, by the name they were given,
  // with what Commit would have raised. The group is empty afterwards.
  std::vector<std::pair<std::string, std::exception_ptr>> Finish();

 private:
  friend class TSaveFile;
  TSaveGroup* outer_;
  std::vector<std::unique_ptr<TSaveFile>> saves_;
};

// Raises what TSaveFile would raise, CreateError ("File name too long"), for a name the
// file system cannot take, so that it is refused before any work for it is done.
void CheckSaveName(const std::string& fileName);

}  // namespace platform
