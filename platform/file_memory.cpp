// Files of the in-memory host. Each primitive below stands for one system call of the POSIX host
// (open, read, pread, write, pwrite, ftruncate, close, lseek, fstat, stat, unlink) and is one
// failable call of the fault script; the loops above them are the same as on a real host, so short
// transfers are retried and errors end them.
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <utility>

#include "platform/file.h"
#include "platform/host.h"
#include "platform/memory_fs.h"

namespace platform {
namespace {

using memory::Call;
using memory::Entry;
using memory::State;
using memory::TheState;
using Lock = std::scoped_lock<memory::HostMutex>;

// The open file behind a handle, or nothing once it is closed (EBADF on a real host).
memory::OpenFile* Handle(State& state, const File& file) {
  const auto found = state.open_files.find(file.handle);
  return found == state.open_files.end() ? nullptr : &found->second;
}

void Attach(State& state, memory::NodeId node, bool writable, const std::string& path, File& file) {
  if (const memory::OpenFile* open = Handle(state, file)) {
    if (open->written) state.unclosed.push_back(file.path);
    state.open_files.erase(file.handle);
  }
  file.handle = state.next_handle++;
  file.path = path;
  state.open_files[file.handle] = {node, 0, writable};
}

// One read: from the position (moving it) or at `offset`. -1 with errno set on failure.
long ReadSome(File& file, std::optional<std::uint64_t> offset, std::span<std::uint8_t> buffer) {
  State& state = TheState();
  const Lock lock(state.mutex);
  memory::OpenFile* open = Handle(state, file);
  const memory::Outcome outcome = memory::NextCall(state, Call::kRead, file.path, buffer.size());
  errno = open == nullptr ? EBADF : outcome.error;
  if (errno != 0) return -1;
  const std::string& bytes = state.nodes.at(open->node).bytes;
  const std::uint64_t from = offset.value_or(open->position);
  const std::size_t got =
      from >= bytes.size() ? 0 : std::min<std::size_t>(outcome.size, bytes.size() - from);
  if (got > 0) std::memcpy(buffer.data(), bytes.data() + from, got);
  if (!offset) open->position += got;
  return static_cast<long>(got);
}

// One write: at the position (moving it) or at `offset`; a gap before it reads as zeros.
long WriteSome(File& file, std::optional<std::uint64_t> offset,
               std::span<const std::uint8_t> data) {
  State& state = TheState();
  const Lock lock(state.mutex);
  memory::OpenFile* open = Handle(state, file);
  const std::size_t fired = state.fired.size();
  const memory::Outcome outcome = memory::NextCall(state, Call::kWrite, file.path, data.size());
  if (state.fired.size() > fired && open != nullptr) {
    state.fired.back().offset = offset.value_or(open->position);
  }
  errno = open == nullptr || !open->writable ? EBADF : outcome.error;
  if (errno != 0) return -1;
  const std::uint64_t at = offset.value_or(open->position);
  if (at > memory::kLargestFile || outcome.size > memory::kLargestFile - at) {
    errno = EFBIG;
    return -1;
  }
  std::string& bytes = state.nodes.at(open->node).bytes;
  if (bytes.size() < at + outcome.size) bytes.resize(at + outcome.size, '\0');
  if (outcome.size > 0) std::memcpy(bytes.data() + at, data.data(), outcome.size);
  if (!offset) open->position = at + outcome.size;
  open->written = true;
  return static_cast<long>(outcome.size);
}

// Why a write stopped: its error, or a full device for one that made no progress without one.
int WriteError() { return errno != 0 ? errno : ENOSPC; }

// Positions reach as far as a signed 64-bit offset, as on a POSIX host.
constexpr auto kLargestPosition =
    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

long WriteAll(File& file, std::optional<std::uint64_t> offset, std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    const long written = WriteSome(file, offset, data);
    if (written <= 0) return written;
    data = data.subspan(static_cast<std::size_t>(written));
    if (offset) *offset += static_cast<std::uint64_t>(written);
  }
  return 1;
}

}  // namespace

void ReleaseHandle(File& file) {
  State& state = TheState();
  const Lock lock(state.mutex);
  // A release is no close: the program never learns whether an output's data were kept.
  if (const memory::OpenFile* open = Handle(state, file); open != nullptr && open->written) {
    state.unclosed.push_back(file.path);
  }
  if (file.is_open()) state.open_files.erase(file.handle);
  file.handle = File::kNoHandle;
}

OpenStatus OpenForReading(const std::string& path, Sharing /*sharing*/, File& file) {
  State& state = TheState();
  const Lock lock(state.mutex);
  const memory::Found found = memory::Lookup(state, path, true);
  if (found.error == ENOENT || found.error == ENOTDIR) return OpenStatus::kNotFound;
  if (found.node == memory::kNoNode) return OpenStatus::kFailed;
  if (memory::NextCall(state, Call::kOpen, path, 0).error != 0) return OpenStatus::kFailed;
  if (state.nodes.at(found.node).kind != Entry::Kind::kFile) return OpenStatus::kNotRegular;
  Attach(state, found.node, false, path, file);
  return OpenStatus::kOpened;
}

PathKind KindOfPath(const std::string& path) {
  State& state = TheState();
  const Lock lock(state.mutex);
  const memory::Found found = memory::Lookup(state, path, true);
  if (found.node == memory::kNoNode) return PathKind::kMissing;
  // A failed stat tells nothing of the path, as on the POSIX host.
  if (memory::NextCall(state, Call::kLookup, path, 0).error != 0) return PathKind::kMissing;
  switch (state.nodes.at(found.node).kind) {
    case Entry::Kind::kFolder:
      return PathKind::kFolder;
    case Entry::Kind::kFile:
      return PathKind::kFile;
    case Entry::Kind::kLink:
    case Entry::Kind::kSpecial:
      break;
  }
  return PathKind::kOther;
}

// This host has no block devices.
OpenStatus OpenFileOrDevice(const std::string& path, File& file) {
  return OpenForReading(path, Sharing::kReadersAndWriters, file);
}

int HostIdentify(const File& file, FileIdentity& identity) {
  State& state = TheState();
  const Lock lock(state.mutex);
  const memory::OpenFile* open = Handle(state, file);
  if (open == nullptr) return EBADF;
  if (const int error = memory::NextCall(state, Call::kIdentity, file.path, 0).error) return error;
  identity = {0, open->node};  // one volume; a node's number is the file's identity
  return 0;
}

// An fstat as HostIdentify's: a failable call of the same kind.
int HostLinkCount(const File& file, std::uint64_t& links) {
  State& state = TheState();
  const Lock lock(state.mutex);
  const memory::OpenFile* open = Handle(state, file);
  if (open == nullptr) return EBADF;
  if (const int error = memory::NextCall(state, Call::kIdentity, file.path, 0).error) return error;
  links = 0;
  for (const auto& numbered : state.nodes) {
    for (const auto& named : numbered.second.children) links += named.second == open->node ? 1 : 0;
  }
  return 0;
}

int HostIdentifyPath(const std::string& path, FileIdentity& identity) {
  State& state = TheState();
  const Lock lock(state.mutex);
  const memory::Found found = memory::Lookup(state, path, true);
  if (found.node == memory::kNoNode || state.nodes.at(found.node).kind != Entry::Kind::kFile) {
    return kNoRegularFile;
  }
  if (const int error = memory::NextCall(state, Call::kIdentity, path, 0).error) return error;
  identity = {0, found.node};
  return 0;
}

CreateStatus CreateNew(const std::string& path, File& file) {
  State& state = TheState();
  const Lock lock(state.mutex);
  // As with O_EXCL, any entry at the name is taken, a link included, and is never followed.
  const memory::Found found = memory::Lookup(state, path, false);
  if (found.node != memory::kNoNode) return CreateStatus::kNameTaken;
  if (found.parent == memory::kNoNode) return CreateStatus::kFailed;
  if (memory::NextCall(state, Call::kCreate, path, 0).error != 0) return CreateStatus::kFailed;
  const memory::NodeId node = memory::AddNode(state, found.parent, found.name, Entry::Kind::kFile);
  Attach(state, node, true, path, file);
  return CreateStatus::kCreated;
}

bool OpenExistingForWriting(const std::string& path, File& file, FileIdentity& identity) {
  State& state = TheState();
  const Lock lock(state.mutex);
  // The name itself, not what a link there leads to; only a regular file is opened.
  const memory::Found found = memory::Lookup(state, path, false);
  if (found.node == memory::kNoNode || state.nodes.at(found.node).kind != Entry::Kind::kFile) {
    return false;
  }
  if (memory::NextCall(state, Call::kOpen, path, 0).error != 0) return false;
  Attach(state, found.node, true, path, file);
  identity = {0, found.node};
  return true;
}

bool RemoveFile(const std::string& path) {
  State& state = TheState();
  const Lock lock(state.mutex);
  const std::size_t slash = path.rfind('/');
  const std::string folder_path = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const memory::Found folder = memory::Lookup(state, folder_path, true);
  if (folder.node == memory::kNoNode || state.nodes.at(folder.node).kind != Entry::Kind::kFolder) {
    return false;
  }
  if (!state.nodes.at(folder.node).children.contains(name)) return false;
  if (memory::NextCall(state, Call::kRemove, path, 0).error != 0) return false;
  // A folder is no file to unlink, as on a POSIX host (Linux says EISDIR).
  if (state.nodes.at(state.nodes.at(folder.node).children.at(name)).kind == Entry::Kind::kFolder) {
    errno = EISDIR;
    return false;
  }
  // The node stays while handles hold it, as an unlinked file does on disk.
  return state.nodes.at(folder.node).children.erase(name) == 1;
}

// A rename is one failable call, counted as a remove of the old name: it takes that name away.
RenameStatus RenameFile(const std::string& from, const std::string& to, bool replace, int& error) {
  State& state = TheState();
  const Lock lock(state.mutex);
  const auto split = [](const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return std::pair<std::string, std::string>(slash == std::string::npos ? "."
                                               : slash == 0               ? "/"
                                                                          : path.substr(0, slash),
                                               path.substr(slash + 1));
  };
  const auto [from_folder, from_name] = split(from);
  const auto [to_folder, to_name] = split(to);
  const memory::Found source = memory::Lookup(state, from_folder, true);
  const memory::Found target = memory::Lookup(state, to_folder, true);
  if (source.node == memory::kNoNode || target.node == memory::kNoNode ||
      !state.nodes.at(source.node).children.contains(from_name)) {
    error = ENOENT;
    return RenameStatus::kFailed;
  }
  std::map<std::string, memory::NodeId, std::less<>>& entries =
      state.nodes.at(target.node).children;
  const auto standing = entries.find(to_name);
  if (standing != entries.end()) {
    if (!replace) return RenameStatus::kNameTaken;
    if (state.nodes.at(standing->second).kind == Entry::Kind::kFolder) {
      error = EISDIR;
      return RenameStatus::kFailed;
    }
  }
  error = memory::NextCall(state, Call::kRemove, from, 0).error;
  if (error != 0) return RenameStatus::kFailed;
  const memory::NodeId node = state.nodes.at(source.node).children.at(from_name);
  state.nodes.at(source.node).children.erase(from_name);
  state.nodes.at(target.node).children[to_name] = node;
  return RenameStatus::kRenamed;
}

int HostRead(File& file, std::span<std::uint8_t> buffer, std::size_t& got) {
  got = 0;
  while (got < buffer.size()) {
    const long done = ReadSome(file, std::nullopt, buffer.subspan(got));
    if (done < 0) return errno;
    if (done == 0) break;
    got += static_cast<std::size_t>(done);
  }
  return 0;
}

int HostReadAt(File& file, std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& got) {
  got = 0;
  while (got < buffer.size()) {
    const long done = ReadSome(file, offset + got, buffer.subspan(got));
    if (done < 0) return errno;
    if (done == 0) break;
    got += static_cast<std::size_t>(done);
  }
  return 0;
}

int HostWrite(File& file, std::span<const std::uint8_t> data) {
  return WriteAll(file, std::nullopt, data) > 0 ? 0 : WriteError();
}

int HostWriteAt(File& file, std::uint64_t offset, std::span<const std::uint8_t> data) {
  return WriteAll(file, offset, data) > 0 ? 0 : WriteError();
}

int HostSkip(File& file, std::uint64_t count) {
  State& state = TheState();
  const Lock lock(state.mutex);
  memory::OpenFile* open = Handle(state, file);
  if (open == nullptr) return EBADF;
  if (const int error = memory::NextCall(state, Call::kSeek, file.path, 0).error) return error;
  if (count > kLargestPosition - open->position) return EINVAL;
  open->position += count;
  return 0;
}

int HostSeek(File& file, std::uint64_t offset) {
  State& state = TheState();
  const Lock lock(state.mutex);
  memory::OpenFile* open = Handle(state, file);
  if (open == nullptr) return EBADF;
  if (const int error = memory::NextCall(state, Call::kSeek, file.path, 0).error) return error;
  if (offset > kLargestPosition) return EINVAL;
  open->position = offset;
  return 0;
}

int HostPosition(File& file, std::uint64_t& position) {
  State& state = TheState();
  const Lock lock(state.mutex);
  const memory::OpenFile* open = Handle(state, file);
  if (open == nullptr) return EBADF;
  if (const int error = memory::NextCall(state, Call::kSeek, file.path, 0).error) return error;
  position = open->position;
  return 0;
}

int HostSize(File& file, std::uint64_t& size) {
  State& state = TheState();
  const Lock lock(state.mutex);
  const memory::OpenFile* open = Handle(state, file);
  if (open == nullptr) return EBADF;
  if (const int error = memory::NextCall(state, Call::kSize, file.path, 0).error) return error;
  size = state.nodes.at(open->node).bytes.size();
  return 0;
}

int HostResize(File& file, std::uint64_t size) {
  State& state = TheState();
  const Lock lock(state.mutex);
  memory::OpenFile* open = Handle(state, file);
  const memory::Outcome outcome = memory::NextCall(state, Call::kResize, file.path, 0);
  errno = open == nullptr || !open->writable ? EBADF : outcome.error;
  if (errno == 0 && size > memory::kLargestFile) errno = EFBIG;
  if (errno != 0) return errno;
  state.nodes.at(open->node).bytes.resize(static_cast<std::size_t>(size), '\0');
  open->written = true;
  return 0;
}

// Writes behind the caller as a real host's are: a write handed over lands only when it is waited
// for, so that whatever the caller does to the file meanwhile meets it as a write still in
// flight leaves it. It lands as the plain write it is here, which the fault script reaches as
// any other; the offset promised at the hand-over must be where the file's writes have reached.
struct BehindRing {
  File* file = nullptr;
  std::uint64_t offset = 0;
  std::span<const std::uint8_t> data;
  bool held = false;
};

BehindRing* HostOpenRing() { return new (std::nothrow) BehindRing; }

void HostCloseRing(BehindRing* ring) { delete ring; }

int HostSubmitWrite(BehindRing& ring, File& file, std::uint64_t offset,
                    std::span<const std::uint8_t> data) {
  ring = {&file, offset, data, true};
  return 0;
}

int HostWaitWrite(BehindRing& ring, std::size_t& written) {
  written = 0;
  if (!ring.held) return EINVAL;
  ring.held = false;
  {
    State& state = TheState();
    const Lock lock(state.mutex);
    const memory::OpenFile* open = Handle(state, *ring.file);
    if (open == nullptr) return EBADF;
    if (open->position != ring.offset) return EINVAL;
  }
  if (const int error = HostWrite(*ring.file, ring.data); error != 0) return error;
  written = ring.data.size();
  return 0;
}

// Memory has no blocks to set aside.
void HostReserve(File& /*file*/, std::uint64_t /*bytes*/) {}

std::uint64_t KernelCopy(File& /*source*/, std::uint64_t /*offset*/, std::uint64_t /*length*/,
                         File& /*target*/) {
  // Every byte goes through the buffered loop, whose reads and writes the fault script reaches.
  return 0;
}

int HostClose(File& file) {
  State& state = TheState();
  const Lock lock(state.mutex);
  const bool known = Handle(state, file) != nullptr;
  state.open_files.erase(file.handle);
  file.handle = File::kNoHandle;
  errno = known ? memory::NextCall(state, Call::kClose, file.path, 0).error : EBADF;
  return errno;
}

}  // namespace platform
