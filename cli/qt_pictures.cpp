#include "cli/qt_pictures.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>

#include "platform/errors.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

QtPictures* Load() {
  // Beside this program, where it was built or installed (PALLARIZER_QT_MODULE is the
  // path from its folder): never from a search path another could put a library on.
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) throw QtUnavailable("this program's folder is unknown (" + error.message() + ")");
  const std::string path = (self.parent_path() / PALLARIZER_QT_MODULE).lexically_normal().string();
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) throw QtUnavailable(::dlerror());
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
    : platform::Exception("Cannot load Qt's pictures: " + why), why_(why) {}

QtPictures& Qt() {
  static QtPictures* const pictures = Load();  // once, whichever thread comes first
  return *pictures;
}

}  // namespace cli
