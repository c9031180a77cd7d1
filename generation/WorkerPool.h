// A fixed set of worker threads taking tasks in the order they were given, so
// the tasks started at any moment are the first ones given.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
 public:
  // `workers` threads; 0 or less means one per core.
  explicit WorkerPool(int workers);
  // Runs the tasks still queued, then joins the threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int Size() const { return static_cast<int>(threads_.size()); }
  void Run(std::function<void()> task);
  // Forgets the tasks no worker has started: they are destroyed, never run.
  // The running ones finish. Returns how many were dropped.
  std::size_t DropQueued();

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
