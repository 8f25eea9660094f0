/*
 * Reads the system clock once and gives that instant as a UTC date and a local date. system_clock
 * hands out one shared instance that keeps no state.
 */
#include "store/clock.h"

#include <chrono>
#include <ctime>

namespace verandel {
namespace {

class SystemClock final : public Clock {
 public:
  Today today() const override {
    // The system clock counts from the Unix epoch, so its calendar date is UTC.
    const auto now = std::chrono::system_clock::now();
    const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(now)};
    Today t;
    t.utc = {static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
             static_cast<unsigned>(date.day())};
    // Stands as the local date when localtime_r fails.
    t.local = t.utc;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    if (localtime_r(&seconds, &local) != nullptr) {
      // tm counts years from 1900 and months from 0: 124 and 0 give January 2024.
      t.local = {local.tm_year + 1900, static_cast<std::uint32_t>(local.tm_mon + 1),
                 static_cast<std::uint32_t>(local.tm_mday)};
    }
    return t;
  }
};

}  // namespace

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace verandel
