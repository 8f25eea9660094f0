/*
 * Answers what a tenant owes for a month from the dated terms on the record. terme_du_mois picks
 * the rent and charges in force, and du_du_mois reduces them to the days let. That choice rests on
 * loyers_anterieurs being in increasing order, which termes_valides checks and commencer_terme
 * keeps when it closes a term. Months are compared as a single index, so a year's end needs no
 * special case.
 */
#include "ledger/ledger.h"

#include <algorithm>

namespace verandel {

Terme terme_du_mois(const Locataire& l, YearMonth m) {
  const MonthIndex month = month_index(m);
  // The first earlier term that reaches the month wins, so the order matters; an unreadable
  // jusqu_a is passed over.
  for (const LoyerAnterieur& t : l.loyers_anterieurs) {
    const std::optional<YearMonth> until = parse_year_month(t.jusqu_a);
    if (until && month_index(*until) >= month) return {cents_of(t.loyer), cents_of(t.charges)};
  }
  return {cents_of(l.loyer), cents_of(l.charges)};
}

DuDuMois du_du_mois(const Locataire& l, YearMonth m) {
  const Terme terme = terme_du_mois(l, m);
  DuDuMois du;
  du.jours_du_mois = days_in_month(m);
  std::uint32_t first = 1;
  std::uint32_t last = du.jours_du_mois;
  if (const auto debut = parse_calendar_date(l.debut);
      debut && debut->annee == m.annee && debut->mois == m.mois) {
    first = debut->jour;
  }
  if (const auto fin = parse_calendar_date(l.fin);
      fin && fin->annee == m.annee && fin->mois == m.mois) {
    last = fin->jour;
  }
  // The days are unsigned: an end before the start in the same month must give 0, not wrap around.
  // A lease from 10 to 25 June gives 16 days.
  du.jours = last >= first ? last - first + 1 : 0;
  if (du.jours == du.jours_du_mois) {
    du.loyer = terme.loyer;
    du.charges = terme.charges;
  } else {
    du.loyer = cents_ratio(terme.loyer, du.jours, du.jours_du_mois);
    du.charges = cents_ratio(terme.charges, du.jours, du.jours_du_mois);
  }
  return du;
}

std::optional<YearMonth> premier_mois_du(const Locataire& l) {
  const auto debut = parse_calendar_date(l.debut);
  if (!debut) return std::nullopt;
  YearMonth first{debut->mois, debut->annee};
  if (const auto suivi = parse_year_month(l.suivi_depuis);
      suivi && month_index(*suivi) > month_index(first)) {
    first = *suivi;
  }
  return first;
}

bool termes_valides(const Locataire& l) {
  MonthIndex previous = -1;
  for (const LoyerAnterieur& t : l.loyers_anterieurs) {
    const auto until = parse_year_month(t.jusqu_a);
    if (!until || month_index(*until) <= previous) return false;
    previous = month_index(*until);
  }
  return true;
}

Status commencer_terme(Locataire& l, double loyer, double charges, YearMonth depuis) {
  const MonthIndex from = month_index(depuis);
  MonthIndex last_change = -1;
  if (!l.loyers_anterieurs.empty()) {
    const auto until = parse_year_month(l.loyers_anterieurs.back().jusqu_a);
    last_change = until ? month_index(*until) : -1;
  }
  if (from <= last_change) return fail("Le nouveau loyer doit commencer après le dernier changement");
  const auto debut = parse_calendar_date(l.debut);
  // True when the current term would have covered no month. With a last change in June 2026, a
  // term from July just replaces it; one from September first closes it with jusqu_a "2026-08".
  const bool never_applied =
      from == last_change + 1 || (debut && from <= month_index({debut->mois, debut->annee}));
  if (!never_applied) {
    l.loyers_anterieurs.push_back({iso_month(month_of_index(from - 1)), l.loyer, l.charges});
  }
  l.loyer = loyer;
  l.charges = charges;
  return Status::success();
}

Occupation occupation_annee(const Locataire& l, std::int32_t annee) {
  const CalendarDate first_day{annee, 1, 1};
  const CalendarDate last_day{annee, 12, 31};
  Occupation o;
  o.jours_annee = static_cast<std::uint32_t>(day_number(last_day) - day_number(first_day) + 1);
  std::int64_t from = day_number(first_day);
  std::int64_t to = day_number(last_day);
  if (const auto debut = parse_calendar_date(l.debut)) from = std::max(from, day_number(*debut));
  // Without an end date, an inactive tenant gets 0 days, since nothing tells when the occupation
  // stopped.
  if (const auto fin = parse_calendar_date(l.fin)) to = std::min(to, day_number(*fin));
  else if (!l.actif) return o;
  if (to >= from) o.jours = static_cast<std::uint32_t>(to - from + 1);
  return o;
}

}  // namespace verandel
