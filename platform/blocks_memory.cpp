// The in-memory host's blocks: a block given back is kept, and the next block of its size taken
// is that one. The runs of one process take the same few sizes again and again, so the kept
// blocks stay as many as one run holds at once; past kKeptBytes a block goes back to the heap.
// Under the address sanitizer a kept block is poisoned until it is taken again, so that a use of
// a buffer after its run gave it back is still reported.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/blocks.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANE_ASAN_BLOCKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(KORVANE_ASAN_BLOCKS)
#define KORVANE_ASAN_BLOCKS 1
#endif
#if defined(KORVANE_ASAN_BLOCKS)
#include <sanitizer/asan_interface.h>
#endif

namespace platform {
namespace {

constexpr std::size_t kKeptBytes = std::size_t{256} << 20;

struct KeptBlocks {
  std::mutex mutex;  // a test's own threads may run a program while another one ends
  std::vector<std::pair<std::size_t, std::uint8_t*>> blocks;  // their sizes and bytes
  std::size_t bytes = 0;
};

// Never destroyed: a block may be given back while the process ends.
KeptBlocks& Kept() {
  static KeptBlocks* const kept = new KeptBlocks;
  return *kept;
}

void Poison([[maybe_unused]] std::uint8_t* bytes, [[maybe_unused]] std::size_t size) {
#if defined(KORVANE_ASAN_BLOCKS)
  ASAN_POISON_MEMORY_REGION(bytes, size);
#endif
}

void Unpoison([[maybe_unused]] std::uint8_t* bytes, [[maybe_unused]] std::size_t size) {
#if defined(KORVANE_ASAN_BLOCKS)
  ASAN_UNPOISON_MEMORY_REGION(bytes, size);
#endif
}

}  // namespace

void BlockGiveBack::operator()(std::uint8_t* bytes) const noexcept {
  if (bytes == nullptr) return;
  KeptBlocks& kept = Kept();
  {
    const std::lock_guard lock(kept.mutex);
    if (kept.bytes + size <= kKeptBytes) {
      try {
        kept.blocks.emplace_back(size, bytes);
        kept.bytes += size;
        Poison(bytes, size);
        return;
      } catch (const std::bad_alloc&) {  // no room to keep it: it goes back to the heap
      }
    }
  }
  delete[] bytes;  // NOLINT(cppcoreguidelines-owning-memory)
}

Block TakeBlock(std::size_t size) {
  KeptBlocks& kept = Kept();
  {
    const std::lock_guard lock(kept.mutex);
    // The latest given back first: a run takes its blocks back in the order it gave them.
    const auto found = std::find_if(kept.blocks.rbegin(), kept.blocks.rend(),
                                    [size](const auto& block) { return block.first == size; });
    if (found != kept.blocks.rend()) {
      std::uint8_t* const bytes = found->second;
      kept.blocks.erase(std::next(found).base());
      kept.bytes -= size;
      Unpoison(bytes, size);
      return Block(bytes, BlockGiveBack{size});
    }
  }
  return Block(new std::uint8_t[size],
               BlockGiveBack{size});  // NOLINT(cppcoreguidelines-owning-memory)
}

}  // namespace platform
