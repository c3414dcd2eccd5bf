// What each host's file implementation provides to the code the hosts share.
#pragma once

#include <cstdint>

#include "platform/file.h"

namespace platform {

// Copies as much of `length` bytes from `source` at `offset` to the current position of `target`
// as the kernel can copy by itself, and returns how many it copied (0 where it cannot).
std::uint64_t KernelCopy(File& source, std::uint64_t offset, std::uint64_t length, File& target);

}  // namespace platform
