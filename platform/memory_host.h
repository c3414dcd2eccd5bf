// The in-memory host as tests and fuzzers see it: they lay out folders, files and links, run the
// programs' code linked against this host (platform_memory) instead of the real one, and read
// back the tree, the console text and which calls there were. A fault script makes the Nth
// failable call fail with the error a real host would give, or transfer fewer bytes than asked.
//
// Only tests and fuzzers link this host. Paths given here are absolute, or relative to the current
// folder of the memory host; "/" separates their parts.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform::memory {

// The calls a fault can hit, counted together in the order the programs make them.
enum class Call {
  kOpen,     // opening an existing file for reading
  kCreate,   // creating or replacing an output file
  kWrite,    // one write or positioned write to a file
  kRead,     // one read or positioned read from a file
  kResize,   // setting a file's size
  kClose,    // closing a file
  kConsole,  // one write to standard output
};

// The Nth failable call since Reset() (counting from 1) fails with `error` (kTypicalError: the
// one TypicalError() gives for the kind of call it hits), or, when `error` is 0, transfers only
// `keep` bytes (at least one, fewer than asked) as a real host may do at any time.
constexpr int kTypicalError = -1;
struct Fault {
  std::uint64_t number = 0;
  int error = EIO;
  std::size_t keep = 0;
};

// What one entry of the tree is. Hard links share one identity number; a link's `bytes` hold
// its target; `kSpecial` stands for a FIFO or a device, which is never a regular file.
struct Entry {
  enum class Kind { kFolder, kFile, kLink, kSpecial };
  Kind kind = Kind::kFile;
  std::string bytes;
  std::uint64_t identity = 0;
  // Two trees are alike when kinds and bytes agree; identity numbers are not compared.
  bool operator==(const Entry& other) const { return kind == other.kind && bytes == other.bytes; }
};
// Every entry below a folder by its path relative to it; links are listed, not followed.
using Tree = std::map<std::string, Entry>;

// An empty file system holding only "/", which is also the current folder; no open files, empty
// console texts, no fault script, the call count at zero.
void Reset();

// Add entries, making missing parent folders; an existing entry of that name is replaced.
void AddFolder(std::string_view path);
void AddFile(std::string_view path, std::string_view bytes);
void AddLink(std::string_view path, std::string_view target);
void AddHardLink(std::string_view existing, std::string_view path);
void AddSpecial(std::string_view path);

// The folder relative paths start from; it must exist.
void SetCurrentFolder(std::string_view path);
std::string CurrentFolder();

Tree Snapshot(std::string_view folder);
// The bytes of a file (links followed); empty when there is none.
std::string FileBytes(std::string_view path);

// Everything written to standard output and standard error since Reset().
std::string ConsoleText();
std::string ErrorStreamText();

void SetFaults(std::vector<Fault> faults);
// Every failable call since Reset(), in order: entry N-1 is the call a fault numbered N hits.
std::vector<Call> Calls();
// The calls made between the two last Reset() calls, for a driver whose runs reset at the end.
std::vector<Call> CallsBeforeReset();
// The faults that took effect, with the call each one hit and the error it gave (0 for a short
// transfer).
struct FiredFault {
  Fault fault;
  int error = 0;
  Call call = Call::kOpen;
};
std::vector<FiredFault> FiredFaults();
// Files still open: a run that returns must leave none.
std::size_t OpenFileCount();

// The error a real host gives most often when a call of this kind fails.
int TypicalError(Call call);

}  // namespace platform::memory
