// Runs one command and appends what it cost to a table: wall time, CPU time (user +
// system, to the microsecond, from wait4) and peak resident memory. /usr/bin/time gives
// CPU time to 10 ms, too coarse for a small picture's run.
//   bench_run TABLE FIGURE SIDE KIND -- COMMAND [ARG...]
// The line: FIGURE SIDE KIND wall-seconds cpu-seconds peak-KiB, tab-separated. The
// command's output goes to /dev/null, its errors to stderr; a failing command adds no line
// and makes bench_run fail.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7 || std::strcmp(argv[5], "--") != 0) {
    std::fprintf(stderr, "usage: bench_run TABLE FIGURE SIDE KIND -- COMMAND [ARG...]\n");
    return 2;
  }
  const double start = Now();
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    execvp(argv[6], argv + 6);
    std::perror(argv[6]);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return 1;
  const double wall = Now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_run: %s failed (status %d)\n", argv[6], status);
    return 1;
  }
  std::FILE* table = std::fopen(argv[1], "a");
  if (!table) return 1;
  std::fprintf(table, "%s\t%s\t%s\t%.6f\t%.6f\t%ld\n", argv[2], argv[3], argv[4], wall,
               Seconds(usage.ru_utime) + Seconds(usage.ru_stime), usage.ru_maxrss);
  return std::fclose(table) == 0 ? 0 : 1;
}
