// End-to-end test support: a fresh temporary folder per test and a runner that starts a built
// program in it. The runner puts the words of TEST_RUNNER_PREFIX (for example "wine") before the
// program, so the same tests drive a native build and a cross-built one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// A temporary folder, removed with everything in it when the object goes.
struct TempDir {
  TempDir();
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

void WriteFile(const std::filesystem::path& path, std::string_view bytes);
void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
std::string ReadFile(const std::filesystem::path& path);

// Little-endian building blocks for fixtures.
void AppendU16(Bytes& out, std::uint16_t value);
void AppendU32(Bytes& out, std::uint32_t value);
void AppendText(Bytes& out, std::string_view text);

}  // namespace testing_support
