// Writes that go on behind the caller: a file written front to back in large buffers hands each
// full buffer to the system, which writes it at its offset while the caller fills the next one.
// On Linux the system is an io_uring of the writer's own, whose writes the kernel's worker
// threads do: the copy into the page cache then runs on another processor beside the caller's
// reading and decoding, and no thread of ours is involved. Where the system offers no such
// writes (other hosts, the in-memory host, a kernel or sandbox that refuses io_uring), every
// write is done at once, as a plain sequential write, and only the time differs.
//
// One write at a time is in flight. Shared with the kernel: that write's buffer, which is the
// system's from the hand-over until WaitBehind (or the next hand-over, or the destructor) has
// taken it back; the caller must neither change nor free it in between, nor write the part of
// the file it covers by other means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/file.h"

namespace platform {

struct BehindRing;  // the host's

struct WriteBehind {
  // Sets up the host's ring for `out` where `allowed`, or finds there is none.
  WriteBehind(File& out, bool allowed);
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;
  // Waits for a write still in flight (its outcome no longer matters: the caller is failing)
  // before the caller's buffers can go.
  ~WriteBehind();

  File& file;
  BehindRing* ring = nullptr;  // none: every write is a plain one, done at once
  bool ring_refused = false;   // a hand-over failed: the rest are positioned writes done at once
  bool in_flight = false;
  std::uint64_t offset = 0;             // of the write in flight
  std::span<const std::uint8_t> bytes;  // its buffer
};

// Whether writes go on behind the caller.
bool WritesBehind(const WriteBehind& behind);

// Waits for the write in flight, then hands `data` over to be written at `offset`, which must be
// where the file's writes have reached (every write of the file goes through here, front to
// back, besides positioned writes over what is written already). Where writes cannot go behind,
// writes it at once. A failed write, this one's or the one waited for, throws
// IoFailure("write", path, error).
void WriteBehindAt(WriteBehind& behind, std::uint64_t offset, std::span<const std::uint8_t> data);

// Waits for the write in flight, if any; its buffer is the caller's again. A failed or short
// write is finished or reported as a plain write's would be: IoFailure("write", path, error).
void WaitBehind(WriteBehind& behind);

}  // namespace platform
