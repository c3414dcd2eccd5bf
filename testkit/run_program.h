// End-to-end support: a fresh scratch folder per test, a runner that starts a built program in
// it, and expected texts in the host's conventions. The runner has one implementation per host
// (run_program_posix.cpp, run_program_win32.cpp); on POSIX it puts the words of
// TEST_RUNNER_PREFIX (for example "wine") before the program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/byte_order.h"

namespace testkit {

// A temporary folder, removed with everything in it when the object goes.
struct TempDir {
  // A new folder in the system's temporary folder, or in `parent`.
  TempDir();
  explicit TempDir(const std::filesystem::path& parent);
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  std::filesystem::path path;
};

struct ProgramRun {
  int exit_status = -1;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs `program` with `args` in `work_dir`, standard input empty, and collects its output. When
// `stdout_path` is given, standard output goes to that file (say /dev/full) instead.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& work_dir, const char* stdout_path = nullptr);

// An expected text written with "\n" line ends, in the host's line ends.
std::string HostLines(std::string_view text);
// A path written with "/" between its parts, in the host's separator.
std::string HostPath(std::string_view path);

void WriteFile(const std::filesystem::path& path, std::string_view bytes);
void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
std::string ReadFile(const std::filesystem::path& path);

}  // namespace testkit
