#include "server/password_check_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorlet::server {
namespace {

using namespace std::chrono_literals;
using Entry = PasswordCheckQueue::Entry;

// Sign-ins waiting their turn on threads of their own; each leaves as soon as it has a turn,
// and the order of the turns is kept.
class Waiters {
 public:
  explicit Waiters(PasswordCheckQueue& queue) : queue_(queue) {}

  // Starts a sign-in from the network, and gives it time to join the queue.
  void add(const std::string& network) {
    threads_.emplace_back([this, network] {
      if (queue_.enter(network, 10s) != Entry::granted) return;
      {
        std::lock_guard lock(mutex_);
        turns_.push_back(network);
      }
      queue_.leave(network);
    });
    std::this_thread::sleep_for(100ms);
  }

  std::vector<std::string> turns() {
    threads_.clear();
    return turns_;
  }

 private:
  PasswordCheckQueue& queue_;
  std::mutex mutex_;
  std::vector<std::string> turns_;
  std::vector<std::jthread> threads_;
};

TEST(PasswordCheckQueue, TheNetworkServedLeastRecentlyGoesFirst) {
  PasswordCheckQueue queue(1, 2);
  ASSERT_EQ(queue.enter("guesser", 0s), Entry::granted);
  std::vector<std::string> turns;
  {
    Waiters waiters(queue);
    waiters.add("guesser");  // first in the queue
    waiters.add("other guesser");
    waiters.add("honest");
    queue.leave("guesser");
    turns = waiters.turns();
  }
  // "guesser" was served last; the other two never, in the order they came.
  EXPECT_EQ(turns, (std::vector<std::string>{"other guesser", "honest", "guesser"}));
}

TEST(PasswordCheckQueue, ANetworkHoldingItsShareIsRefusedAtOnce) {
  PasswordCheckQueue queue(1, 2);
  ASSERT_EQ(queue.enter("a", 0s), Entry::granted);
  {
    Waiters waiters(queue);
    waiters.add("a");  // waiting: "a" now holds two
    // Not queued: a queued entry would get a turn or run out of time.
    EXPECT_EQ(queue.enter("a", 10s), Entry::network_busy);
    EXPECT_EQ(queue.enter("b", 0s), Entry::timed_out);
    queue.leave("a");
  }
  // Both of "a"'s are done: it may come again.
  ASSERT_EQ(queue.enter("a", 0s), Entry::granted);
  queue.leave("a");
}

}  // namespace
}  // namespace quorlet::server
