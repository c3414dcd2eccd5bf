// bench_check: compares the files a run wrote with the manifest its generator made, byte for
// byte through their hashes. With --exact, the folder must hold no other files either.
//
//   bench_check <manifest> <dir> [--exact]
#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

#include "bench/content.h"
#include "bench/manifest.h"
#include "bench/options.h"
#include "platform/file.h"

namespace bench {
namespace {

// What is wrong with the file, or nothing.
std::string Compare(const ManifestEntry& entry, const std::filesystem::path& path,
                    std::vector<std::uint8_t>& chunk) {
  platform::File file;
  // Any failure to open counts as missing, not just an absent file.
  if (platform::OpenForReading(path.string(), platform::Sharing::kReadersAndWriters, file) !=
      platform::OpenStatus::kOpened) {
    return "missing";
  }
  // Comparing sizes first spares reading a file that is already known to differ.
  const std::uint64_t size = platform::Size(file);
  if (size != entry.size) {
    return std::to_string(size) + " bytes instead of " + std::to_string(entry.size);
  }
  StreamHash hash = NewStreamHash();
  // A read may fill only part of the chunk; the digest does not depend on where the pieces are
  // cut. A read of 0 bytes ends the loop.
  while (const std::size_t got = platform::Read(file, chunk))
    AddBytes(hash, std::span(chunk).first(got));
  return Digest(hash) == entry.hash ? std::string() : "different bytes";
}

// Counts regular files directly in the folder, not those in subfolders. A folder that cannot be
// opened throws, which main reports.
std::size_t CountFiles(const std::filesystem::path& dir) {
  std::size_t count = 0;
  for (const auto& item : std::filesystem::directory_iterator(dir)) count += item.is_regular_file();
  return count;
}

// `others` is how many files beyond the manifest's the folder must hold: 12 entries and others = 1
// require exactly 13. Without a value the count is not checked.
int Check(const std::string& manifest_path, const std::filesystem::path& dir,
          std::optional<std::uint64_t> others) {
  const std::vector<ManifestEntry> entries = ReadManifest(manifest_path);
  // One buffer serves every Compare call.
  std::vector<std::uint8_t> chunk(std::size_t{1} << 20);
  std::size_t wrong = 0;
  std::uint64_t bytes = 0;
  for (const ManifestEntry& entry : entries) {
    const std::string problem = Compare(entry, dir / entry.name, chunk);
    // Each problem raises `wrong`, but only the first ten are printed; the total still includes
    // the rest.
    if (!problem.empty() && ++wrong <= 10)
      std::cerr << "bench_check: " << entry.name << ": " << problem << '\n';
    // Adds the sizes the manifest lists, even for files that are missing.
    bytes += entry.size;
  }
  const std::size_t present = CountFiles(dir);
  if (others && present != entries.size() + *others) {
    std::cerr << "bench_check: " << dir.string() << " holds " << present << " files, expected "
              << entries.size() + *others << '\n';
    ++wrong;
  }
  std::cout << "checked " << entries.size() << " files, " << bytes
            << " bytes: " << (wrong == 0 ? "all right" : std::to_string(wrong) + " wrong") << '\n';
  return wrong == 0 ? 0 : 1;
}

// Exit codes: 0 when everything matches, 1 for a mismatch or an exception caught in main, 2 for
// wrong usage.
int Run(std::span<char*> arguments) {
  const CommandLine line = ParseCommandLine(arguments);
  static const std::string kKnown[] = {"others"};
  RejectUnknownOptions(line, kKnown);
  if (line.words.size() != 2) {
    std::cerr << "usage: bench_check <manifest> <dir> [--others=N]\n";
    return 2;
  }
  std::optional<std::uint64_t> others;
  // An absent option must stay distinct from 0, since 0 demands that no other file is there.
  if (line.options.contains("others")) others = NumberOption(line, "others", 0);
  return Check(line.words[0], line.words[1], others);
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  try {
    return bench::Run(std::span(argv + 1, static_cast<std::size_t>(argc - 1)));
  } catch (const std::exception& failure) {
    std::cerr << "bench_check: " << failure.what() << '\n';
    return 1;
  }
}
