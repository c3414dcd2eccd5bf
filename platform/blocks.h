// Blocks of memory for the buffers a run makes before its first job (the workers' scratch, the
// room the main thread keeps while they start, a movie's pieces and arena). A block's bytes start
// unset: every use writes before it reads, and pages never touched cost no memory.
//
// On a real host a block is had from the heap when it is taken and goes back to it when it is
// given back, so that where memory is short the run learns it before its first job. The in-memory
// host keeps the blocks given back and hands them out again to the next run that takes one of
// that size: its tests, fuzzers and sweeps make thousands of short runs in one process, and
// making these buffers afresh cost more than most of those runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

struct BlockGiveBack {
  std::size_t size = 0;
  void operator()(std::uint8_t* bytes) const noexcept;
};

using Block = std::unique_ptr<std::uint8_t[], BlockGiveBack>;

// A block of `size` bytes; std::bad_alloc when it cannot be had.
Block TakeBlock(std::size_t size);

}  // namespace platform
