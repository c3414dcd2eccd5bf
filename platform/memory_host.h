// The in-memory host as tests and fuzzers see it: they lay out folders, files and links, run the
// programs' code linked against this host (platform_memory) instead of the real one, and read
// back the tree, the console text and which calls there were. A fault script makes the Nth
// failable call fail with the error a real host would give, or transfer fewer bytes than asked.
//
// Only tests and fuzzers link this host. Paths given here are absolute, or relative to the current
// folder of the memory host; "/" separates their parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory_types.h"

namespace platform::memory {

// An empty file system holding only "/", which is also the current folder; no open files, empty
// console texts, no fault script, the call count at zero.
void Reset();

// Add entries, making missing parent folders; an existing entry of that name is replaced.
void AddFolder(std::string_view path);
void AddFile(std::string_view path, std::string_view bytes);
void AddLink(std::string_view path, std::string_view target);
void AddHardLink(std::string_view existing, std::string_view path);
void AddSpecial(std::string_view path);

// How many processors the host reports (1, the state after Reset(), keeps the programs serial),
// and the schedule of its threads: which one runs at each switch point follows from `seed`.
void SetProcessors(unsigned processors);
void SetSchedule(std::uint64_t seed);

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
// The kind of every failable call since Reset(), in order.
std::vector<Call> Calls();
// Every failable call since Reset(), in order, as a fault script names it.
std::vector<CallMade> CallLog();
// The calls made between the two last Reset() calls, for a driver whose runs reset at the end.
std::vector<CallMade> CallsBeforeReset();
// The faults that took effect, with the call each one hit and the error it gave; and those of
// the run before the last Reset().
std::vector<FiredFault> FiredFaults();
std::vector<FiredFault> FiredBeforeReset();
// Files still open: a run that returns must leave none.
std::size_t OpenFileCount();
// The paths of the outputs written to (or resized) through a handle that was then released
// without a close since Reset() (by a destructor, or by opening another file into the same
// handle): only a close says whether the data were kept, so a run that ends normally must have
// closed every output it wrote.
std::vector<std::string> UnclosedFiles();

}  // namespace platform::memory
