// Processors and file system kinds on Linux.
#include <sched.h>
#include <sys/vfs.h>

#include "platform/system.h"

namespace platform {
namespace {

// The f_type values of statfs for the two file systems of optical discs.
constexpr long kIso9660Magic = 0x9660;
constexpr long kUdfMagic = 0x15013346;

}  // namespace

unsigned ProcessorsForWorkers() {
  // The affinity mask, not the machine's count: a process confined to two processors has two.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

bool IsOpticalMedia(const std::string& path) {
  struct statfs info {};
  if (::statfs(path.c_str(), &info) != 0) return false;
  const auto type = static_cast<long>(info.f_type);
  return type == kIso9660Magic || type == kUdfMagic;
}

}  // namespace platform
