#include "platform/resources.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>

namespace platform {

namespace {

// The text of a small kernel file (procfs, cgroupfs), at most limit bytes; empty when it
// cannot be read or holds more, which no file of the kind it is asked for does.
std::string ReadSmallFile(const std::string& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {};
  std::string text(limit + 1, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) got = text.size();  // unreadable: refused as a file too long is
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got > limit) return {};
  text.resize(got);
  return text;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

std::size_t AffinityCpus() {
  // The kernel fills a set only as large as its own: start at the usual size and double.
  for (std::size_t size = CPU_SETSIZE; size <= (std::size_t{1} << 22); size *= 2) {
    const std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> set(CPU_ALLOC(size),
                                                               [](cpu_set_t* s) { CPU_FREE(s); });
    if (!set) break;
    const std::size_t bytes = CPU_ALLOC_SIZE(size);
    if (::sched_getaffinity(0, bytes, set.get()) == 0)
      return static_cast<std::size_t>(CPU_COUNT_S(bytes, set.get()));
    if (errno != EINVAL) break;
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<std::size_t>(online) : 1;
}

}  // namespace

std::optional<std::size_t> CpusOfQuota(std::string_view quotaAndPeriod) {
  const std::string_view text = Trimmed(quotaAndPeriod);
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return {};
  const auto number = [](std::string_view digits) -> std::optional<std::uint64_t> {
    std::uint64_t n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (error != std::errc() || end != digits.data() + digits.size() || n == 0) return {};
    return n;
  };
  const std::optional<std::uint64_t> quota = number(text.substr(0, space));  // "max": none
  const std::optional<std::uint64_t> period = number(text.substr(space + 1));
  if (!quota || !period) return {};
  const std::uint64_t cpus = *quota / *period + (*quota % *period != 0 ? 1 : 0);
  return static_cast<std::size_t>(std::min<std::uint64_t>(cpus, SIZE_MAX));
}

std::optional<std::size_t> CgroupCpus(std::string_view cgroups, const std::string& root) {
  std::optional<std::size_t> fewest;
  const auto take = [&fewest](std::optional<std::size_t> cpus) {
    if (cpus && (!fewest || *cpus < *fewest)) fewest = cpus;
  };
  while (!cgroups.empty()) {
    // "ID:CONTROLLERS:PATH": ID 0 with no controllers is cgroup v2's.
    const std::string_view line = cgroups.substr(0, cgroups.find('\n'));
    cgroups.remove_prefix(std::min(cgroups.size(), line.size() + 1));
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first == std::string_view::npos ? 0 : first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    const std::string controllers(line.substr(first + 1, second - first - 1));
    std::string path(line.substr(second + 1));
    const bool v2 = id == "0" && controllers.empty();
    const bool v1 = ("," + controllers + ",").find(",cpu,") != std::string::npos &&
                    controllers.find('/') == std::string::npos;
    if ((!v2 && !v1) || !path.starts_with('/')) continue;
    // A quota holds for every cgroup below its own, so the walk goes up to the root. A
    // container that sees only its own cgroup has it mounted as the root, where the path
    // the host gives it is not found: the root's files are then its own.
    while (true) {
      const std::string at = path == "/" ? "" : path;
      if (v2)
        for (const char* mount : {"", "/unified"})  // the unified hierarchy, or beside v1's
          take(CpusOfQuota(ReadSmallFile(root + mount + at + "/cpu.max", 64)));
      if (v1) {
        const std::string folder = root + "/" + controllers + at;
        const std::string quota = ReadSmallFile(folder + "/cpu.cfs_quota_us", 32);
        const std::string period = ReadSmallFile(folder + "/cpu.cfs_period_us", 32);
        take(CpusOfQuota(std::string(Trimmed(quota)) + " " + std::string(Trimmed(period))));
      }
      if (path == "/") break;
      const std::size_t slash = path.rfind('/');
      path.resize(slash == 0 ? 1 : slash);
    }
  }
  return fewest;
}

std::size_t UsableCpus() {
  std::size_t cpus = AffinityCpus();
  const std::optional<std::size_t> quota =
      CgroupCpus(ReadSmallFile("/proc/self/cgroup", 64 * 1024), "/sys/fs/cgroup");
  if (quota) cpus = std::min(cpus, *quota);
  return std::max<std::size_t>(cpus, 1);
}

std::size_t OpenFileLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;  // the usual soft limit
  if (limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  return static_cast<std::size_t>(std::min<rlim_t>(limit.rlim_cur, SIZE_MAX));
}

std::size_t OpenDescriptors() {
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) return 0;
  std::size_t count = 0;
  while (const dirent* entry = ::readdir(folder))
    if (entry->d_name[0] != '.') ++count;
  ::closedir(folder);
  return count > 0 ? count - 1 : 0;  // not the folder's own
}

}  // namespace platform
