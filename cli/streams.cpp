/*
 * Lets a command treat "-" as a file on either side. Input from a pipe or terminal is drained into
 * an in-memory file that takes over descriptor 0, so StandardInputFile has to run before anything
 * else reads from it. Output for "-" is first completed in a private folder and then copied to
 * descriptor 1. WriteAll moves the bytes in both directions, and its callers turn a refusal into
 * an exception.
 */
#include "cli/streams.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "cli/console.h"
#include "core/format.h"
#include "pictures/signatures.h"
#include "platform/errors.h"
#include "platform/file_identity.h"
#include "platform/file_stream.h"

namespace cli {

namespace {

// Writes all of data to fd; false when the system refuses.
bool WriteAll(int fd, const char* data, std::size_t size) {
  // One write may take only part: of 100 bytes it may accept 60, which moves data on by 60 and
  // leaves 40 for the next round. EINTR means nothing was taken, so the same call is repeated.
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string StandardInputFile(TInput what) {
  constexpr char kName[] = "/dev/stdin";
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) != 0)
    throw platform::OpenError("standard input", platform::SystemReason(errno));
  // A regular file can be sought in already, and on Linux opening /dev/stdin opens it anew from
  // its start, so no copy is needed.
  if (S_ISREG(st.st_mode)) return kName;
  const int copy = ::memfd_create("pallarizer-stdin", MFD_CLOEXEC);
  if (copy < 0) throw platform::OpenError("standard input", platform::SystemReason(errno));
  std::vector<std::uint8_t> buffer(1 << 16);
  std::uint64_t held = 0;
  // A picture is read to its end; a Visual RAW file first as far as the bytes that say its
  // layout, then as far as its header can use.
  const bool raw = what != TInput::kPicture;
  std::uint64_t wanted = raw ? pz::kLayoutTestSize : ~std::uint64_t{0};
  std::uint8_t head[pz::kLayoutTestSize];
  for (bool bounded = !raw; held < wanted;) {
    // Asking for at most wanted - held keeps head from overflowing and makes held land exactly on
    // wanted, however small the pieces a pipe delivers.
    const ssize_t n = ::read(STDIN_FILENO, buffer.data(), std::min(buffer.size(), wanted - held));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may change errno.
      const int error = errno;
      ::close(copy);
      throw platform::OpenError("standard input", platform::SystemReason(error));
    }
    // Input that ends before the layout bytes are complete leaves here with no header read, and
    // the short copy is what the readers get.
    if (n == 0) break;
    if (!bounded) std::copy_n(buffer.data(), n, head + held);
    held += static_cast<std::uint64_t>(n);
    if (held > kMaxStandardInputBytes) {
      ::close(copy);
      throw Failure("standard input holds more than " +
                    std::to_string(kMaxStandardInputBytes >> 30) +
                    " GiB, more than any picture within the size limit needs; nothing written");
    }
    if (!WriteAll(copy, reinterpret_cast<const char*>(buffer.data()),
                  static_cast<std::size_t>(n))) {
      ::close(copy);
      throw platform::Error(pz::TCode::kOutOfMemory);
    }
    if (!bounded && held == wanted) {
      pz::TRawHeader header;
      pz::ReadHeader({head, sizeof head}, header);  // cannot fail: the header is whole
      // If the header allows 48000 bytes, wanted becomes 48001. It never falls below held, so a
      // smaller limit simply ends the loop.
      wanted =
          std::max<std::uint64_t>(held, static_cast<std::uint64_t>(pz::MaxFileBytes(header)) + 1);
      if (what == TInput::kPictureOrRaw && pictures::IsPictureNotRaw(head, sizeof head))
        wanted = ~std::uint64_t{0};
      bounded = true;
    }
  }
  // The in-memory file lives on through descriptor 0 once copy is closed; dup2 does not carry the
  // close-on-exec flag over to it.
  const bool moved = ::dup2(copy, STDIN_FILENO) == STDIN_FILENO;
  const int error = errno;
  ::close(copy);
  if (!moved) throw platform::OpenError("standard input", platform::SystemReason(error));
  return kName;
}

void CheckOutputIsNotInput(const std::string& input, const std::string& output) {
  if (input != kStandardStream && output != kStandardStream && platform::IsSameFile(input, output))
    throw Failure(output + ": the output is the input file; nothing written");
}

void CheckStandardOutputTakesBinary() {
  if (::isatty(STDOUT_FILENO))
    throw UsageError(
        "will not write a binary picture to a terminal; send it into a file or a pipe "
        "(... > out.png, ... | display)");
}

void WriteToStandardOutput(const void* data, std::size_t size) {
  if (!WriteAll(STDOUT_FILENO, static_cast<const char*>(data), size))
    throw platform::WriteError("standard output", platform::SystemReason(errno));
}

void CopyToStandardOutput(const std::filesystem::path& file) {
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) throw platform::OpenError(file.string());
  std::vector<char> buffer(1 << 16);
  bool written = true;
  errno = 0;
  while (written) {
    const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
    if (n == 0) break;
    written = WriteAll(STDOUT_FILENO, buffer.data(), n);
  }
  const bool readFailed = std::ferror(in) != 0;
  std::fclose(in);
  if (!written) throw platform::WriteError("standard output", platform::SystemReason(errno));
  if (readFailed) throw platform::WriteError();
}

void WriteOutput(const std::string& output, const std::string& temporaryName,
                 const std::function<void(const std::string& file)>& write) {
  if (output != kStandardStream) {
    write(output);
    return;
  }
  // Written in full before a byte goes out, so that a failure sends nothing.
  const PrivateFolder folder;
  // The folder goes when this scope ends, also when write or the copy throws.
  write(folder.File(temporaryName).string());
  CopyToStandardOutput(folder.File(temporaryName));
}

PrivateFolder::PrivateFolder() {
  // mkdtemp replaces the X's in place, hence a writable string. If it fails, the constructor
  // throws and the destructor does not run, so nothing is removed.
  std::string pattern = (std::filesystem::temp_directory_path() / "pallarizer-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw platform::CreateError(pattern);
  path_ = pattern;
}

PrivateFolder::~PrivateFolder() {
  // With an error code a failed removal is not thrown; an exception leaving a destructor would end
  // the program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace cli
