// bench_copy_loop: the floor check, a plain read/write loop through one 1 MiB buffer that
// copies each source file whole into <target-dir>. Nothing a program could do is simpler.
//
//   bench_copy_loop <target-dir> <source>...
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "platform/failure.h"
#include "platform/file.h"

namespace {

void CopyWhole(const std::string& source_path, const std::filesystem::path& target_dir,
               std::vector<std::uint8_t>& buffer) {
  platform::File source;
  if (platform::OpenForReading(source_path, platform::Sharing::kReadersAndWriters, source) !=
      platform::OpenStatus::kOpened) {
    throw std::runtime_error("cannot open " + source_path);
  }
  const std::string target_path =
      (target_dir / std::filesystem::path(source_path).filename()).string();
  platform::File target;
  if (!platform::CreateOrReplace(target_path, target)) {
    throw std::runtime_error("cannot create " + target_path);
  }
  while (const std::size_t got = platform::Read(source, buffer)) {
    platform::Write(target, std::span(buffer).first(got));
  }
  platform::Close(target);
  platform::Close(source);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: bench_copy_loop <target-dir> <source>...\n";
    return 2;
  }
  try {
    std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
    for (int i = 2; i < argc; ++i) CopyWhole(argv[i], argv[1], buffer);
  } catch (const std::exception& failure) {
    std::cerr << "bench_copy_loop: " << failure.what() << '\n';
    return 1;
  }
  return 0;
}
