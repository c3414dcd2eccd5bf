// What every host shares of writes behind the caller: the hand-over, the wait, and a short or
// refused write finished at once.
#include "platform/write_behind.h"

#include "platform/failure.h"
#include "platform/host.h"

namespace platform {

WriteBehind::WriteBehind(File& out, bool allowed)
    : file(out), ring(allowed ? HostOpenRing() : nullptr) {}

WriteBehind::~WriteBehind() {
  if (in_flight) {
    std::size_t written = 0;
    (void)HostWaitWrite(*ring, written);
  }
  HostCloseRing(ring);
}

bool WritesBehind(const WriteBehind& behind) {
  return behind.ring != nullptr && !behind.ring_refused;
}

void WaitBehind(WriteBehind& behind) {
  if (!behind.in_flight) return;
  behind.in_flight = false;
  std::size_t written = 0;
  int error = HostWaitWrite(*behind.ring, written);
  // The rest of a short write is written at once, which tells a full disk as a plain write does.
  if (error == 0 && written < behind.bytes.size()) {
    error = HostWriteAt(behind.file, behind.offset + written, behind.bytes.subspan(written));
  }
  if (error != 0) throw IoFailure("write", behind.file.path, error);
}

void WriteBehindAt(WriteBehind& behind, std::uint64_t offset, std::span<const std::uint8_t> data) {
  WaitBehind(behind);
  if (behind.ring == nullptr) {
    Write(behind.file, data);
    return;
  }
  if (!behind.ring_refused && HostSubmitWrite(*behind.ring, behind.file, offset, data) == 0) {
    behind.in_flight = true;
    behind.offset = offset;
    behind.bytes = data;
    return;
  }
  behind.ring_refused = true;
  if (const int error = HostWriteAt(behind.file, offset, data); error != 0) {
    throw IoFailure("write", behind.file.path, error);
  }
}

}  // namespace platform
