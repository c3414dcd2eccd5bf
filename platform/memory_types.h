// The vocabulary of the in-memory host, shared by its own parts and the tests that drive it:
// the kinds of failable call, fault scripts, and the entries of a tree snapshot.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace platform::memory {

// The kinds of call a fault can hit.
enum class Call {
  kOpen,      // opening an existing file for reading
  kCreate,    // creating or replacing an output file
  kWrite,     // one write or positioned write to a file
  kRead,      // one read or positioned read from a file
  kResize,    // setting a file's size
  kClose,     // closing a file
  kConsole,   // one write to standard output
  kStart,     // starting a thread (refused with EAGAIN, as for a thread without memory)
  kSize,      // asking a file's size
  kRemove,    // removing a file's name
  kSeek,      // setting, moving or asking a file's position
  kIdentity,  // asking which file an open file or a path is (its volume and number)
  kLookup,    // asking what is at a path, listing a folder, finding the current folder
  kError,     // one write to standard error (refused with EPIPE; the text is lost)
};

// One failable call as a fault script names it: its kind, the name of the file it is made on
// (the last part of the path it was opened or created by; empty for standard output and thread
// starts) and its place among the calls of that kind on that name since Reset(), from 1: "the
// 2nd write to M.wav", "the 1st create of FOO". A name and a kind mean the same call however
// many other calls the programs make, and on every schedule of their threads.
struct CallMade {
  Call call = Call::kOpen;
  std::string name;
  std::uint64_t ordinal = 1;
  bool operator==(const CallMade& other) const = default;
};

// The call `at` fails with `error` (kTypicalError: the one TypicalError() gives for its kind),
// or, when `error` is 0, transfers only `keep` bytes (at least one, fewer than asked) as a real
// host may do at any time.
constexpr int kTypicalError = -1;
struct Fault {
  CallMade at;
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

// A fault that took effect, with the call it hit and the error it gave (0 for a short transfer).
struct FiredFault {
  Fault fault;
  int error = 0;
  Call call = Call::kOpen;
  std::size_t console_before = 0;  // how much standard output held when it fired
  std::uint64_t offset = 0;        // where a write it hit was to go in its file
};

// The error a real host gives most often when a call of this kind fails.
int TypicalError(Call call);

}  // namespace platform::memory
