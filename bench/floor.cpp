// The fair floor of a whole-process conversion: the I/O no converter can avoid, done as
// pallarizer-cli does it. It reads the whole input into memory, writes SIZE bytes (the
// size of the real output) into a new file beside OUTPUT, fsyncs it, renames it over
// OUTPUT and fsyncs the folder. The bytes come from one 1 MiB buffer: no raster, no
// pixel work.
//   bench_floor INPUT OUTPUT SIZE
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool WriteAll(int fd, const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    const ssize_t n = write(fd, data, count);
    if (n <= 0) return false;
    data += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const int in = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (in < 0 || fstat(in, &st) != 0) return 1;
  std::vector<std::uint8_t> input(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < input.size()) {
    const ssize_t n = read(in, input.data() + got, input.size() - got);
    if (n <= 0) return 1;
    got += static_cast<std::size_t>(n);
  }
  close(in);
  const std::string output = argv[2];
  const std::string temp = output + ".floor-tmp";
  const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) return 1;
  std::vector<std::uint8_t> block(1 << 20, input.empty() ? 0 : input[input.size() / 2]);
  for (long long left = std::atoll(argv[3]); left > 0;) {
    const auto n = static_cast<std::size_t>(std::min<long long>(left, 1 << 20));
    if (!WriteAll(out, block.data(), n)) return 1;
    left -= static_cast<long long>(n);
  }
  if (fsync(out) != 0 || close(out) != 0) return 1;
  if (rename(temp.c_str(), output.c_str()) != 0) return 1;
  const std::size_t slash = output.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : output.substr(0, slash + 1);
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return 0;
}
