#pragma once
// Dates as the records keep them: "AAAA-MM-JJ" text, read strictly.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace verandel {

struct CalendarDate {
  std::int32_t annee = 0;  // 1..9999
  std::uint32_t mois = 0;  // 1..12
  std::uint32_t jour = 0;  // 1..the month's last day
  bool operator==(const CalendarDate&) const = default;
};

// The date written exactly as "AAAA-MM-JJ" (four, two and two ASCII digits,
// nothing around them) when it is a day of the Gregorian calendar, leap years
// included; year 0000 is refused. Anything else gives nothing.
std::optional<CalendarDate> parse_calendar_date(std::string_view text);

// The date written back as "AAAA-MM-JJ".
std::string iso_date(CalendarDate date);

// A calendar month.
struct YearMonth {
  std::uint32_t mois = 0;  // 1..12
  std::int32_t annee = 0;
  bool operator==(const YearMonth&) const = default;
};

// Months counted from January of year 0: consecutive months are consecutive
// numbers.
using MonthIndex = std::int64_t;
inline MonthIndex month_index(YearMonth m) {
  return MonthIndex{m.annee} * 12 + (MonthIndex{m.mois} - 1);
}
inline YearMonth month_of_index(MonthIndex i) {
  return {static_cast<std::uint32_t>(i % 12 + 1), static_cast<std::int32_t>(i / 12)};
}

// "AAAA-MM" read strictly (month 01..12, year 0001..9999).
std::optional<YearMonth> parse_year_month(std::string_view text);
std::string iso_month(YearMonth m);

// Days of that month, leap years included.
std::uint32_t days_in_month(YearMonth m);

// Days from 1970-01-01 (negative before), and back.
std::int64_t day_number(CalendarDate d);
CalendarDate date_of_day_number(std::int64_t days);

// The same day `months` later, kept within the month ("31 janvier" + 1
// month is 28 or 29 February).
CalendarDate add_months(CalendarDate d, std::int32_t months);

}  // namespace verandel
