// The platform tests' fixtures on the real disk, in the system's temporary folder.
#include "testkit/run_program.h"
#include "tests/platform/host_fixture.h"

namespace host_fixture {

TempDir::TempDir() {
  // The shared_ptr<void> in `owner` keeps the deleter made here, so the testkit folder is still
  // destroyed as its own type. The header can thus hold it without naming that type.
  const auto folder = std::make_shared<testkit::TempDir>();
  path = folder->path;
  owner = folder;
}

// Destroying `owner` drops the reference that holds the folder.
TempDir::~TempDir() = default;

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  testkit::WriteFile(path, bytes);
}

std::string ReadFile(const std::filesystem::path& path) { return testkit::ReadFile(path); }

// Makes one level only: the parent must exist already, and a folder that is already there is no
// error.
void MakeFolder(const std::filesystem::path& path) { std::filesystem::create_directory(path); }

void MakeLink(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::filesystem::create_symlink(target, link);
}

void MakeHardLink(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::filesystem::create_hard_link(target, link);
}

std::string CurrentPath() { return std::filesystem::current_path().string(); }

}  // namespace host_fixture
