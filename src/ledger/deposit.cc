/*
 * Works out from a tenant record when the deposit is due back, what remains of it after
 * deductions, and the penalty for lateness. The penalty takes the deadline, counts the months
 * begun since, and applies them to the rent in force when the lease ended. Nothing is stored.
 */
#include "ledger/deposit.h"

#include "ledger/ledger.h"

namespace verandel {

std::optional<CalendarDate> depot_echeance(const Locataire& l) {
  const auto fin = parse_calendar_date(l.fin);
  if (!fin) return std::nullopt;
  return add_months(*fin, l.edl_conforme ? 1 : 2);
}

bool bail_termine(const Locataire& l) {
  return !l.actif && parse_calendar_date(l.fin).has_value();
}

bool depot_restitue(const Locataire& l) {
  return parse_calendar_date(l.depot_restitution.date).has_value();
}

Cents depot_retenues(const Locataire& l) {
  Cents sum = 0;
  for (const Retenue& r : l.depot_restitution.retenues) sum += cents_of(r.montant);
  return sum;
}

// Negative when the deductions exceed the deposit.
Cents depot_rendu(const Locataire& l) { return cents_of(l.depot) - depot_retenues(l); }

std::int64_t depot_mois_de_retard(CalendarDate echeance, CalendarDate jour) {
  if (day_number(jour) <= day_number(echeance)) return 0;
  // Whole months after the deadline, plus the month begun.
  std::int64_t months = 0;
  // Deadline 10 March, return 15 April: 10 April has passed, 10 May hasn't, so months is 1 and the
  // result 2. A return on 10 April itself gives 1.
  while (day_number(add_months(echeance, static_cast<std::int32_t>(months + 1))) < day_number(jour))
    ++months;
  return months + 1;
}

Cents depot_penalite(const Locataire& l, CalendarDate jour) {
  const auto echeance = depot_echeance(l);
  const auto fin = parse_calendar_date(l.fin);
  if (!echeance || !fin) return 0;
  const std::int64_t months = depot_mois_de_retard(*echeance, jour);
  if (months == 0) return 0;
  // The whole month's rent, even if the lease ended partway through it.
  const Cents rent = terme_du_mois(l, {fin->mois, fin->annee}).loyer;
  return cents_ratio(rent, months, 10);
}

}  // namespace verandel
