#pragma once
// The window's one command thread: the page's requests run there one after
// another, in the order they came, so the window's own loop never waits for
// a command (a site that does not answer holds this thread, not the window).
// Commands still take the workspace lock: nothing else changes that order.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace verandel {

class CommandQueue {
 public:
  using Job = std::function<void()>;

  CommandQueue();
  // Stops: the job running ends, those waiting are dropped.
  ~CommandQueue();
  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;

  // Queues `job` to run after every job posted before it. After stop() the
  // job is dropped (destroyed on the caller's thread, never run).
  void post(Job job);

  // Lets the running job end, drops the waiting ones (destroyed on the
  // caller's thread) and joins the command thread. Idempotent.
  void stop();

  // True on the command thread, for the code that must only run there.
  bool on_command_thread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> waiting_;
  bool stopping_ = false;
  std::thread thread_;  // last: started once the members above exist
};

}  // namespace verandel
