// Scratch folders, tree comparisons, fault scripts and checks for the fuzz targets.
#include "fuzz/scratch.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace fuzz {
namespace fs = std::filesystem;

namespace {
// A function-local static is built on first use, so the order in which files initialise their
// globals does not matter. SetContext writes it and Require reads it.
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
    // The unsigned cast keeps bytes from 0x80 up, as in UTF-8 names, from comparing as negative,
    // so they print unchanged. Byte 0x1B becomes \x1B.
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
  // The error_code overload yields false when /dev/shm is missing instead of throwing, which leads
  // to the temporary folder.
  const fs::path base =
      fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
  // Initialised once, so the first call's `target` names the folder for the whole process and
  // later calls get the same path. It is built before the exit handler is registered, so the
  // handler runs before its destructor and can still use it.
  static const fs::path folder =
      base / ("korvane-fuzz-" + std::string(target) + "-" + std::to_string(::getpid()));
  // Gone when the process ends normally; after a crash it stays for a look at what was left.
  static const int removed_at_exit = std::atexit([] {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  });
  static_cast<void>(removed_at_exit);
  // These overloads throw, so a run cannot start on leftovers that could not be cleared. A folder
  // that does not exist yet is no error.
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// The first pass finds missing and differing entries, the second the extra ones. In the first, the
// check against end() must come first, because the next message already dereferences `found`.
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

namespace {

// The position is the effect number in a fault script, so reordering changes what stored scripts
// mean. The number after the last, 5, stands for no error.
constexpr std::array<int, 5> kErrors = {platform::memory::kTypicalError, EIO, EACCES, ENOSPC,
                                        EPIPE};
// Indexed by the value of Call, so the order must follow the enum; the assertion below checks only
// the count.
constexpr std::array<std::string_view, 14> kKindNames = {
    "open",         "create", "write",   "read", "resize",   "close",  "console write",
    "thread start", "size",   "removal", "seek", "identity", "lookup", "error stream write"};
static_assert(kKindNames.size() == static_cast<std::size_t>(platform::memory::Call::kError) + 1);
constexpr std::size_t kLongestName = 31;

}  // namespace

// `data` must hold at least byte 0, which stays in place. The cursor moves on even past the end,
// where bytes read as zero, so short input still gives complete faults.
std::vector<platform::memory::Fault> TakeFaults(std::string& data, std::size_t most) {
  std::size_t at = 1;
  const auto byte = [&]() -> unsigned {
    const unsigned value = at < data.size() ? static_cast<std::uint8_t>(data[at]) : 0u;
    ++at;
    return value;
  };
  const std::size_t count = std::min<std::size_t>(1 + (byte() & 1u), most);
  std::vector<platform::memory::Fault> faults(count);
  for (platform::memory::Fault& fault : faults) {
    fault.at.call = static_cast<platform::memory::Call>(byte() % kKindNames.size());
    const unsigned low = byte();
    // `low` is read in its own statement because the operands of | have no fixed order of
    // evaluation. Bytes 02 01 give 1 + 0x0102 = 259.
    fault.at.ordinal = 1 + (low | byte() << 8u);
    const unsigned effect = byte() % 6;
    fault.error = effect < kErrors.size() ? kErrors[effect] : 0;
    // Read for every effect, errors included, so that the layout stays the same whatever the
    // effect.
    fault.keep = byte();
    const std::size_t length = byte() % (kLongestName + 1);
    fault.at.name = at < data.size() ? data.substr(at, length) : std::string();
    at += length;
  }
  // `at` is one past the script, so `at` - 1 bytes go. One fault without a name ends at 8, and
  // bytes 1 to 7 are removed.
  data.erase(1, std::min(at, data.size()) - 1);
  return faults;
}

// Expects one or two faults, since TakeFaults takes only the lowest bit of the count byte. Any
// change to the layout must be made in both functions.
std::string FaultBytes(const std::vector<platform::memory::Fault>& faults) {
  std::string bytes(1, static_cast<char>(faults.size() - 1));
  for (const platform::memory::Fault& fault : faults) {
    const auto effect =
        fault.error == 0
            ? kErrors.size()
            : static_cast<std::size_t>(std::distance(
                  kErrors.begin(), std::find(kErrors.begin(), kErrors.end(), fault.error)));
    // Ordinals count from 1 but are stored from 0 in two bytes, so up to 65536 survive the round
    // trip. 259 is stored as 02 01.
    const std::uint64_t index = fault.at.ordinal - 1;
    bytes += {static_cast<char>(fault.at.call),
              static_cast<char>(index & 0xFFu),
              static_cast<char>(index >> 8 & 0xFFu),
              static_cast<char>(effect),
              static_cast<char>(fault.keep),
              static_cast<char>(std::min(fault.at.name.size(), kLongestName))};
    bytes += fault.at.name.substr(0, kLongestName);
  }
  return bytes;
}

std::string_view KindName(platform::memory::Call call) {
  return kKindNames.at(static_cast<std::size_t>(call));
}

std::string Describe(const platform::memory::Fault& fault) {
  const std::uint64_t n = fault.at.ordinal;
  // The remainder by 100 keeps 11, 12 and 13 on "th": 21st, but 111th.
  const char* suffix = n % 10 == 1 && n % 100 != 11   ? "st"
                       : n % 10 == 2 && n % 100 != 12 ? "nd"
                       : n % 10 == 3 && n % 100 != 13 ? "rd"
                                                      : "th";
  std::string text =
      "the " + std::to_string(n) + suffix + " " + std::string(KindName(fault.at.call));
  if (!fault.at.name.empty()) text += " of " + fault.at.name;
  if (fault.error == 0 && fault.keep == 0) return text;
  if (fault.error == 0) return text + " transferring " + std::to_string(fault.keep) + " bytes";
  if (fault.error == platform::memory::kTypicalError)
    return text + " failing with its typical error";
  return text + " failing with " + std::strerror(fault.error);
}

// Byte 7 gives 8 processors and byte 8 wraps to 1. Seed bytes D2 04 give 0x04D2 = 1234.
Schedule ScheduleFromBytes(std::uint8_t processors, std::uint8_t low, std::uint8_t high) {
  return {1u + processors % 8u, low | std::uint64_t{high} << 8};
}

// The result points into `fired`, so it is valid only while the caller keeps that vector alive and
// unchanged. With several matches the first is returned.
const platform::memory::FiredFault* FiredError(
    const std::vector<platform::memory::FiredFault>& fired) {
  // A thread that could not start leaves its work to the others: nothing may show.
  const auto shows = std::find_if(fired.begin(), fired.end(), [](const auto& fault) {
    return fault.error != 0 && fault.call != platform::memory::Call::kStart;
  });
  return shows == fired.end() ? nullptr : &*shows;
}

// Uses the same test as FiredError but returns copies, which do not depend on `fired` afterwards.
std::vector<platform::memory::FiredFault> ShownErrors(
    const std::vector<platform::memory::FiredFault>& fired) {
  std::vector<platform::memory::FiredFault> shown;
  for (const platform::memory::FiredFault& fault : fired) {
    if (fault.error != 0 && fault.call != platform::memory::Call::kStart) shown.push_back(fault);
  }
  return shown;
}

// Stricter than ShownErrors: a failed removal, for example, is listed there but is not required to
// show here.
bool MustShow(const platform::memory::FiredFault& fault) {
  using platform::memory::Call;
  return fault.error != 0 && fault.call != Call::kStart && fault.call != Call::kLookup &&
         fault.call != Call::kRemove && fault.call != Call::kError;
}

// The search for the first newline must land on the last character, so a second line in `rest`
// makes this false.
bool IsFailureLine(std::string_view rest, int error) {
  const std::string ending = std::string(": ") + std::strerror(error) + "\n";
  return rest.starts_with("cannot ") && rest.ends_with(ending) &&
         rest.find('\n') == rest.size() - 1;
}

namespace {
// Starts false and is never cleared, so the sweep's main sets it once before its first run.
bool driven_by_sweep = false;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
}  // namespace

void SetDrivenBySweep() { driven_by_sweep = true; }
bool DrivenBySweep() { return driven_by_sweep; }

// Copies with an explicit length, so NUL bytes in the input are kept.
std::string AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A view without a copy: `text`'s storage must outlive the span.
std::span<const std::uint8_t> BytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The writable form, chosen for a non-const string. Writes go straight into `text`, and resizing
// it can leave the span dangling.
std::span<std::uint8_t> BytesOf(std::string& text) {
  return {reinterpret_cast<std::uint8_t*>(text.data()), text.size()};
}

}  // namespace fuzz
