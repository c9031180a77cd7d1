/*
 * Runs queued callables on a fixed set of threads. Run appends under the mutex and wakes one
 * worker, and each worker pops from the front and runs the task outside the lock. The destructor
 * sets stopping_, and workers drain the queue before exiting and being joined.
 */
#include "generation/WorkerPool.h"

#include <algorithm>

WorkerPool::WorkerPool(int workers) {
  // hardware_concurrency may report 0, so the pool still gets at least one thread.
  if (workers <= 0) workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  threads_.reserve(static_cast<std::size_t>(workers));
  for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::Run(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

std::size_t WorkerPool::DropQueued() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(tasks_);
  }
  return dropped.size();  // destroyed here, outside the lock
}

void WorkerPool::Work() {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      // The queue can only be empty here once stopping_ is set, so tasks still queued at shutdown
      // run before the worker returns.
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}
