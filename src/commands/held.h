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

  // Runs `task(Workspace&)` under the lock. `task` returns a Result<T>.
  // A poisoned lock answers kPoisonedLock without running it; an exception
  // escaping `task` poisons the lock and is answered as an error.
  template <class Task>
  auto with_lock(Task&& task) -> std::invoke_result_t<Task, Workspace&> {
    std::lock_guard guard(mutex_);
    if (poisoned_) return fail(kPoisonedLock);
    try {
      return std::forward<Task>(task)(workspace_);
    } catch (const std::exception& e) {
      poisoned_ = true;
      return fail(std::string("Erreur interne : ") + e.what());
    } catch (...) {
      poisoned_ = true;
      return fail("Erreur interne");
    }
  }

  bool poisoned() const {
    std::lock_guard guard(mutex_);
    return poisoned_;
  }

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  Workspace workspace_;
};

}  // namespace verandel
