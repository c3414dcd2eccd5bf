// Scratch folders, tree comparisons, fault scripts and checks for the fuzz targets.
#include "fuzz/scratch.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {
namespace fs = std::filesystem;

namespace {
std::string& Context() {
  static std::string context;
  return context;
}
}  // namespace

void SetContext(std::string context) { Context() = std::move(context); }

void Require(bool holds, std::string_view what) {
  if (holds) return;
  if (!Context().empty()) std::fprintf(stderr, "%s\n", Context().c_str());
  // Names and console text may hold NUL and control bytes; they are shown as \xNN.
  std::string shown = "broken promise: ";
  for (const char c : what) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 || c == '\n') {
      shown += c;
    } else {
      constexpr char kHex[] = "0123456789ABCDEF";
      shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
    }
  }
  std::fprintf(stderr, "%s\n", shown.c_str());
  std::abort();
}

fs::path FreshScratch(std::string_view target) {
  // Memory-backed storage keeps millions of small files off the disk.
  std::error_code error;
  const fs::path base =
      fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
  static const fs::path folder =
      base / ("korvane-fuzz-" + std::string(target) + "-" + std::to_string(::getpid()));
  // Gone when the process ends normally; after a crash it stays for a look at what was left.
  static const int removed_at_exit = std::atexit([] {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  });
  static_cast<void>(removed_at_exit);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

void RequireSameTree(const testkit::Tree& expected, const testkit::Tree& actual) {
  for (const auto& [name, entry] : expected) {
    const auto found = actual.find(name);
    Require(found != actual.end(), "missing from the folder: " + name);
    Require(found->second == entry, "not as expected: " + name + " (" +
                                        std::to_string(found->second.bytes.size()) + " bytes, " +
                                        std::to_string(entry.bytes.size()) + " expected)");
  }
  for (const auto& [name, entry] : actual) {
    Require(expected.contains(name), "left behind where nothing belongs: " + name);
  }
}

platform::memory::Fault FaultFromBytes(std::uint8_t number, std::uint8_t how, std::uint8_t keep) {
  constexpr std::array<int, 5> kErrors = {platform::memory::kTypicalError, EIO, EACCES, ENOSPC,
                                          EPIPE};
  const unsigned choice = how >> 4u;
  platform::memory::Fault fault;
  fault.number = 1 + number + (std::uint64_t{how & 0x0Fu} << 8);
  fault.error = choice < kErrors.size() ? kErrors[choice] : 0;
  fault.keep = keep;
  return fault;
}

Schedule ScheduleFromBytes(std::uint8_t processors, std::uint8_t low, std::uint8_t high) {
  return {1u + processors % 8u, low | std::uint64_t{high} << 8};
}

const platform::memory::FiredFault* FiredError(
    const std::vector<platform::memory::FiredFault>& fired) {
  // A thread that could not start leaves its work to the others: nothing may show.
  const bool shows = !fired.empty() && fired.front().error != 0 &&
                     fired.front().call != platform::memory::Call::kStart;
  return shows ? &fired.front() : nullptr;
}

bool IsFailureLine(std::string_view rest, int error) {
  const std::string ending = std::string(": ") + std::strerror(error) + "\n";
  return rest.starts_with("cannot ") && rest.ends_with(ending) &&
         rest.find('\n') == rest.size() - 1;
}

std::string AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const std::uint8_t> BytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::span<std::uint8_t> BytesOf(std::string& text) {
  return {reinterpret_cast<std::uint8_t*>(text.data()), text.size()};
}

}  // namespace fuzz
