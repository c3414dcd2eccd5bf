// The in-memory host's own promises: the tree it keeps, the calls it counts and the faults it
// injects, each the way a real host would show it to the programs.
#include "platform/memory_host.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "tests/platform/host_fixture.h"

namespace platform {
namespace {

namespace memory = platform::memory;
using memory::Call;

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Each call made through the platform layer leaves one entry, in the order made. AddFile leaves
// none, as it sets up the tree directly: the log begins with the open.
TEST(MemoryHostTest, CountsEveryFailableCallInOrder) {
  memory::AddFile("in", "abc");
  File in;
  ASSERT_EQ(OpenForReading("in", Sharing::kReadersOnly, in), OpenStatus::kOpened);
  File out;
  ASSERT_TRUE(CreateOrReplace("out", out));
  // Larger than the file on purpose. After 3 bytes there is still room for 5, so Read must ask
  // again to learn that the file has ended.
  std::vector<std::uint8_t> buffer(8);
  EXPECT_EQ(Read(in, buffer), 3u);  // one read that gets 3 bytes, one that finds the end
  Write(out, Bytes("xy"));
  EXPECT_TRUE(TryResize(out, 4));
  Close(out);
  Close(in);
  Console console;
  WriteLine(console, "done");
  EXPECT_EQ(memory::Calls(),
            (std::vector<Call>{Call::kOpen, Call::kCreate, Call::kRead, Call::kRead, Call::kWrite,
                               Call::kResize, Call::kClose, Call::kClose, Call::kConsole}));
  // The resize from 2 to 4 bytes adds two zeros. The length is given because a string built from
  // the literal alone would stop at the first zero.
  EXPECT_EQ(memory::FileBytes("out"), std::string("xy\0\0", 4));
  EXPECT_EQ(memory::ConsoleText(), "done\n");
  EXPECT_EQ(memory::OpenFileCount(), 0u);
  EXPECT_TRUE(memory::FiredFaults().empty());
}

TEST(MemoryHostTest, AFaultNamesItsCallByKindNameAndOrdinalWhateverComesBefore) {
  // The 2nd write to "b<n>" fails however many writes to another file come before it, and
  // whatever folder the path names it in.
  for (int writes_to_a = 0; writes_to_a < 4; ++writes_to_a) {
    const std::string a = "a" + std::to_string(writes_to_a);
    const std::string b = "b" + std::to_string(writes_to_a);
    // A fault is a call's kind, name and ordinal, then the error it gives. The names change with
    // each round, so writes made in an earlier round cannot use up the ordinal.
    memory::SetFaults({{{Call::kWrite, b, 2}, ENOSPC}});
    File first;
    File second;
    ASSERT_TRUE(CreateOrReplace(a, first));
    // Created by its full path, while the fault and the checks below name it by its last part or
    // relative to the current folder.
    ASSERT_TRUE(CreateOrReplace("/home/tester/" + b, second));
    for (int i = 0; i < writes_to_a; ++i) Write(first, Bytes("a"));
    EXPECT_TRUE(TryWrite(second, Bytes("1")));
    for (int i = 0; i < writes_to_a; ++i) Write(first, Bytes("a"));
    EXPECT_FALSE(TryWrite(second, Bytes("2"))) << writes_to_a;
    EXPECT_TRUE(TryWrite(second, Bytes("3")));
    Close(first);
    Close(second);
    // The failed write stored nothing and left the position alone, so "3" lands directly after
    // "1".
    EXPECT_EQ(memory::FileBytes(b), "13");
    // Both loops write to this file: with writes_to_a at 3 it holds six bytes, and at 0 it is
    // empty.
    EXPECT_EQ(memory::FileBytes(a), std::string(2 * static_cast<std::size_t>(writes_to_a), 'a'));
    const std::vector<memory::CallMade> log = memory::CallLog();
    // The ordinal counts per kind and name: this is the second close of the round but the first of
    // this file.
    EXPECT_EQ(log.back(), (memory::CallMade{Call::kClose, b, 1}));
  }
}

TEST(MemoryHostTest, AnOutputWrittenAndLeftToItsDestructorIsNotClosed) {
  memory::AddFile("in", "abc");
  {
    File closed;
    File released;
    File untouched;
    File input;
    ASSERT_TRUE(CreateOrReplace("closed", closed));
    ASSERT_TRUE(CreateOrReplace("released", released));
    ASSERT_TRUE(CreateOrReplace("untouched", untouched));
    ASSERT_EQ(OpenForReading("in", Sharing::kReadersOnly, input), OpenStatus::kOpened);
    Write(closed, Bytes("x"));
    Write(released, Bytes("x"));
    Close(closed);
  }  // the destructors release the other three
  // Of the three files left open, only "released" had been written to. "untouched" was created but
  // got no bytes, and "in" was only read, so neither counts as unclosed.
  EXPECT_EQ(memory::UnclosedFiles(), std::vector<std::string>{"released"});
  EXPECT_EQ(memory::OpenFileCount(), 0u);  // released all the same
}

TEST(MemoryHostTest, ScriptedErrorsReachTheCallersAsARealHostsWould) {
  memory::AddFile("in", "abc");
  File in;
  ASSERT_EQ(OpenForReading("in", Sharing::kReadersOnly, in), OpenStatus::kOpened);
  // One error comes back as an exception, since Read throws IoFailure, and the other as a false
  // result from CreateOrReplace.
  memory::SetFaults({{{Call::kRead, "in", 1}, EIO}, {{Call::kCreate, "out", 1}, EACCES}});
  std::vector<std::uint8_t> buffer(3);
  try {
    Read(in, buffer);
    // Reached only if Read returns. Without it the test would pass when no exception is thrown at
    // all.
    ADD_FAILURE() << "the read did not fail";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(std::string(failure.what()), "cannot read in: " + ErrorText(EIO));
  }
  File out;
  EXPECT_FALSE(CreateOrReplace("out", out));  // the first create of "out"
  EXPECT_FALSE(out.is_open());
  // Snapshot keys are relative to the folder asked for, and "out" was created relative to the
  // current folder, /home/tester. The failed create must leave no empty file behind.
  EXPECT_EQ(memory::Snapshot("/home/tester").count("out"), 0u);
  EXPECT_TRUE(CreateOrReplace("out", out));  // the second goes through
  EXPECT_EQ(memory::Snapshot("/home/tester").count("out"), 1u);
}

TEST(MemoryHostTest, EachKindOfCallFailsWithTheGivenError) {
  memory::AddFile("in", "abcdef");
  File in;
  File out;
  ASSERT_EQ(OpenForReading("in", Sharing::kReadersOnly, in), OpenStatus::kOpened);
  ASSERT_TRUE(CreateOrReplace("out", out));
  // One fault per kind, each on the first such call after this point. The console has no file
  // name, so its entry carries an empty one.
  memory::SetFaults({{{Call::kWrite, "out", 1}, ENOSPC},
                     {{Call::kRead, "in", 1}, EIO},
                     {{Call::kResize, "out", 1}, EFBIG},
                     {{Call::kClose, "out", 1}, EIO},
                     {{Call::kConsole, "", 1}, EPIPE}});
  EXPECT_FALSE(TryWrite(out, Bytes("xy")));
  // Checked directly after the failed write, before another call can change errno.
  EXPECT_EQ(errno, ENOSPC);
  bool failed = false;
  std::vector<std::uint8_t> buffer(4);
  // A count of 0 could also mean the end of the file, so `failed` tells the two apart. Offset 1
  // lies well inside the 6 bytes, which leaves the fault as the only cause.
  EXPECT_EQ(ReadAt(in, 1, buffer, failed), 0u);
  EXPECT_TRUE(failed);
  EXPECT_FALSE(TryResize(out, 10));
  EXPECT_FALSE(TryClose(out));
  EXPECT_FALSE(out.is_open());  // released all the same
  Console console;
  try {
    WriteLine(console, "lost");
    ADD_FAILURE() << "the console write did not fail";
  } catch (const ConsoleFailure& failure) {
    EXPECT_EQ(std::string(failure.what()), "cannot write to standard output: " + ErrorText(EPIPE));
  }
  EXPECT_EQ(memory::ConsoleText(), "");
  // Neither the failed write nor the failed resize to 10 may have changed the file.
  EXPECT_EQ(memory::FileBytes("out"), "");
  // Faults are listed in the order they fired, which is the order of the calls above.
  const std::vector<memory::FiredFault> fired = memory::FiredFaults();
  ASSERT_EQ(fired.size(), 5u);
  EXPECT_EQ(fired[0].call, Call::kWrite);
  EXPECT_EQ(fired[1].call, Call::kRead);
  EXPECT_EQ(fired[2].call, Call::kResize);
  EXPECT_EQ(fired[3].call, Call::kClose);
  EXPECT_EQ(fired[4].call, Call::kConsole);
}

TEST(MemoryHostTest, ASizeCanFailAsOnARealHost) {
  File out;
  ASSERT_TRUE(CreateOrReplace("out", out));
  Write(out, Bytes("abc"));
  // Ordinal 2 lets the first TrySize through, so a good answer and a failure are seen on the same
  // open file.
  memory::SetFaults({{{Call::kSize, "out", 2}, EIO}});
  std::uint64_t size = 0;
  EXPECT_TRUE(TrySize(out, size));
  EXPECT_EQ(size, 3u);
  EXPECT_FALSE(TrySize(out, size));  // the 2nd size of "out"
  EXPECT_EQ(memory::FiredFaults().at(0).call, Call::kSize);
  Close(out);
}

TEST(MemoryHostTest, ShortTransfersAreRetriedToTheSameResult) {
  memory::AddFile("in", "0123456789");
  File in;
  File out;
  ASSERT_EQ(OpenForReading("in", Sharing::kReadersOnly, in), OpenStatus::kOpened);
  ASSERT_TRUE(CreateOrReplace("out", out));
  // An error of 0 with a third value makes no failure: the call succeeds but moves at most that
  // many bytes. Each applies to the first call only, so the retry moves all the rest.
  memory::SetFaults({{{Call::kRead, "in", 1}, 0, 3},
                     {{Call::kWrite, "out", 1}, 0, 1},
                     {{Call::kConsole, "", 1}, 0, 2}});
  std::vector<std::uint8_t> buffer(10);
  EXPECT_EQ(Read(in, buffer), 10u);  // 3 bytes, then the other 7
  Write(out, buffer);                // 1 byte, then the other 9
  Console console;
  WriteLine(console, "line");  // "li", then "ne\n"
  Close(out);
  EXPECT_EQ(memory::FileBytes("out"), "0123456789");
  EXPECT_EQ(memory::ConsoleText(), "line\n");
  // A shortened transfer counts as a fired fault too, which proves that all three loops really met
  // one.
  EXPECT_EQ(memory::FiredFaults().size(), 3u);
}

TEST(MemoryHostTest, KeepsIdentitiesLinksAndSpecialFiles) {
  memory::AddFile("/cd/GROOVIE/DIR.RL", "records");
  // The existing file comes first here, whereas AddLink below takes the new link first. The folder
  // MEDIA is not added separately: it comes into being with this name.
  memory::AddHardLink("/cd/GROOVIE/DIR.RL", "/cd/MEDIA/B");
  // The target is relative, so it is looked up in /cd and leads back to the link itself. Following
  // it never ends, which is a failure to open and not a missing file.
  memory::AddLink("/cd/loop", "loop");
  memory::AddSpecial("/cd/fifo");
  File file;
  ASSERT_EQ(OpenForReading("/cd/GROOVIE/DIR.RL", Sharing::kReadersOnly, file), OpenStatus::kOpened);
  EXPECT_TRUE(host_fixture::IsSameFile(file, "/cd/MEDIA/B"));
  EXPECT_TRUE(host_fixture::IsSameFile(file, "/cd/MEDIA/../GROOVIE/./DIR.RL"));
  EXPECT_FALSE(host_fixture::IsSameFile(file, "/cd/GROOVIE"));
  File other;
  EXPECT_EQ(OpenForReading("/cd/loop", Sharing::kReadersOnly, other), OpenStatus::kFailed);
  EXPECT_EQ(OpenForReading("/cd/fifo", Sharing::kReadersOnly, other), OpenStatus::kNotRegular);
  // "B" is a regular file, so nothing can lie beneath it, and the path counts as not found.
  EXPECT_EQ(OpenForReading("/cd/MEDIA/B/x", Sharing::kReadersOnly, other), OpenStatus::kNotFound);
  const memory::Tree tree = memory::Snapshot("/cd");
  EXPECT_EQ(tree.at("MEDIA/B").identity, tree.at("GROOVIE/DIR.RL").identity);
  EXPECT_EQ(tree.at("MEDIA/B").bytes, "records");
  EXPECT_EQ(tree.at("loop").kind, memory::Entry::Kind::kLink);
  EXPECT_EQ(tree.at("fifo").kind, memory::Entry::Kind::kSpecial);
  EXPECT_EQ(tree.at("MEDIA").kind, memory::Entry::Kind::kFolder);
}

TEST(MemoryHostTest, SizesFromInputsCannotTakeTheMemory) {
  File out;
  ASSERT_TRUE(CreateOrReplace("out", out));
  // 2^31 bytes are refused with an error instead of being allocated, and so is the write at 2^40.
  // The size of 0 below shows that neither left a partial change.
  EXPECT_FALSE(TryResize(out, std::uint64_t{1} << 31));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_FALSE(TryWriteAt(out, std::uint64_t{1} << 40, Bytes("x")));
  EXPECT_EQ(Size(out), 0u);
  // Moves the position past the end without growing the file. The one-byte write at 100 then makes
  // it 101 bytes long.
  Skip(out, 100);
  EXPECT_EQ(Position(out), 100u);
  Write(out, Bytes("z"));  // the gap before it reads as zeros
  EXPECT_EQ(memory::FileBytes("out"), std::string(100, '\0') + "z");
}

TEST(MemoryHostTest, ConcurrentCallersEachSeeWholeCalls) {
  // Copies of one file by several threads at once, as a pool of copying workers would make them:
  // every call takes the host's one lock, so each copy is exact and every call is counted once.
  std::string content(50000, '\0');
  // i * 13 alone would repeat every 256 bytes. Adding i / 7 shifts the pattern along, so a piece
  // copied to the wrong offset is likely to show.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 13 + i / 7);
  memory::AddFile("source", content);
  constexpr int kWorkers = 4;
  std::vector<std::thread> workers;
  for (int n = 0; n < kWorkers; ++n) {
    // `n` is captured by value because the loop goes on changing it while workers run. Files,
    // buffer and console belong to each worker, so the host is all they share.
    workers.emplace_back([n] {
      File source;
      File target;
      if (OpenForReading("source", Sharing::kReadersOnly, source) != OpenStatus::kOpened ||
          !CreateOrReplace("copy" + std::to_string(n), target)) {
        // A worker that cannot open its files just ends. The comparison of its copy after the join
        // reports it.
        return;
      }
      std::vector<std::uint8_t> buffer(333);
      CopyRange(source, 0, 50000, target, buffer);
      Console console;
      WriteLine(console, "copied " + std::to_string(n));
    });
  }
  for (std::thread& worker : workers) worker.join();
  std::string lines = memory::ConsoleText();
  for (int n = 0; n < kWorkers; ++n) {
    EXPECT_EQ(memory::FileBytes("copy" + std::to_string(n)), content) << n;
    // Workers finish in any order, so each line is searched for and cut out. A line broken up by
    // another would not be found, and a repeated one would remain at the end.
    const std::string line = "copied " + std::to_string(n) + "\n";
    ASSERT_NE(lines.find(line), std::string::npos) << lines;
    lines.erase(lines.find(line), line.size());
  }
  EXPECT_EQ(lines, "");  // whole lines, nothing else
  EXPECT_EQ(memory::OpenFileCount(), 0u);
  // Per copy: open, create, 151 reads (150 of 333 bytes, the last of 50) and 151 writes, one
  // console write; the files are released by their destructors, which is no failable close.
  EXPECT_EQ(memory::Calls().size(), std::size_t{kWorkers} * (2 + 151 + 151 + 1));
}

}  // namespace
}  // namespace platform
