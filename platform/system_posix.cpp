// Processors and file system kinds on Linux.
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <algorithm>
#include <csignal>

#include "platform/file.h"
#include "platform/system.h"

namespace platform {
namespace {

// The f_type values of statfs for the two file systems of optical discs.
constexpr long kIso9660Magic = 0x9660;
constexpr long kUdfMagic = 0x15013346;

// The major device number of SCSI (and SATA, USB) CD-ROM drives, /dev/sr*.
constexpr unsigned kScsiCdromMajor = 11;

// Descriptors above this are not counted one by one: a limit that high leaves room anyway.
constexpr rlim_t kCountedDescriptors = 4096;

// What SIGXFSZ did when the process began, taken at the first change; main thread only.
bool file_size_signal_taken = false;
struct sigaction file_size_signal_before {};

}  // namespace

std::size_t OpenFileRoom() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return static_cast<std::size_t>(-1);
  }
  const rlim_t counted = std::min(limit.rlim_cur, kCountedDescriptors);
  rlim_t open = 0;
  for (rlim_t fd = 0; fd < counted; ++fd) {
    if (::fcntl(static_cast<int>(fd), F_GETFD) != -1) ++open;
  }
  return static_cast<std::size_t>(limit.rlim_cur - open);
}

void SetFileSizeSignal(bool fatal) {
  if (!file_size_signal_taken) {
    if (fatal) return;  // unchanged so far
    if (::sigaction(SIGXFSZ, nullptr, &file_size_signal_before) != 0) return;
    file_size_signal_taken = true;
  }
  if (fatal) {
    ::sigaction(SIGXFSZ, &file_size_signal_before, nullptr);
    return;
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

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

bool IsOpticalDrive(const File& device) {
  const int fd = static_cast<int>(device.handle);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISBLK(info.st_mode)) return false;
  if (major(info.st_rdev) == kScsiCdromMajor) return true;
  // Older IDE drives share their major numbers with disks: the drive itself says what it is.
  return ::ioctl(fd, CDROM_GET_CAPABILITY, 0) != -1;
}

}  // namespace platform
