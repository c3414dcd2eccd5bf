// The real hosts' blocks: from the heap, every time.
#include "platform/blocks.h"

namespace platform {

void BlockGiveBack::operator()(std::uint8_t* bytes) const noexcept { delete[] bytes; }

Block TakeBlock(std::size_t size) {
  return Block(new std::uint8_t[size],
               BlockGiveBack{size});  // NOLINT(cppcoreguidelines-owning-memory)
}

}  // namespace platform
