/*
 * Turns the ledger state and a date into at most one notification. The state is first reduced to
 * two plain summaries, the overdue rents and the dated items; the decision then works on those
 * alone, so a caller can gather them under its lock and decide after releasing it. Nothing is
 * stored here: the caller must record the day for the once-a-day rule to hold.
 */
#include "shell/daily_notice.h"

#include "calendar/echeances.h"

#include <algorithm>

#include "analytics/arrears.h"

namespace verandel {
namespace {

std::string day_month(CalendarDate date) {
  auto two = [](std::uint32_t n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
  return two(date.jour) + "/" + two(date.mois);
}

std::string rents_line(const OverdueRents& overdue) {
  return std::to_string(overdue.count) + (overdue.count == 1 ? " loyer" : " loyers") +
         " en retard — " + french_cents(overdue.total);
}

// `due` must be sorted by date and not empty: both branches read front(), and the second announces
// it as the earliest.
std::string due_line(std::span<const DueItem> due) {
  if (due.size() == 1) {
    return "1 échéance dans les 7 jours : " + due.front().label + " (le " +
           day_month(due.front().date) + ")";
  }
  return std::to_string(due.size()) + " échéances dans les 7 jours, la première le " +
         day_month(due.front().date) + " : " + due.front().label;
}

}  // namespace

OverdueRents overdue_rents(const AppState& state, CalendarDate today) {
  const Arrears owed = arrears(state, YearMonth{today.mois, today.annee});
  OverdueRents overdue;
  for (const MonthOwed& month : owed.months) {
    // A month with nothing left to pay is not counted.
    if (month.reste() > 0) ++overdue.count;
  }
  overdue.total = owed.total_cents;
  return overdue;
}

std::vector<DueItem> calendar_items_due(const AppState& state, CalendarDate today) {
  // The rents' own due days come every month: the overdue rents speak for
  // them. The law's dates are what a landlord must not miss.
  std::vector<DueItem> due;
  for (const Echeance& item : echeances(state, today)) {
    if (item.type == "loyer") continue;
    due.push_back({item.date, item.titre});
  }
  return due;
}

std::optional<DailyNotice> daily_notice(const OverdueRents& overdue,
                                        std::span<const DueItem> due, CalendarDate today,
                                        std::string_view last_notice_day) {
  if (last_notice_day == iso_date(today)) return std::nullopt;
  const bool rents = overdue.count > 0 && overdue.total > 0;
  const std::int64_t first = day_number(today);
  std::vector<DueItem> soon;
  for (const DueItem& item : due) {
    const std::int64_t day = day_number(item.date);
    // Both ends count: with `first` at 100, day numbers 100 to 107 are kept, 99 and 108 are not.
    if (day >= first && day <= first + kDueWithinDays) soon.push_back(item);
  }
  // Stable, so items of the same day keep the order they came in.
  std::stable_sort(soon.begin(), soon.end(), [](const DueItem& a, const DueItem& b) {
    return day_number(a.date) < day_number(b.date);
  });
  if (!rents && soon.empty()) return std::nullopt;
  DailyNotice notice;
  if (rents) {
    notice.title = "Loyers en retard";
    notice.body = rents_line(overdue);
    notice.view = "loyer";
  }
  if (!soon.empty()) {
    // Overdue rents keep the title and the view when both kinds are present; the items only add a
    // second line.
    if (rents) {
      notice.body += "\n" + due_line(soon);
    } else {
      notice.title = "À venir cette semaine";
      notice.body = due_line(soon);
      notice.view = "echeances";
    }
  }
  return notice;
}

}  // namespace verandel
