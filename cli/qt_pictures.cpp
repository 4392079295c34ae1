#include "cli/qt_pictures.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/errors.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

std::string Mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// The module and every folder on the way to it must be the program's owner's (who could
// change the program itself as well) or root's, and writable by no one else: anyone else
// could put a library of their own in the module's place.
void CheckOwner(const fs::path& name, const struct stat& st, uid_t programOwner) {
  if (st.st_uid != 0 && st.st_uid != programOwner)
    throw QtUnavailable(name.string() + " belongs to user " + std::to_string(st.st_uid) +
                        ", neither this program's owner nor root");
}
void CheckNotWritableByOthers(const fs::path& name, const struct stat& st) {
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    throw QtUnavailable(name.string() + " is writable by others than its owner (mode " +
                        Mode(st.st_mode) + ")");
}

// The module's path without links, followed as the system follows it, one name at a
// time: each folder a name is looked up in is checked, and so is the entry found. A
// folder writable by others passes only when it is sticky (/tmp) and the entry is a
// folder or a link on the way: others cannot rename or remove an entry they do not own.
fs::path FollowSafely(const fs::path& named, uid_t programOwner) {
  std::vector<fs::path> names(named.begin(), named.end());
  std::reverse(names.begin(), names.end());  // the next name last
  fs::path at;                               // a folder reached, without links, and its state
  struct stat folder {};
  const auto enter = [&](const fs::path& reached) {
    at = reached;
    if (::lstat(at.c_str(), &folder) != 0)
      throw QtUnavailable(at.string() + ": " + platform::SystemReason(errno));
  };
  enter("/");
  CheckOwner(at, folder, programOwner);
  for (int links = 0; !names.empty();) {
    const fs::path name = names.back();
    names.pop_back();
    if (name == "/" || name == "." || name.empty()) continue;
    if (name == "..") {
      enter(at.parent_path());  // checked on the way here
      continue;
    }
    const fs::path entry = at / name;
    struct stat st {};
    if (::lstat(entry.c_str(), &st) != 0)
      throw QtUnavailable(entry.string() + ": " + platform::SystemReason(errno));
    CheckOwner(entry, st, programOwner);
    const bool onTheWay = S_ISLNK(st.st_mode) || !names.empty();
    if (!(onTheWay && (folder.st_mode & S_ISVTX) != 0)) CheckNotWritableByOthers(at, folder);
    if (S_ISLNK(st.st_mode)) {
      std::error_code error;
      const fs::path target = fs::read_symlink(entry, error);
      if (error || ++links > 40)
        throw QtUnavailable(entry.string() + ": " +
                            (error ? error.message() : platform::SystemReason(ELOOP)));
      for (auto part = target.end(); part != target.begin();) names.push_back(*--part);
      if (target.is_absolute()) enter("/");
      continue;
    }
    if (!names.empty() && !S_ISDIR(st.st_mode))
      throw QtUnavailable(entry.string() + ": " + platform::SystemReason(ENOTDIR));
    at = entry;
    folder = st;
  }
  return at;
}

struct CloseFile {
  void operator()(const int* fd) const { ::close(*fd); }
};

QtPictures* Load() {
  // Beside this program, where it was built or installed (PALLARIZER_QT_MODULE is the
  // path from its folder): never from a search path another could put a library on.
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  struct stat program {};
  if (!error && ::stat("/proc/self/exe", &program) != 0)
    error = std::error_code(errno, std::generic_category());
  if (error) throw QtUnavailable("this program's folder is unknown (" + error.message() + ")");
  const std::string path =
      FollowSafely(self.parent_path() / PALLARIZER_QT_MODULE, program.st_uid).string();
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw QtUnavailable(path + ": " + platform::SystemReason(errno));
  const std::unique_ptr<int, CloseFile> closeAtEnd(&fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw QtUnavailable(path + ": " + platform::SystemReason(errno));
  if (!S_ISREG(st.st_mode)) throw QtUnavailable(path + " is not a regular file");
  CheckOwner(path, st, program.st_uid);
  CheckNotWritableByOthers(path, st);

  // Loaded through the descriptor: the file checked is the file loaded.
  const std::string opened = "/proc/self/fd/" + std::to_string(fd);
  void* module = ::dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::string why = ::dlerror();
    if (why.starts_with(opened)) why.replace(0, opened.size(), path);
    throw QtUnavailable(why);
  }
  // A module of another version or build would be called through another interface.
  const auto* key = static_cast<const char*>(::dlsym(module, "pallarizer_cli_qt_key"));
  using TEntry = QtPictures* (*)();
  const auto entry = reinterpret_cast<TEntry>(::dlsym(module, "pallarizer_cli_qt"));
  if (key == nullptr || entry == nullptr || std::strcmp(key, PALLARIZER_QT_MODULE_KEY) != 0) {
    ::dlclose(module);
    throw QtUnavailable(path + (key == nullptr || entry == nullptr
                                    ? " is not pallarizer-cli's module"
                                    : " is the module of another pallarizer-cli (another "
                                      "version or build)"));
  }
  return entry();
}

}  // namespace

QtUnavailable::QtUnavailable(const std::string& why)
    : platform::Error("Cannot load Qt's pictures: " + why), why_(why) {}

QtPictures& Qt() {
  static QtPictures* const pictures = Load();  // once, whichever thread comes first
  return *pictures;
}

pictures::TQtReads QtReads() {
  pictures::TQtReads qt;
  qt.reduceJpegFile = [](const std::string& fileName, pictures::Orientation orientation,
                         const pz::TReduceOptions& options, pz::TImage& out) {
    return Qt().ReduceJpegFile(fileName, orientation, options, out);
  };
  qt.readFile = [](const std::string& fileName, pictures::Orientation orientation,
                   pictures::TUse use, bool& moreThan8Bits) {
    return Qt().ReadFile(fileName, orientation, use, moreThan8Bits);
  };
  return qt;
}

}  // namespace cli
