// The text of an error code where codes are errno values: the POSIX host, and the in-memory host,
// whose fault script gives the errors a POSIX host would.
#include <cstring>

#include "platform/failure.h"

namespace platform {

std::string ErrorText(int os_error) { return std::strerror(os_error); }

}  // namespace platform
