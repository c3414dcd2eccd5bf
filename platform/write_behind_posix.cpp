// Writes behind the caller on Linux: an io_uring of two entries set up by its system calls, a
// write submitted with IOSQE_ASYNC so that a worker of the kernel does it (a buffered write
// would otherwise be done inline, in the submitting call), and its completion waited for.
//
// The rings are shared with the kernel: the submission tail and the completion head are ours
// (stored with release), the submission head and the completion tail the kernel's (loaded with
// acquire). A kernel without io_uring, or without its plain writes (before 5.6), and a sandbox
// that refuses it, give no ring: the writes are then plain ones.
#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "platform/host.h"

namespace platform {

struct BehindRing {
  int fd = -1;
  void* submission_map = MAP_FAILED;
  std::size_t submission_bytes = 0;
  void* completion_map = MAP_FAILED;
  std::size_t completion_bytes = 0;
  void* entries_map = MAP_FAILED;
  std::size_t entries_bytes = 0;
  unsigned* submission_tail = nullptr;
  unsigned* submission_mask = nullptr;
  unsigned* submission_array = nullptr;
  io_uring_sqe* entries = nullptr;
  unsigned* completion_head = nullptr;
  unsigned* completion_tail = nullptr;
  unsigned* completion_mask = nullptr;
  io_uring_cqe* completions = nullptr;
};

namespace {

constexpr unsigned kEntries = 2;

template <typename T>
T* At(void* map, std::uint32_t offset) {
  return reinterpret_cast<T*>(static_cast<char*>(map) + offset);
}

void* MapRing(int fd, std::size_t bytes, off_t which) {
  return ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, which);
}

void Release(BehindRing* ring) {
  if (ring->entries_map != MAP_FAILED) ::munmap(ring->entries_map, ring->entries_bytes);
  if (ring->completion_map != MAP_FAILED) ::munmap(ring->completion_map, ring->completion_bytes);
  if (ring->submission_map != MAP_FAILED) ::munmap(ring->submission_map, ring->submission_bytes);
  if (ring->fd >= 0) ::close(ring->fd);
  delete ring;
}

int Enter(int fd, unsigned submit, unsigned wait, unsigned flags) {
  return static_cast<int>(::syscall(__NR_io_uring_enter, fd, submit, wait, flags, nullptr, 0));
}

}  // namespace

BehindRing* HostOpenRing() {
  io_uring_params params{};
  const long fd = ::syscall(__NR_io_uring_setup, kEntries, &params);
  if (fd < 0) return nullptr;
  auto* ring = new (std::nothrow) BehindRing;
  if (ring == nullptr) {
    ::close(static_cast<int>(fd));
    return nullptr;
  }
  ring->fd = static_cast<int>(fd);
  // Plain writes at an offset and IOSQE_ASYNC came with the kernel that says this feature.
  if ((params.features & IORING_FEAT_RW_CUR_POS) == 0) {
    Release(ring);
    return nullptr;
  }
  ring->submission_bytes = params.sq_off.array + params.sq_entries * sizeof(unsigned);
  ring->completion_bytes = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
  ring->entries_bytes = params.sq_entries * sizeof(io_uring_sqe);
  ring->submission_map = MapRing(ring->fd, ring->submission_bytes, IORING_OFF_SQ_RING);
  ring->completion_map = MapRing(ring->fd, ring->completion_bytes, IORING_OFF_CQ_RING);
  ring->entries_map = MapRing(ring->fd, ring->entries_bytes, IORING_OFF_SQES);
  if (ring->submission_map == MAP_FAILED || ring->completion_map == MAP_FAILED ||
      ring->entries_map == MAP_FAILED) {
    Release(ring);
    return nullptr;
  }
  ring->submission_tail = At<unsigned>(ring->submission_map, params.sq_off.tail);
  ring->submission_mask = At<unsigned>(ring->submission_map, params.sq_off.ring_mask);
  ring->submission_array = At<unsigned>(ring->submission_map, params.sq_off.array);
  ring->entries = static_cast<io_uring_sqe*>(ring->entries_map);
  ring->completion_head = At<unsigned>(ring->completion_map, params.cq_off.head);
  ring->completion_tail = At<unsigned>(ring->completion_map, params.cq_off.tail);
  ring->completion_mask = At<unsigned>(ring->completion_map, params.cq_off.ring_mask);
  ring->completions = At<io_uring_cqe>(ring->completion_map, params.cq_off.cqes);
  return ring;
}

void HostCloseRing(BehindRing* ring) {
  if (ring != nullptr) Release(ring);
}

int HostSubmitWrite(BehindRing& ring, File& file, std::uint64_t offset,
                    std::span<const std::uint8_t> data) {
  if (data.size() > std::numeric_limits<std::uint32_t>::max() ||
      offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return EINVAL;
  }
  const unsigned tail = *ring.submission_tail;  // ours alone
  const unsigned index = tail & *ring.submission_mask;
  io_uring_sqe& entry = ring.entries[index];
  std::memset(&entry, 0, sizeof entry);
  entry.opcode = IORING_OP_WRITE;
  entry.flags = IOSQE_ASYNC;
  entry.fd = static_cast<int>(file.handle);
  entry.off = offset;
  entry.addr = reinterpret_cast<std::uintptr_t>(data.data());
  entry.len = static_cast<std::uint32_t>(data.size());
  ring.submission_array[index] = index;
  __atomic_store_n(ring.submission_tail, tail + 1, __ATOMIC_RELEASE);
  for (;;) {
    const int submitted = Enter(ring.fd, 1, 0, 0);
    if (submitted == 1) return 0;
    if (submitted < 0 && errno == EINTR) continue;
    // Not taken: the entry is withdrawn, so that no later call submits it after all.
    __atomic_store_n(ring.submission_tail, tail, __ATOMIC_RELEASE);
    return submitted < 0 ? errno : EAGAIN;
  }
}

int HostWaitWrite(BehindRing& ring, std::size_t& written) {
  written = 0;
  for (;;) {
    const unsigned head = *ring.completion_head;  // ours alone
    if (head != __atomic_load_n(ring.completion_tail, __ATOMIC_ACQUIRE)) {
      const int result = ring.completions[head & *ring.completion_mask].res;
      __atomic_store_n(ring.completion_head, head + 1, __ATOMIC_RELEASE);
      if (result < 0) return -result;
      written = static_cast<std::size_t>(result);
      return 0;
    }
    if (Enter(ring.fd, 0, 1, IORING_ENTER_GETEVENTS) < 0 && errno != EINTR) return errno;
  }
}

}  // namespace platform
