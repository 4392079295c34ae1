// Which file a name leads to: an existing file by device and inode, through hard and
// symbolic links, or a file still to be made by the absolute name it will get.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace platform {

// What a file name leads to: an existing file by device and inode, or a file still to
// be made by the absolute name it will get (symbolic links followed, as a save follows
// them).
struct TFileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::filesystem::path path;

  bool operator==(const TFileIdentity& other) const {
    return exists == other.exists &&
           (exists ? device == other.device && inode == other.inode : path == other.path);
  }
};

// Follows symbolic links to the file they name, also when that file does not exist yet:
// the file a save through the name replaces or makes.
std::string FollowLinks(std::string path);

// The file name leads to.
TFileIdentity FileIdentityOf(const std::string& name);

// The file open as descriptor; where it cannot be told, the file name would lead to.
TFileIdentity FileIdentityOf(int descriptor, const std::string& name);

// True when both names lead to one existing file (same device and inode), through
// symbolic and hard links alike.
bool IsSameFile(const std::string& a, const std::string& b);

}  // namespace platform
