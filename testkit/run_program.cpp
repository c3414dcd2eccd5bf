// End-to-end test support shared by every host: temporary folders, files and expected texts.
#include "testkit/run_program.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/console.h"
#include "platform/path.h"

namespace testkit {
namespace {

// Tests run in parallel processes: a random part keeps their names apart, a counter those of one
// process.
std::string UniqueName() {
  static std::atomic<unsigned> counter{0};
  // Drawn once, at the first call, and then shared by every name this process makes.
  static const unsigned process_part = std::random_device{}();
  std::ostringstream name;
  name << "korvane-test-" << std::hex << process_part << "-" << counter++;
  return name.str();
}

}  // namespace

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& parent) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = parent / UniqueName();
    // A name already taken gives false here and the loop tries the next one; other failures, such
    // as a parent that is not there, throw at once.
    if (std::filesystem::create_directory(candidate)) {
      path = std::move(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder in " + parent.string());
}

// Every call takes an error code, because an exception leaving a destructor would end the test
// program.
TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only files and folders behind; make them removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // The rights are added before the iterator moves on, since it can only enter a folder that its
    // owner may read.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path, ignored);
}

std::string HostLines(std::string_view text) {
  std::string host;
  for (const char c : text) {
    // Only '\n' is replaced, so a '\r' already in the text stays as it is.
    if (c == '\n') {
      host += platform::kLineEnd;
    } else {
      host += c;
    }
  }
  return host;
}

std::string HostPath(std::string_view path) {
  std::string host(path);
  std::replace(host.begin(), host.end(), '/', platform::kSeparator);
  return host;
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  // Tests can name a file in folders that do not exist yet.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  // Views the same bytes as characters, without a copy; zero bytes are kept because the length
  // goes along.
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream content;
  // For an empty file this sets the fail bit of `content`, as nothing was inserted; the text is
  // still the right one, empty, so that bit is not taken for an error.
  content << in.rdbuf();
  return content.str();
}

}  // namespace testkit
