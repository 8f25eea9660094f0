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

}  // namespace verandel
