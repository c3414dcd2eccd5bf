// The in-memory host's scheduled threads: one runs at a time, a seed means one interleaving, a
// deadlock is reported instead of hanging, and a refused start is what the programs' pools
// expect of a thread that cannot start.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/console.h"
#include "platform/memory_host.h"
#include "platform/system.h"
#include "platform/threads.h"
#include "platform/work_queue.h"

namespace platform {
namespace {

namespace memory = platform::memory;

struct ThreadsTest : ::testing::Test {
  void SetUp() override { memory::Reset(); }
  void TearDown() override { memory::Reset(); }
};

// Three threads each print their number at three host calls; the text is the interleaving.
std::string Interleaving(std::uint64_t seed) {
  memory::Reset();
  memory::SetSchedule(seed);
  std::vector<Thread> threads;
  for (int n = 0; n < 3; ++n) {
    threads.emplace_back([n] {
      Console console;
      for (int i = 0; i < 3; ++i) Write(console, std::to_string(n));
    });
  }
  for (Thread& thread : threads) thread.join();
  return memory::ConsoleText();
}

TEST_F(ThreadsTest, OneSeedMeansOneInterleavingAndSeedsDiffer) {
  std::set<std::string> seen;
  for (std::uint64_t seed = 0; seed < 8; ++seed) {
    const std::string first = Interleaving(seed);
    EXPECT_EQ(Interleaving(seed), first) << seed;
    EXPECT_EQ(first.size(), 9u);
    seen.insert(first);
  }
  // Eight seeds that all gave one order would be no schedule at all.
  EXPECT_GT(seen.size(), 3u);
}

TEST_F(ThreadsTest, OnlyOneThreadRunsBetweenSwitchPoints) {
  // A read, a change and a write back with no switch point between them is never torn, even
  // without a lock: no other thread runs meanwhile. (On real threads this loses increments.)
  memory::SetSchedule(7);
  int shared = 0;
  std::vector<Thread> threads;
  for (int n = 0; n < 4; ++n) {
    threads.emplace_back([&shared] {
      Console console;
      for (int i = 0; i < 50; ++i) {
        const int seen = shared;
        shared = seen + 1;
        Write(console, ".");  // a host call: here another thread may run
      }
    });
  }
  for (Thread& thread : threads) thread.join();
  EXPECT_EQ(shared, 200);
}

TEST_F(ThreadsTest, AQueueHandsEveryJobOverUnderEverySchedule) {
  // The pools' hand-over: the main thread queues jobs, workers take them and say they are done.
  for (std::uint64_t seed = 0; seed < 20; ++seed) {
    memory::SetSchedule(seed);
    struct Job {
      int value = 0;
      bool done = false;
    };
    WorkQueue<Job> queue;
    std::vector<Job> jobs(10);
    std::vector<Thread> workers;
    for (int n = 0; n < 3; ++n) {
      workers.emplace_back([&queue] {
        QueueLock lock(queue.mutex);
        while (Job* const job = NextJob(queue, lock)) {
          lock.unlock();
          job->value *= 2;
          lock.lock();
          job->done = true;
          SayDone(queue);
        }
      });
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      jobs[i].value = static_cast<int>(i);
      bool wake = false;
      {
        const std::lock_guard lock(queue.mutex);
        wake = QueueJob(queue, jobs[i]);
      }
      if (wake) WakeWorker(queue);
    }
    {
      QueueLock lock(queue.mutex);
      BeginWaiting(queue);
      while (!jobs.back().done) queue.finished.wait(lock);
      EndWaiting(queue);
    }
    CloseQueue(queue);
    for (Thread& worker : workers) worker.join();
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      EXPECT_TRUE(jobs[i].done) << seed << " " << i;
      EXPECT_EQ(jobs[i].value, static_cast<int>(2 * i)) << seed;
    }
  }
}

TEST(ThreadsDeathTest, EveryThreadWaitingIsReportedAsADeadlock) {
  // A worker that waits for a signal nobody gives, and a main thread that waits for the worker.
  EXPECT_DEATH(
      {
        Mutex mutex;
        Condition never;
        Thread waiter([&] {
          std::unique_lock lock(mutex);
          never.wait(lock);
        });
        waiter.join();
      },
      "deadlock: every thread of the run waits");
}

TEST_F(ThreadsTest, ARefusedStartThrowsAsAThreadWithoutMemoryWould) {
  memory::SetFaults({{{memory::Call::kStart, "", 1}, memory::kTypicalError}});
  bool ran = false;
  EXPECT_THROW(Thread([&ran] { ran = true; }), std::system_error);
  Thread second([&ran] { ran = true; });
  second.join();
  EXPECT_TRUE(ran);
  ASSERT_EQ(memory::FiredFaults().size(), 1u);
  EXPECT_EQ(memory::FiredFaults()[0].call, memory::Call::kStart);
  EXPECT_EQ(memory::FiredFaults()[0].error, EAGAIN);
}

TEST_F(ThreadsTest, ProcessorsAreWhatTheTestSet) {
  EXPECT_EQ(ProcessorsForWorkers(), 1u);
  memory::SetProcessors(6);
  EXPECT_EQ(ProcessorsForWorkers(), 6u);
  memory::Reset();
  EXPECT_EQ(ProcessorsForWorkers(), 1u);
}

}  // namespace
}  // namespace platform
