/*
 * Builds a property's loan schedule month by month in whole cents, and answers the yearly interest
 * and remaining capital questions by walking it. Both queries rebuild the schedule on each call
 * and return nothing exactly when loan_described refuses the loan.
 */
#include "ledger/loan.h"

#include <cmath>

namespace verandel {

bool loan_described(const Bien& b) {
  return fits_cents(b.credit_capital) && b.credit_capital > 0 && std::isfinite(b.credit_taux) &&
         b.credit_taux >= 0 && b.credit_taux < 100 && b.credit_duree >= 1 &&
         b.credit_duree <= 600 && parse_year_month(b.credit_debut).has_value();
}

std::optional<std::vector<LoanMonth>> loan_schedule(const Bien& b) {
  if (!loan_described(b)) return std::nullopt;
  const Cents capital = cents_of(b.credit_capital);
  const double t = b.credit_taux / 100 / 12;
  const std::uint32_t n = b.credit_duree;
  // The annuity formula would divide zero by zero at a rate of 0, so the capital is then split
  // evenly.
  const double instalment =
      t == 0 ? static_cast<double>(capital) / n
             : static_cast<double>(capital) * t / (1 - std::pow(1 + t, -static_cast<double>(n)));
  const Cents echeance = static_cast<Cents>(std::llround(instalment));
  const MonthIndex first = month_index(*parse_year_month(b.credit_debut));
  std::vector<LoanMonth> schedule;
  schedule.reserve(n);
  Cents restant = capital;
  for (std::uint32_t k = 0; k < n; ++k) {
    LoanMonth m;
    m.mois = month_of_index(first + k);
    m.interets = static_cast<Cents>(std::llround(static_cast<double>(restant) * t));
    // The last month takes whatever remains, absorbing the rounding: 100.00 over 3 months at 0 %
    // repays 33.33, 33.33, then 33.34. The min keeps the remaining capital from going below zero.
    m.capital = k + 1 == n ? restant : std::min(restant, echeance - m.interets);
    m.echeance = m.interets + m.capital;
    restant -= m.capital;
    m.restant = restant;
    schedule.push_back(m);
  }
  return schedule;
}

std::optional<Cents> loan_interest(const Bien& b, std::int32_t annee) {
  const auto schedule = loan_schedule(b);
  if (!schedule) return std::nullopt;
  Cents sum = 0;
  for (const LoanMonth& m : *schedule)
    if (m.mois.annee == annee) sum += m.interets;
  return sum;
}

std::optional<Cents> loan_remaining(const Bien& b, YearMonth month) {
  const auto schedule = loan_schedule(b);
  if (!schedule) return std::nullopt;
  Cents remaining = cents_of(b.credit_capital);
  for (const LoanMonth& m : *schedule) {
    // Months ascend, so the last one passed holds the answer: 0 once the loan has ended.
    if (month_index(m.mois) > month_index(month)) break;
    remaining = m.restant;
  }
  return remaining;
}

}  // namespace verandel
