// The exception that carries an unexpected input/output failure: what was being done, the file,
// and the operating system's reason. The programs decide where it is caught and how it is shown.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class IoFailure : public std::runtime_error {
 public:
  // `action` is a verb such as "read" or "write"; the message reads
  // "cannot <action> <path>: <reason>".
  IoFailure(const std::string& action, const std::string& path, int os_error);
  // For failures that have no operating-system error code (a read past the end of a file).
  IoFailure(const std::string& action, const std::string& path, const std::string& reason);
};

// Standard output itself failed (a closed pipe, a full disk): nothing can be reported there.
class ConsoleFailure : public std::runtime_error {
 public:
  explicit ConsoleFailure(int os_error);
};

// The operating system's text for an error code; each kind of host defines it in its own
// failure_<host>.cpp.
std::string ErrorText(int os_error);

}  // namespace platform
