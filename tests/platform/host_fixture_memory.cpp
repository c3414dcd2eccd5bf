// The platform tests' fixtures on the in-memory host. Each test starts from an empty file system
// whose current folder is a home folder, as a test on the disk never runs in "/".
#include <gtest/gtest.h>

#include "platform/memory_host.h"
#include "tests/platform/host_fixture.h"

namespace host_fixture {
namespace {

constexpr std::string_view kHome = "/home/tester";

void FreshHost() {
  platform::memory::Reset();
  platform::memory::AddFolder(kHome);
  platform::memory::SetCurrentFolder(kHome);
}

struct FreshHostPerTest : testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo& /*test*/) override { FreshHost(); }
};

// Registered before main runs, so that no test sees the host as another left it.
[[maybe_unused]] const bool registered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new FreshHostPerTest);
  return true;
}();

}  // namespace

TempDir::TempDir() : path("/tmp/korvane-test") { platform::memory::AddFolder(path.string()); }

TempDir::~TempDir() = default;

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  platform::memory::AddFile(path.string(), bytes);
}

std::string ReadFile(const std::filesystem::path& path) {
  return platform::memory::FileBytes(path.string());
}

void MakeFolder(const std::filesystem::path& path) { platform::memory::AddFolder(path.string()); }

void MakeLink(const std::filesystem::path& target, const std::filesystem::path& link) {
  platform::memory::AddLink(link.string(), target.string());
}

void MakeHardLink(const std::filesystem::path& target, const std::filesystem::path& link) {
  platform::memory::AddHardLink(target.string(), link.string());
}

void MakeFifo(const std::filesystem::path& path) { platform::memory::AddSpecial(path.string()); }

std::string CurrentPath() { return platform::memory::CurrentFolder(); }

}  // namespace host_fixture
