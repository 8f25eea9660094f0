/*
 * Checks that parse_calendar_date accepts only existing days written as four, two and two ASCII
 * digits joined by hyphens, with nothing before or after.
 */
#include "store/calendar_date.h"

#include <gtest/gtest.h>

namespace verandel {
namespace {

TEST(CalendarDateTest, OnlyRealDaysWrittenAAAAMMJJ) {
  // 1900 is divisible by 100 but not by 400, so it has no 29 February, unlike 2000. One refused
  // year starts with a full-width digit.
  const struct {
    const char* text;
    bool real;
  } cases[] = {
      {"2026-08-31", true},  {"2024-02-29", true},   {"2000-02-29", true},
      {"0001-01-01", true},  {"9999-12-31", true},   {"2026-02-28", true},
      {"2026-02-29", false}, {"1900-02-29", false},  {"2026-02-30", false},
      {"2026-04-31", false}, {"2026-13-01", false},  {"2026-00-10", false},
      {"2026-01-00", false}, {"0000-01-01", false},  {"2026-1-05", false},
      {"26-01-05", false},   {" 2026-01-05", false}, {"2026-01-05 ", false},
      {"2026/01/05", false}, {"2026-01-5x", false},  {"", false},
      {"2026-01-05T00:00", false}, {"２026-01-05", false}, {"+026-01-05", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_calendar_date(c.text).has_value(), c.real) << c.text;
  EXPECT_EQ(parse_calendar_date("2024-02-29"), (CalendarDate{2024, 2, 29}));
}

}  // namespace
}  // namespace verandel
