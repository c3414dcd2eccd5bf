// Starting a built program on a POSIX host: fork and exec, after the words of TEST_RUNNER_PREFIX.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "testkit/run_program.h"

namespace testkit {
namespace {

// Builds one argument list from the prefix words, the program and its arguments, then forks: the
// child redirects its standard streams and becomes the program, while the parent waits and reads
// back what was written. Output goes to files in a scratch folder rather than pipes, so a program
// that prints a lot cannot block while the parent is still waiting for it.
std::vector<std::string> PrefixWords() {
  std::vector<std::string> words;
  const char* prefix = std::getenv("TEST_RUNNER_PREFIX");
  std::istringstream in(prefix != nullptr ? prefix : "");
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Runs in the forked child and must leave by _exit: a return or a throw would run the parent's
// destructors here too, and the capture folder would be deleted under the parent.
[[noreturn]] void RunChild(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                           int out_fd, int err_fd) {
  const int null_fd = ::open("/dev/null", O_RDONLY);
  if (null_fd < 0 || ::dup2(null_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0 ||
      ::chdir(dir.c_str()) != 0) {
    ::_exit(127);
  }
  // execvp wants a null-terminated array of pointers; these point into `argv`, which must stay
  // unchanged until the call.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& work_dir, const char* stdout_path) {
  std::vector<std::string> argv = PrefixWords();
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  TempDir capture;
  const std::string out_path = (capture.path / "out").string();
  const std::string err_path = (capture.path / "err").string();
  // Opened before the fork, so a relative `stdout_path` counts from the caller's folder, not from
  // `work_dir`.
  const int out_fd = ::open(stdout_path != nullptr ? stdout_path : out_path.c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (out_fd < 0 || err_fd < 0) throw std::runtime_error("cannot create capture files");
  const pid_t pid = ::fork();
  if (pid == 0) RunChild(argv, work_dir, out_fd, err_fd);
  ::close(out_fd);
  ::close(err_fd);
  int status = 0;
  // A failed fork is caught first, as waitpid would take -1 to mean any child.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) throw std::runtime_error("cannot run program");
  ProgramRun run;
  // A program ended by a signal gives -1; one that could not be started gives the child's 127.
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = stdout_path != nullptr ? std::string() : ReadFile(out_path);
  run.err = ReadFile(err_path);
  return run;
}

}  // namespace testkit
