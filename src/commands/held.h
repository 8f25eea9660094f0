#pragma once
// The managed state: the one workspace behind the one lock. A holder that
// ends abnormally (an exception escapes) poisons the lock for good.
#include <exception>
#include <mutex>
#include <type_traits>
#include <utility>

#include "store/persist.h"
#include "store/result.h"

namespace verandel {

inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

class Held {
 public:
  explicit Held(Workspace workspace) : workspace_(std::move(workspace)) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  // Runs `task(Workspace&)` under the lock and answers what it returns, a
  // Result<T> or a Status; a task that returns nothing is answered as a
  // Status. A poisoned lock answers kPoisonedLock without running it; an
  // exception escaping `task` poisons the lock and is answered as an error.
  template <class Task>
  auto with_lock(Task&& task) {
    using Returned = std::invoke_result_t<Task, Workspace&>;
    using Answer = std::conditional_t<std::is_void_v<Returned>, Status, Returned>;
    std::lock_guard guard(mutex_);
    if (poisoned_) return Answer(fail(kPoisonedLock));
    try {
      if constexpr (std::is_void_v<Returned>) {
        std::forward<Task>(task)(workspace_);
        return Status::success();
      } else {
        return std::forward<Task>(task)(workspace_);
      }
    } catch (const std::exception& e) {
      poisoned_ = true;
      return Answer(fail(std::string("Erreur interne : ") + e.what()));
    } catch (...) {
      poisoned_ = true;
      return Answer(fail("Erreur interne"));
    }
  }

  // Runs `task()` holding the site's turn, not the workspace lock: commands
  // that talk to the site go one at a time, in the order they came, while
  // the others keep the workspace (each step of theirs that reads or changes
  // it takes with_lock).
  template <class Task>
  auto with_site_turn(Task&& task) {
    std::lock_guard guard(site_mutex_);
    return std::forward<Task>(task)();
  }

  bool poisoned() const {
    std::lock_guard guard(mutex_);
    return poisoned_;
  }

 private:
  mutable std::mutex mutex_;
  std::mutex site_mutex_;
  bool poisoned_ = false;
  Workspace workspace_;
};

}  // namespace verandel
