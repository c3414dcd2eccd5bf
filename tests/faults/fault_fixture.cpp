// Fault injection support on POSIX hosts.
#include "tests/faults/fault_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "testkit/snapshot.h"

namespace faults {
namespace fs = std::filesystem;

std::string DirectoryText(const std::vector<Record>& records) {
  const Bytes bytes = korvane_test::DirectoryBytes(records);
  return {bytes.begin(), bytes.end()};
}

void WriteCd(const fs::path& cd, std::string_view index, std::string_view directory,
             const Files& archives) {
  testkit::WriteFile(cd / "GROOVIE" / "GJD.GJD", index);
  testkit::WriteFile(cd / "GROOVIE" / "DIR.RL", directory);
  // Made even when `archives` is empty, so a CD without archives still has its media folder.
  fs::create_directories(cd / "MEDIA");
  for (const auto& [name, bytes] : archives) testkit::WriteFile(cd / "MEDIA" / name, bytes);
}

void ExpectFinishedFilesExact(const std::string& out, const std::vector<Record>& records,
                              const Files& archives, const fs::path& folder) {
  constexpr std::string_view kStart = "Extracting ";
  constexpr std::string_view kFinished = "... finished";
  // Only text ended by a newline is looked at: a last line cut short by a failing output claims
  // nothing and is passed over.
  for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string_view line = std::string_view(out).substr(at, end - at);
    if (!line.starts_with(kStart) || !line.ends_with(kFinished)) continue;
    const std::string_view field = line.substr(kStart.size(), 18);
    // The name field is taken as 18 characters wide. A line ending in " from A.GJD... finished"
    // leaves "A.GJD... finished" here, 17 characters, and dropping the 12 of the ending gives
    // "A.GJD", the key into `archives`.
    const std::string_view from = line.substr(kStart.size() + 18 + 6);  // after " from "
    const std::string archive(from.substr(0, from.size() - kFinished.size()));
    for (const Record& record : records) {
      // Every record with this field is checked against the archive the line names, so records
      // sharing a name would all have to match the one file.
      if (Field(record.name) != field) continue;
      const std::string expected = archives.at(archive).substr(record.offset, record.length);
      EXPECT_EQ(testkit::ReadFile(folder / record.name), expected) << record.name;
    }
  }
}

Files Snapshot(const fs::path& folder) {
  Files files;
  for (const auto& [name, entry] : testkit::Snapshot(folder)) {
    if (entry.kind == testkit::Entry::Kind::kOther) {
      // A fixed marker instead of content, so two trees can still be compared on where such
      // entries stand.
      files[name] = "<special>";
    } else if (entry.kind == testkit::Entry::Kind::kFile) {
      files[name] = entry.bytes;
    }
  }
  return files;
}

bool RunsThroughPrefix() {
  const char* prefix = std::getenv("TEST_RUNNER_PREFIX");
  // A variable that is set but empty counts as no prefix.
  return prefix != nullptr && *prefix != '\0';
}

ProgramRun RunLimited(std::string_view limits, const std::string& program,
                      const std::vector<std::string>& args, const fs::path& dir) {
  // The shell takes the word after the script as $0 and the rest as "$@", so the program's path
  // and arguments are never parsed as shell text. With exec the program replaces the shell,
  // keeping its limits and giving its own exit status.
  std::vector<std::string> shell_args = {"-c", std::string(limits) + "; exec \"$0\" \"$@\"",
                                         program};
  shell_args.insert(shell_args.end(), args.begin(), args.end());
  return testkit::RunProgram("/bin/sh", shell_args, dir);
}

ProgramRun RunIntoClosedPipe(const std::string& program, const std::vector<std::string>& args,
                             const fs::path& dir) {
  testkit::TempDir capture;
  const fs::path err_path = capture.path / "err";
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) throw std::runtime_error("cannot make a pipe");
  ::close(pipe_ends[0]);  // nobody will ever read
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // The program must ignore the broken pipe itself; it does not inherit that from here.
    ::signal(SIGPIPE, SIG_DFL);
    // These run in the child, so the caller's streams and current folder stay as they are. If a
    // step or execv fails, the child exits with 127.
    if (err_fd >= 0 && ::dup2(pipe_ends[1], 1) >= 0 && ::dup2(err_fd, 2) >= 0 &&
        ::chdir(dir.c_str()) == 0) {
      ::execv(argv[0], argv.data());
    }
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  int status = 0;
  // A failed fork must be caught before waitpid, which would take -1 to mean any child.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) throw std::runtime_error("cannot run program");
  ProgramRun run;
  // Death by a signal, SIGPIPE included, gives -1, which no normal exit can.
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = testkit::ReadFile(err_path);
  return run;
}

}  // namespace faults
