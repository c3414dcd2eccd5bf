// What the platform tests lay out and read back, on whichever host they are linked against: the
// real disk (host_fixture_disk.cpp) or the in-memory host (host_fixture_memory.cpp). The same test
// sources are built once per host, so both hosts are held to the same expectations.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace host_fixture {

// A fresh empty folder, gone (on the disk) when the object goes.
struct TempDir {
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  std::filesystem::path path;
  std::shared_ptr<void> owner;  // what keeps the folder on the host
};

// A file with these bytes, its missing parent folders made.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);
void MakeFolder(const std::filesystem::path& path);
// A symbolic link at `link` that leads to `target`.
void MakeLink(const std::filesystem::path& target, const std::filesystem::path& link);
// A second name `link` of the file `target`.
void MakeHardLink(const std::filesystem::path& target, const std::filesystem::path& link);
// A FIFO, which exists but is no regular file.
void MakeFifo(const std::filesystem::path& path);
std::string CurrentPath();

// Whether `path` leads (through links) to the regular file open in `file`: both identities known
// and equal.
inline bool IsSameFile(const platform::File& file, const std::string& path) {
  platform::FileIdentity named;
  return platform::IdentifyPath(path, named) && platform::Identify(file) == named;
}

}  // namespace host_fixture
