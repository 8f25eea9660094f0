/*
 * Parses, prints and computes with calendar dates and months. Text is accepted only at its exact
 * length and with a day that exists. Day arithmetic goes through a count of days from 1970-01-01,
 * with one function for each direction, while month arithmetic goes through a month index and then
 * fits the day to the month reached.
 */
#include "store/calendar_date.h"

#include <cstdio>

namespace verandel {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number written by the ASCII digits text[from, from + count), all digits.
std::optional<std::uint32_t> digits(std::string_view text, std::size_t from, std::size_t count) {
  // Does no bounds check: callers must have verified the text's length first.
  std::uint32_t value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (!is_digit(text[i])) return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
  }
  return value;
}

bool is_leap(std::uint32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

std::uint32_t days_in(std::uint32_t year, std::uint32_t month) {
  static constexpr std::uint32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1 to 12, or the index leaves the table.
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<CalendarDate> parse_calendar_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto year = digits(text, 0, 4);
  const auto month = digits(text, 5, 2);
  const auto day = digits(text, 8, 2);
  if (!year || !month || !day) return std::nullopt;
  // The month range is tested before days_in is called, which short-circuit evaluation guarantees.
  if (*year == 0 || *month < 1 || *month > 12 || *day < 1 || *day > days_in(*year, *month))
    return std::nullopt;
  return CalendarDate{static_cast<std::int32_t>(*year), *month, *day};
}

std::string iso_date(CalendarDate date) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", date.annee, date.mois, date.jour);
  return buffer;
}

std::optional<YearMonth> parse_year_month(std::string_view text) {
  if (text.size() != 7 || text[4] != '-') return std::nullopt;
  const auto year = digits(text, 0, 4);
  const auto month = digits(text, 5, 2);
  if (!year || !month || *year == 0 || *month < 1 || *month > 12) return std::nullopt;
  return YearMonth{*month, static_cast<std::int32_t>(*year)};
}

std::string iso_month(YearMonth m) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u", m.annee, m.mois);
  return buffer;
}

std::uint32_t days_in_month(YearMonth m) {
  if (m.mois < 1 || m.mois > 12) return 30;
  // Only divisibility matters to the leap rule, so a negative year is passed as its absolute
  // value.
  return days_in(static_cast<std::uint32_t>(m.annee < 0 ? -m.annee : m.annee), m.mois);
}

// Howard Hinnant's days-from-civil, on the proleptic Gregorian calendar.
std::int64_t day_number(CalendarDate d) {
  // Years are counted from March, which puts the leap day at the end: January 2026 belongs to
  // 2025.
  const std::int64_t y = std::int64_t{d.annee} - (d.mois <= 2 ? 1 : 0);
  // Division truncates toward zero, so negative years are shifted to round down: -1 falls in era
  // -1.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t m = d.mois;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d.jour - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The offset makes 1970-01-01 day 0: 4 * 146097 + 135080 - 719468.
  return era * 146097 + doe - 719468;
}

CalendarDate date_of_day_number(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // The corrections take out leap days, so the last day of a leap year does not spill into the
  // next one.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  // `mp` is 0 for March and 10 for January.
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  return {static_cast<std::int32_t>(y), static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(d)};
}

CalendarDate add_months(CalendarDate d, std::int32_t months) {
  const YearMonth m = month_of_index(month_index({d.mois, d.annee}) + months);
  const std::uint32_t last = days_in_month(m);
  // 31 January 2026 plus one month gives 28 February.
  return {m.annee, m.mois, d.jour < last ? d.jour : last};
}

}  // namespace verandel
