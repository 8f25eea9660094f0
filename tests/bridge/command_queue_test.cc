/*
 * Pins down the contract of CommandQueue from a caller's side: posted jobs run one after another
 * on a single thread of the queue, and stopping finishes the running job but destroys the waiting
 * ones. Jobs report through atomics, promises and a mutex-guarded list, which the test thread
 * reads after a future or the stop itself has shown that the jobs are done.
 */
#include "bridge/command_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace verandel {
namespace {

using namespace std::chrono_literals;

// Counts the jobs that were destroyed without running.
struct DropCounter {
  std::atomic<int>& dropped;
  bool ran = false;
  ~DropCounter() {
    // Runs when the last shared_ptr goes, so the count rises only once the queue has let go of the
    // job's captures too.
    if (!ran) ++dropped;
  }
};

TEST(CommandQueueTest, JobsRunOneAtATimeInOrderOffTheCallersThread) {
  CommandQueue queue;
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<int> running{0};
  std::atomic<int> overlaps{0};
  // Sized up front so that each job writes its own slot and the vector never reallocates.
  std::vector<std::thread::id> threads(50);
  std::promise<void> last;
  for (int i = 0; i < 50; ++i) {
    queue.post([&, i] {
      if (running.fetch_add(1) != 0) ++overlaps;
      std::this_thread::sleep_for(i % 10 == 0 ? 2ms : 0ms);
      threads[i] = std::this_thread::get_id();
      EXPECT_TRUE(queue.on_command_thread());
      {
        std::lock_guard guard(mutex);
        order.push_back(i);
      }
      running.fetch_sub(1);
      if (i == 49) last.set_value();
    });
  }
  ASSERT_EQ(last.get_future().wait_for(10s), std::future_status::ready);
  std::vector<int> expected(50);
  for (int i = 0; i < 50; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
  EXPECT_EQ(overlaps, 0);
  EXPECT_FALSE(queue.on_command_thread());
  for (const std::thread::id id : threads) {
    EXPECT_EQ(id, threads[0]);
    EXPECT_NE(id, std::this_thread::get_id());
  }
}

TEST(CommandQueueTest, StoppingLetsTheRunningJobEndAndDropsTheWaitingOnes) {
  std::atomic<int> dropped{0};
  std::atomic<int> ran{0};
  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto queue = std::make_unique<CommandQueue>();
  queue->post([&, released] {
    started.set_value();
    released.wait();
    ++ran;
  });
  for (int i = 0; i < 3; ++i) {
    auto counter = std::make_shared<DropCounter>(dropped);
    queue->post([&, counter] {
      counter->ran = true;
      ++ran;
    });
  }
  // Without this wait the stop could find the first job still queued and drop it, leaving ran at
  // 0.
  started.get_future().wait();
  std::thread releaser([&] {
    std::this_thread::sleep_for(50ms);
    release.set_value();
  });
  queue->stop();  // waits for the running job
  releaser.join();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(dropped, 3);

  // After the stop a job is dropped at once, never run.
  auto counter = std::make_shared<DropCounter>(dropped);
  queue->post([&, counter] {
    counter->ran = true;
    ++ran;
  });
  // The test's own reference must go first; the count then reaches 4 only if the queue kept no
  // copy.
  counter.reset();
  EXPECT_EQ(dropped, 4);
  queue.reset();  // a second stop, from the destructor
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace verandel
