#include "cli/qt_pictures.h"

#include <dlfcn.h>

#include <filesystem>

#include "platform/errors.h"

namespace cli {

namespace {

QtPictures* Load() {
  // Beside this program, where it was built or installed (PALLARIZER_QT_MODULE is the
  // path from its folder): never from a search path another could put a library on.
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error)
    throw platform::Exception("Cannot load Qt's pictures: this program's folder is unknown (" +
                              error.message() + ")");
  const std::string path = (self.parent_path() / PALLARIZER_QT_MODULE).string();
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr)
    throw platform::Exception(std::string("Cannot load Qt's pictures: ") + ::dlerror());
  using TEntry = QtPictures* (*)();
  const auto entry = reinterpret_cast<TEntry>(::dlsym(module, "pallarizer_cli_qt"));
  if (entry == nullptr)
    throw platform::Exception("Cannot load Qt's pictures: " + path + " is not pallarizer-cli's");
  return entry();
}

}  // namespace

QtPictures& Qt() {
  static QtPictures* const pictures = Load();  // once, whichever thread comes first
  return *pictures;
}

}  // namespace cli
