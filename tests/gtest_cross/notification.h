// GoogleTest's one-shot Notification for the Windows cross build. The runtime that runs on XP
// (win32 threads) has no std::mutex or std::condition_variable, which GoogleTest's own
// Notification is made of; this one waits on an atomic flag instead. GoogleTest only uses it to
// start threads of its own, which no test here asks for. Included before GoogleTest's headers
// through the compiler's -include, with GTEST_HAS_NOTIFICATION_ telling GoogleTest it is there.
#ifndef TESTS_GTEST_CROSS_NOTIFICATION_H
#define TESTS_GTEST_CROSS_NOTIFICATION_H

#include <atomic>

namespace testing::internal {

class Notification {
 public:
  Notification() = default;
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;
  void Notify() { notified_.store(true); }
  void WaitForNotification() {
    while (!notified_.load()) {
    }
  }

 private:
  std::atomic<bool> notified_{false};
};

}  // namespace testing::internal

#endif
