// The worker pool: tasks start in the order given, and the ones no worker
// has started can be dropped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "generation/WorkerPool.h"

TEST(WorkerPoolTest, DropQueuedForgetsOnlyTheTasksNoWorkerStarted) {
  std::atomic<int> ran{0};
  std::vector<int> order;
  std::mutex orderLock;
  {
    WorkerPool pool(1);
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    pool.Run([&] {
      started.set_value();
      released.wait();
      ++ran;
    });
    started.get_future().wait();
    for (int i = 0; i < 5; ++i) pool.Run([&] { ++ran; });
    EXPECT_EQ(pool.DropQueued(), 5u);
    EXPECT_EQ(pool.DropQueued(), 0u);
    release.set_value();
    // The pool goes on with what is given next, in order.
    for (int i = 0; i < 3; ++i) {
      pool.Run([&, i] {
        std::lock_guard lock(orderLock);
        order.push_back(i);
        ++ran;
      });
    }
  }  // the destructor runs what is queued
  EXPECT_EQ(ran, 4);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(WorkerPoolTest, DroppedTasksAreDestroyed) {
  // A dropped task's captures are released, so a promise it held is broken.
  std::future<int> never;
  {
    WorkerPool pool(1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    pool.Run([released] { released.wait(); });
    auto task = std::make_shared<std::packaged_task<int()>>([] { return 1; });
    never = task->get_future();
    pool.Run([task] { (*task)(); });
    EXPECT_GE(pool.DropQueued(), 1u);
    release.set_value();
  }
  ASSERT_EQ(never.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_THROW(never.get(), std::future_error);
}
