// What the fuzz targets share: a scratch folder of their own in memory-backed storage, snapshots
// of folder trees to hold against what a run must leave behind, and the check that turns a broken
// promise into a crash, so that libFuzzer keeps the input that broke it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory_host.h"

namespace fuzz {

using Bytes = std::vector<std::uint8_t>;

// Prints `what` and aborts when `holds` is false.
void Require(bool holds, std::string_view what);
// A line printed before the broken promise, saying which run broke it (for drivers that run many).
void SetContext(std::string context);

// A folder for this process alone (its id is in the name), below /dev/shm where that exists.
// Made empty on every call, so each input starts from nothing; removed when the process exits.
std::filesystem::path FreshScratch(std::string_view target);

// Makes `folder` the current one for a run and goes back to the one before when it goes, so
// that the fuzzer's own relative paths keep their meaning.
class RunIn {
 public:
  explicit RunIn(const std::filesystem::path& folder);
  RunIn(const RunIn&) = delete;
  RunIn& operator=(const RunIn&) = delete;
  ~RunIn();

 private:
  std::filesystem::path before_;
};

// One entry of a folder tree: a folder, or a file with its bytes. Links and other special files
// never appear where the targets look; should one appear, it shows as `other`.
struct Entry {
  enum class Kind { kFolder, kFile, kOther };
  Kind kind = Kind::kFile;
  std::string bytes;
  bool operator==(const Entry&) const = default;
};
// Every entry below a folder, by its path relative to it.
using Tree = std::map<std::string, Entry>;

Tree Snapshot(const std::filesystem::path& folder);
Entry File(std::string bytes);
Entry Folder();

// Aborts, naming the first path that differs, unless both trees are the same.
void RequireSameTree(const Tree& expected, const Tree& actual);

// The tree below `folder` of the in-memory host, for the targets that run on it.
inline Tree MemorySnapshot(std::string_view folder) {
  Tree tree;
  for (const auto& [name, entry] : platform::memory::Snapshot(folder)) {
    using Kind = platform::memory::Entry::Kind;
    tree[name] = entry.kind == Kind::kFolder ? Entry{Entry::Kind::kFolder, {}}
                 : entry.kind == Kind::kFile ? Entry{Entry::Kind::kFile, entry.bytes}
                                             : Entry{Entry::Kind::kOther, {}};
  }
  return tree;
}

// The fault script of a whole-run target, from three input bytes: `number` picks the failable
// call (1 to 4096 with the low half of `how`); the high half of `how` picks the error (the one
// typical of the call, EIO, EACCES, ENOSPC, EPIPE) or, from 5 on, a short transfer of `keep`
// bytes.
platform::memory::Fault FaultFromBytes(std::uint8_t number, std::uint8_t how, std::uint8_t keep);

// The single fault that took effect in the last run, if one did.
const platform::memory::FiredFault* FiredError(
    const std::vector<platform::memory::FiredFault>& fired);

// Whether `rest` is exactly one line reporting an unexpected failure with that error:
// "cannot <action> <file>: <reason>".
bool IsFailureLine(std::string_view rest, int error);

void WriteBytes(const std::filesystem::path& path, std::string_view bytes);
std::string AsText(std::span<const std::uint8_t> bytes);

// Little-endian fields, as every format of the programs stores them.
std::uint32_t U32At(std::string_view bytes, std::size_t at);
void PutU32(std::string& bytes, std::size_t at, std::uint32_t value);

}  // namespace fuzz
