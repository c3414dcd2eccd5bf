// Starting a built program on Windows: CreateProcess with a command line quoted the way the C
// runtime splits it again, standard input from NUL, standard output and error into files.
#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "testkit/run_program.h"

namespace testkit {
namespace {

// The build names its programs by host paths; under Wine a path that begins with "/" is the same
// path on the drive Z:, which Wine maps to the host's root.
std::string WindowsPath(const std::string& path) {
  if (!path.starts_with('/')) return path;
  std::string windows = "Z:";
  windows += path;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

// Quotes one argument so that the runtime's splitting gives it back unchanged: backslashes are
// literal except in a run that ends at a quote, where each one is doubled and the quote escaped.
std::string QuoteArgument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(argument);
  }
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  quoted += '"';
  return quoted;
}

HANDLE OpenInheritable(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE handle = ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  return handle;
}

// Starts the program with the three standard handles and waits for its exit code.
int RunAndWait(const std::string& program, std::string command_line, const std::string& work_dir,
               HANDLE in, HANDLE out, HANDLE err) {
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const BOOL started = ::CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr,
                                        TRUE, 0, nullptr, work_dir.c_str(), &startup, &process);
  ::CloseHandle(in);
  ::CloseHandle(out);
  ::CloseHandle(err);
  if (!started) throw std::runtime_error("cannot run " + program);
  DWORD exit_code = 0;
  const bool waited = ::WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                      ::GetExitCodeProcess(process.hProcess, &exit_code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  if (!waited) throw std::runtime_error("cannot wait for " + program);
  return static_cast<int>(exit_code);
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& work_dir, const char* stdout_path) {
  const std::string path = WindowsPath(program);
  // The program's own name is taken up to the closing quote, without escapes.
  std::string command_line = "\"" + path + "\"";
  for (const std::string& arg : args) {
    command_line += ' ';
    command_line += QuoteArgument(arg);
  }
  TempDir capture;
  const std::string out_path = (capture.path / "out").string();
  const std::string err_path = (capture.path / "err").string();
  const HANDLE in = OpenInheritable("NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = OpenInheritable(stdout_path != nullptr ? stdout_path : out_path, GENERIC_WRITE,
                                     CREATE_ALWAYS);
  const HANDLE err = OpenInheritable(err_path, GENERIC_WRITE, CREATE_ALWAYS);
  ProgramRun run;
  run.exit_status = RunAndWait(path, command_line, work_dir.string(), in, out, err);
  run.out = stdout_path != nullptr ? std::string() : ReadFile(out_path);
  run.err = ReadFile(err_path);
  return run;
}

}  // namespace testkit
