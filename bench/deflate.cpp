// zlib's own time for a decoded picture's PNG: the 2-bit rows of a picture (as make_picture
// writes them), each after its filter byte as a PNG holds it, deflated in one zlib stream
// at LEVEL (the level decode's PNGs of bands get) into OUTPUT, which is fsynced. No PNG
// chunks, no decoding: the floor of `decode .png` for a picture that shrinks.
//   bench_deflate SIDE LEVEL INPUT.gray2 OUTPUT
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: bench_deflate SIDE LEVEL INPUT.gray2 OUTPUT\n");
    return 2;
  }
  const long side = std::strtol(argv[1], nullptr, 10);
  const int level = static_cast<int>(std::strtol(argv[2], nullptr, 10));
  if (side <= 0) return 2;
  const auto rowBytes = static_cast<std::size_t>((side + 3) / 4);
  std::FILE* in = std::fopen(argv[3], "rb");
  if (!in) return 1;
  std::vector<std::uint8_t> rows(rowBytes * static_cast<std::size_t>(side));
  if (std::fread(rows.data(), 1, rows.size(), in) != rows.size()) return 1;
  std::fclose(in);
  z_stream z{};
  if (deflateInit(&z, level) != Z_OK) return 1;
  std::vector<std::uint8_t> out(deflateBound(&z, rows.size() + static_cast<uLong>(side)));
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  std::uint8_t filter = 0;
  for (long y = 0; y < side; ++y) {
    z.next_in = &filter;
    z.avail_in = 1;
    if (deflate(&z, Z_NO_FLUSH) != Z_OK) return 1;
    z.next_in = rows.data() + rowBytes * static_cast<std::size_t>(y);
    z.avail_in = static_cast<uInt>(rowBytes);
    if (deflate(&z, Z_NO_FLUSH) != Z_OK) return 1;
  }
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) return 1;
  const int fd = ::open(argv[4], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return 1;
  const std::size_t size = out.size() - z.avail_out;
  if (::write(fd, out.data(), size) != static_cast<ssize_t>(size) || ::fsync(fd) != 0) return 1;
  ::close(fd);
  deflateEnd(&z);
  return 0;
}
