#pragma once
// The one place that says what day it is. Commands read it through their
// context, once per command; tests hand in a fixed day.
#include "store/calendar_date.h"

namespace verandel {

// What a command knows of "now": today in UTC (the records' months and the
// figures) and on the machine's own calendar (the dates printed on
// documents).
struct Today {
  CalendarDate utc;
  CalendarDate local;
  YearMonth month() const { return {utc.mois, utc.annee}; }
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Today today() const = 0;
};

// The system's clock.
const Clock& system_clock();

// Always the same day, in UTC and locally.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(Today today) : today_(today) {}
  explicit FixedClock(CalendarDate day) : today_{day, day} {}
  Today today() const override { return today_; }

 private:
  Today today_;
};

}  // namespace verandel
