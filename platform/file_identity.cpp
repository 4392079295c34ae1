// Files told apart by device and inode, and the names of files still to be made by where
// their links lead.
#include "platform/file_identity.h"

#include <sys/stat.h>

namespace platform {

namespace {

TFileIdentity OfStat(const struct stat& st) {
  TFileIdentity identity;
  identity.exists = true;
  identity.device = st.st_dev;
  identity.inode = st.st_ino;
  return identity;
}

// A file still to be made: the absolute name its symbolic links lead to.
TFileIdentity ToBeMade(const std::string& name) {
  namespace fs = std::filesystem;
  TFileIdentity identity;
  std::error_code ec;
  const fs::path path = fs::absolute(FollowLinks(name), ec);
  const fs::path folder = fs::weakly_canonical(path.parent_path(), ec);
  identity.path = (ec ? path.parent_path().lexically_normal() : folder) / path.filename();
  return identity;
}

}  // namespace

std::string FollowLinks(std::string path) {
  namespace fs = std::filesystem;
  for (int hops = 0; hops < 40; ++hops) {  // past that, open() reports the loop
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) break;
    const fs::path link = fs::read_symlink(path, ec);
    if (ec) break;
    path = (link.is_absolute() ? link : fs::path(path).parent_path() / link).string();
  }
  return path;
}

TFileIdentity FileIdentityOf(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 ? OfStat(st) : ToBeMade(name);
}

TFileIdentity FileIdentityOf(int descriptor, const std::string& name) {
  struct stat st {};
  return ::fstat(descriptor, &st) == 0 ? OfStat(st) : ToBeMade(name);
}

bool IsSameFile(const std::string& a, const std::string& b) {
  const TFileIdentity identity = FileIdentityOf(a);
  return identity.exists && identity == FileIdentityOf(b);
}

}  // namespace platform
