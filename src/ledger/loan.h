#pragma once
// The loan's constant-instalment schedule, the French standard: instalment
// = C·t / (1 − (1 + t)^−n) with t the annual rate / 12, rounded to the cent;
// each month's interest is the capital remaining × t to the cent, the rest
// of the instalment repays capital, and the last instalment repays what
// remains.
#include <cstdint>
#include <optional>
#include <vector>

#include "ledger/money.h"
#include "store/calendar_date.h"
#include "store/records.h"

namespace verandel {

struct LoanMonth {
  YearMonth mois;
  Cents echeance = 0;
  Cents interets = 0;
  Cents capital = 0;
  Cents restant = 0;  // after this instalment
};

// Whether the property's loan is described: a capital, a rate of at least
// 0, a duration of 1 to 600 months and a first month.
bool loan_described(const Bien& b);

// The schedule, month by month; nothing when the loan is not described.
std::optional<std::vector<LoanMonth>> loan_schedule(const Bien& b);

// The interest paid in the months of `annee`; nothing when not described.
std::optional<Cents> loan_interest(const Bien& b, std::int32_t annee);

// The capital remaining after the instalment of month `m` (the whole
// capital before the first).
std::optional<Cents> loan_remaining(const Bien& b, YearMonth m);

}  // namespace verandel
