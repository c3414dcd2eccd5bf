// Windows: no writes behind the caller; every write is done at once, through the host's plain
// writes.
#include "platform/host.h"

namespace platform {

BehindRing* HostOpenRing() { return nullptr; }
void HostCloseRing(BehindRing* /*ring*/) {}
int HostSubmitWrite(BehindRing& /*ring*/, File& /*file*/, std::uint64_t /*offset*/,
                    std::span<const std::uint8_t> /*data*/) {
  return -1;
}
int HostWaitWrite(BehindRing& /*ring*/, std::size_t& written) {
  written = 0;
  return -1;
}

}  // namespace platform
