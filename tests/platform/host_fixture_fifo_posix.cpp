// FIFOs for the platform tests on a POSIX disk (Windows has none to make).
#include <sys/stat.h>

#include <stdexcept>

#include "tests/platform/host_fixture.h"

namespace host_fixture {

void MakeFifo(const std::filesystem::path& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make " + path.string());
}

}  // namespace host_fixture
