// Messages of the failures raised by the platform layer.
#include "platform/failure.h"

namespace platform {

IoFailure::IoFailure(const std::string& action, const std::string& path, int os_error)
    : std::runtime_error("cannot " + action + " " + path + ": " + ErrorText(os_error)) {}

IoFailure::IoFailure(const std::string& action, const std::string& path, const std::string& reason)
    : std::runtime_error("cannot " + action + " " + path + ": " + reason) {}

ConsoleFailure::ConsoleFailure(int os_error)
    : std::runtime_error("cannot write to standard output: " + ErrorText(os_error)) {}

}  // namespace platform
