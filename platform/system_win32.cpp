// Processors and drive kinds on Windows. The Windows build copies serially: it must run on
// Windows XP, and a single thread needs nothing from the system that XP lacks.
#include <windows.h>

#include <vector>

#include "platform/system.h"

namespace platform {

unsigned ProcessorsForWorkers() { return 1; }

bool IsOpticalMedia(const std::string& path) {
  std::vector<char> root(MAX_PATH + 1);
  if (!::GetVolumePathNameA(path.c_str(), root.data(), static_cast<DWORD>(root.size()))) {
    return false;
  }
  return ::GetDriveTypeA(root.data()) == DRIVE_CDROM;
}

// Block devices are not handed out as images on Windows (a drive is read through its folders).
bool IsOpticalDrive(const File& /*device*/) { return true; }

// Windows has no open-file limit worth the name and no file-size signal.
std::size_t OpenFileRoom() { return static_cast<std::size_t>(-1); }

void SetFileSizeSignal(bool /*fatal*/) {}

}  // namespace platform
