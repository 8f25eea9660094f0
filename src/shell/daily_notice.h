#pragma once
// The desktop notification shown at start, at most once a day: rents
// overdue ("3 loyers en retard — 2 140,00 €") and calendar items due within
// the next seven days, each leading to its view of the window. A pure
// decision over what is owed, what is due and the day; the window sends it.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/money.h"
#include "store/calendar_date.h"
#include "store/records.h"

namespace verandel {

// Rent months whose payments fall short, and what they leave to pay.
struct OverdueRents {
  std::size_t count = 0;
  Cents total = 0;
};

// A dated item of the calendar (a lease's end, a deposit to return…).
struct DueItem {
  CalendarDate date;
  std::string label;
};

struct DailyNotice {
  std::string title;  // "Loyers en retard", "À venir cette semaine"
  std::string body;   // one line per kind of reminder
  std::string view;   // the window's view it opens: "loyer", "echeances"
  bool operator==(const DailyNotice&) const = default;
};

inline constexpr int kDueWithinDays = 7;

// The backend's arrears up to `today`'s month, summed.
OverdueRents overdue_rents(const AppState& state, CalendarDate today);

// The calendar's items due from `today` to seven days after it, in date order.
std::vector<DueItem> calendar_items_due(const AppState& state, CalendarDate today);

// What to notify on `today`, or nothing: nothing overdue and nothing due
// within seven days, or a notice already given that day (`last_notice_day`,
// "AAAA-MM-JJ" as the settings keep it).
std::optional<DailyNotice> daily_notice(const OverdueRents& overdue,
                                        std::span<const DueItem> due, CalendarDate today,
                                        std::string_view last_notice_day);

}  // namespace verandel
