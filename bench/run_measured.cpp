// bench_run: runs one program and prints its wall time, its peak resident memory and how it
// ended: "<seconds> <peak KiB> <exit status>" (128 + the signal when one ended it). The program
// runs in <dir> with its standard output sent to <log>; the time covers fork to reaped exit.
//
//   bench_run <dir> <log> <program> [arguments...]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

[[noreturn]] void StartChild(const char* dir, const char* log, char** command) {
  const int out = ::open(log, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (::chdir(dir) != 0 || out < 0 || ::dup2(out, STDOUT_FILENO) < 0) {
    std::perror("bench_run");
    ::_exit(126);
  }
  ::execvp(command[0], command);
  std::perror(command[0]);
  ::_exit(127);
}

int ExitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 255;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: bench_run <dir> <log> <program> [arguments...]\n", stderr);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("bench_run: fork");
    return 1;
  }
  if (child == 0) StartChild(argv[1], argv[2], argv + 3);
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) {
    std::perror("bench_run: wait4");
    return 1;
  }
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  std::printf("%.6f %ld %d\n", wall.count(), usage.ru_maxrss, ExitStatus(status));
  return 0;
}
