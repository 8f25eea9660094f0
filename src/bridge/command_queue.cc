/*
 * Hands jobs to one worker thread: post() and stop() change the waiting list and the stop flag
 * under one mutex and wake run(), which takes jobs from the front.
 */
#include "bridge/command_queue.h"

#include <utility>

namespace verandel {

CommandQueue::CommandQueue() : thread_([this] { run(); }) {}

CommandQueue::~CommandQueue() { stop(); }

void CommandQueue::post(Job job) {
  {
    std::lock_guard guard(mutex_);
    if (!stopping_) {
      waiting_.push_back(std::move(job));
      wake_.notify_one();
      return;
    }
  }
  // Dropped outside the lock: its captures may be heavy to release.
}

void CommandQueue::stop() {
  std::deque<Job> dropped;
  {
    std::lock_guard guard(mutex_);
    stopping_ = true;
    dropped.swap(waiting_);
    wake_.notify_one();
  }
  dropped.clear();
  // stop() must not be called from inside a job: a thread cannot join itself.
  if (thread_.joinable()) thread_.join();
}

void CommandQueue::run() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (stopping_) return;
      job = std::move(waiting_.front());
      waiting_.pop_front();
    }
    // Runs with the mutex released, so a long job does not hold up post(), and a job may post
    // another.
    job();
  }
}

}  // namespace verandel
