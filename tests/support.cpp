/*
 * Gives the tests their material: throwaway folders, files read and written whole, small bitmaps
 * and byte strings, and child processes run to their end. TempDir, the file helpers and RunProgram
 * throw std::runtime_error when a step fails, which stops a test before it compares leftovers.
 * RunProgram sends the child's output to files in a TempDir and reads them back once the child has
 * ended; PassesWithPermissionChecks forks as well, but brings back a yes or no through the exit
 * status.
 */
#include "tests/support.h"

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/encode.h"

namespace testing_support {

TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "pallarizer-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so it needs a writable buffer, and pattern holds the
  // real name afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The owner's rights come back first, since a folder that lost them could not be emptied. Errors
  // go into ec because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

pz::TCode ErrorCodeOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const platform::Error& e) {
    return e.Code();
  }
  return pz::TCode::kOk;
}

void WriteFile(const std::string& fileName, const Bytes& bytes) {
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + fileName);
}

Bytes ReadFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + fileName);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> Names(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

platform::TBitmap MakeBitmap(std::int32_t width, const std::vector<platform::TColor>& pixels) {
  platform::TBitmap bitmap;
  // Whole rows count: 6 pixels at width 3 give height 2, and so would 7. The width must not be 0.
  const auto height = static_cast<std::int32_t>(pixels.size()) / width;
  bitmap.SetSize(width, height);
  for (std::int32_t i = 0; i < width * height; ++i)
    bitmap.SetPixel(i % width, i / width, pixels[static_cast<std::size_t>(i)]);
  return bitmap;
}

Bytes Le32(std::int32_t value) {
  // Unsigned, so that shifting a negative value brings in zeros; each cast then keeps the low
  // eight bits: 258 becomes 02 01 00 00.
  const auto v = static_cast<std::uint32_t>(value);
  return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

Bytes Raw(std::initializer_list<Bytes> pieces) {
  Bytes out;
  for (const Bytes& p : pieces) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes RandomIndexes(std::int32_t width, std::int32_t height, std::uint32_t seed) {
  Bytes indexes;
  for (std::int64_t i = 0; i < std::int64_t{width} * height; ++i) {
    // Unsigned arithmetic wraps modulo 2^32. Bits 16 and 17 give the index, as the lowest bits of
    // such a generator repeat quickly: seed 1 becomes 1103527590, and the first index is 2.
    seed = seed * 1103515245u + 12345u;
    indexes.push_back(static_cast<std::uint8_t>((seed >> 16) & 3));
  }
  return indexes;
}

std::string Hex(const Bytes& bytes) {
  std::string out;
  for (const std::uint8_t b : bytes) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

std::vector<std::string> Args(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

Bytes LevelsRawFile(const Bytes& indexes, std::int32_t width, std::int32_t height) {
  const pz::TPixelView view{indexes.data(), width, height, width, pz::TPixelFormat::kIndex8};
  pz::TMemorySink sink;
  if (!pz::EncodeWithLevels(view, pz::rlRLE, sink).Ok())
    throw std::runtime_error("the levels' encoder refused the indexes");
  return sink.bytes;
}

namespace {

// A sanitizer's finding in a child must fail its test: exit status 86, never the CLI's
// ordinary failure (1), and the report in a file of its own (ASan's "log_path", with the
// child's process id appended), since the CLI holds its stderr back while it works.
// ./test.sh --sanitize prints those files and fails when there are any.
void SanitizerFindingsFail() {
#if defined(PALLARIZER_SANITIZER_LOGS)
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    const char* given = std::getenv(name);
    // Options already set stay in front, joined by a colon; the later setting of the same name
    // wins.
    std::string options = given && *given ? std::string(given) + ":" : "";
    options += "exitcode=86:log_path=" PALLARIZER_SANITIZER_LOGS "/finding";
    ::setenv(name, options.c_str(), 1);
  }
#endif
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& stdinFile,
                         const std::string& workingDir, const std::function<void()>& inChild) {
  TempDir dir;
  const std::string outFile = dir.File("out"), errFile = dir.File("err");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // _exit leaves the test program's own exit handlers and copied stream buffers alone.
    if (!std::freopen(outFile.c_str(), "w", stdout) ||
        !std::freopen(errFile.c_str(), "w", stderr) || !std::freopen(stdinFile.c_str(), "r", stdin))
      ::_exit(127);
    // After the redirections, so a relative stdinFile is found from the caller's folder, while a
    // relative program path is looked up in workingDir.
    if (!workingDir.empty() && ::chdir(workingDir.c_str()) != 0) ::_exit(127);
    if (inChild) inChild();
    SanitizerFindingsFail();
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
  }
  ProgramResult r;
  r.peakKiB = usage.ru_maxrss;
  // A death by signal is told as shells do: signal 9 gives 137.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const Bytes out = ReadFile(outFile), err = ReadFile(errFile);
  r.out.assign(out.begin(), out.end());
  r.err.assign(err.begin(), err.end());
  return r;
}

bool PassesWithPermissionChecks(const std::filesystem::path& folder,
                                const std::function<bool()>& check) {
  constexpr uid_t kNobody = 65534;
  const bool root = ::geteuid() == 0;
  if (root) {
    if (::chown(folder.c_str(), kNobody, kNobody) != 0) return false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
      if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) return false;
  }
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The groups go first: once setuid has given up root, the process may no longer change them.
    if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      ::_exit(2);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void RecordingHost::Notify(platform::TNotice notice, const std::string& text) {
  boxes.push_back({text, notice});
}

void RecordingHost::ProcessMessages() {
  ++processMessagesCalls;
  if (onProcessMessages) onProcessMessages();
}

}  // namespace testing_support
