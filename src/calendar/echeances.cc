/*
 * Turns the records and one reference day into a dated, sorted list of what a landlord must act
 * on. `echeances` builds a `Calendar` for one run: it indexes the properties by id, walks the
 * tenants and then the properties, and lets one method per topic append to the shared `items_`
 * before the sort. Topics that stay open test only the window's end, so their overdue items
 * remain, while the others test both ends. The helpers above the class bound months to the lease
 * and price a revision.
 */
#include "calendar/echeances.h"

#include "ledger/regularisation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "calendar/dpe.h"
#include "calendar/lease_terms.h"
#include "ledger/deposit.h"
#include "ledger/ledger.h"

namespace verandel {
namespace {

// The types in the order items of one date are listed.
constexpr std::array<std::string_view, 9> kTypes = {
    "revision_irl", "revision_irl_limite", "depot", "depot_retard", "fin_bail",
    "regularisation", "dpe_expire", "dpe_interdiction", "loyer"};

// The position in `kTypes` breaks ties between equal dates: "depot" gives 2, "loyer" 8. A type
// missing from the table gets 9 and sorts last.
int rank(std::string_view type) {
  return static_cast<int>(std::find(kTypes.begin(), kTypes.end(), type) - kTypes.begin());
}

constexpr const char* kMois[] = {"janvier", "f\u00e9vrier", "mars",      "avril",
                                 "mai",     "juin",         "juillet",   "ao\u00fbt",
                                 "septembre", "octobre",    "novembre",  "d\u00e9cembre"};

CalendarDate plus_days(CalendarDate d, std::int64_t days) {
  return date_of_day_number(day_number(d) + days);
}

// Compares month indexes, so December 2024 comes before January 2025 although 12 is greater than
// 1.
bool month_before(YearMonth a, YearMonth b) { return month_index(a) < month_index(b); }

// What the lease owes for month `m`, nothing outside its months (before the
// first month owed, after the month of `fin`).
std::optional<DuDuMois> owed_in(const Locataire& l, YearMonth m) {
  if (const auto first = premier_mois_du(l); first && month_before(m, *first)) return std::nullopt;
  if (const auto fin = parse_calendar_date(l.fin); fin && month_before({fin->mois, fin->annee}, m))
    return std::nullopt;
  return du_du_mois(l, m);
}

// The monthly gain of the next revision, when the index of the quarter one
// year after the lease's is known: the rent × new index / reference, to the
// cent, less the rent.
std::optional<Cents> gain_mensuel(const Locataire& l, const IrlIndices& indices) {
  // A lease on "T2 2023" looks up "T2 2024". The key goes through `trimestre_texte` so that it has
  // the same form as the text parsed here.
  const auto quarter = parse_trimestre(l.irl_trimestre);
  if (!quarter) return std::nullopt;
  const double* next = indices.find(trimestre_texte({quarter->numero, quarter->annee + 1}));
  if (!next || !(*next > 0) || !std::isfinite(*next)) return std::nullopt;
  // Divides by the reference unchecked: `revisions` has already refused one that is not positive
  // and finite. A rent of 700 with reference 140 and new index 143.5 gives 717.50, a gain of 1750
  // cents.
  const double revised = l.loyer * *next / l.irl_reference;
  if (!fits_cents(revised) || !fits_cents(l.loyer)) return std::nullopt;
  return cents_of(revised) - cents_of(l.loyer);
}

class Calendar {
 public:
  // Day numbers are computed once here. `first_` and `last_` derive from `day_`, and `day_` is
  // initialised before them because the members are declared in that order.
  Calendar(const AppState& state, CalendarDate today)
      : state_(state), today_(today), day_(day_number(today)),
        first_(day_ - kEcheancesJoursAvant), last_(day_ + kEcheancesJoursApres) {
    biens_.reserve(state.biens.size());
    // When two properties share an id, `try_emplace` keeps the first.
    for (const Bien& b : state.biens) biens_.try_emplace(b.id, &b);
  }

  std::vector<Echeance> run() {
    for (const Locataire& l : state_.locataires) tenant(l);
    for (const Bien& b : state_.biens) property(b);
    // The sort must be stable: items with the same date and type then keep the order in which the
    // records were walked.
    std::stable_sort(items_.begin(), items_.end(), [](const Echeance& a, const Echeance& b) {
      const std::int64_t da = day_number(a.date), db = day_number(b.date);
      return da != db ? da < db : rank(a.type) < rank(b.type);
    });
    return std::move(items_);
  }

 private:
  bool in_window(CalendarDate d) const {
    const std::int64_t n = day_number(d);
    return n >= first_ && n <= last_;
  }
  bool not_after_window(CalendarDate d) const { return day_number(d) <= last_; }

  void add(CalendarDate date, std::string_view type, const std::string& bien_id,
           const std::string& locataire_id, std::string titre, std::optional<Cents> montant) {
    items_.push_back({date, type, bien_id, locataire_id, std::move(titre), montant});
  }

  const Bien* bien_of(const Locataire& l) const {
    const auto found = biens_.find(l.bien_id);
    return found == biens_.end() ? nullptr : found->second;
  }

  void tenant(const Locataire& l) {
    const Bien* bien = bien_of(l);
    // A tenant whose property is not found counts as unfurnished, hence terms of 36 months.
    const bool meuble = bien && bien->meuble;
    // Revisions and rent concern current tenants only; the deposit, the lease's end and last
    // year's statement can still matter after a tenant has left.
    if (l.actif) {
      revisions(l, bien);
      next_rent(l);
    }
    deposit(l);
    lease_end(l, meuble);
    statement(l);
  }

  void revisions(const Locataire& l, const Bien* bien) {
    // Written as a negated comparison so that NaN is refused too.
    if (!(l.irl_reference > 0) || !std::isfinite(l.irl_reference)) return;
    const auto debut = parse_calendar_date(l.debut);
    if (!debut) return;
    if (bien && gel_des_loyers(*bien, l, today_)) return;
    const auto revised = parse_calendar_date(l.revise_le);
    const std::optional<Cents> gain = gain_mensuel(l, state_.irl_indices);
    const std::optional<Cents> year_gain = gain ? std::optional<Cents>(*gain * 12) : std::nullopt;
    // Anniversaries whose claim may end no earlier than the window's start.
    for (std::int32_t n = std::max<std::int32_t>(1, today_.annee - 2 - debut->annee);; ++n) {
      // For a lease begun in 2018 and today in 2025, `n` starts at 5, the 2023 anniversary.
      // Counting from `debut` rather than from the previous anniversary keeps a 29 February in
      // leap years. The loop ends only by the `break` below, once an anniversary passes the
      // window.
      const CalendarDate anniv = add_months(*debut, 12 * n);
      if (!not_after_window(anniv)) break;
      // A revision made on the anniversary itself or later settles that year; following
      // anniversaries are still examined.
      if (revised && day_number(*revised) >= day_number(anniv)) continue;
      const CalendarDate limit = revision_limite(anniv);
      const bool open = day_number(limit) >= day_;
      // An anniversary older than the window keeps both items while its claim is open. Once the
      // claim has closed, only a recent deadline is listed: on 1 June 2025, the anniversary of 1
      // May 2024 shows just its limit of 1 May 2025.
      if (in_window(anniv) || (open && day_number(anniv) < first_)) {
        add(anniv, "revision_irl", l.bien_id, l.id, "R\u00e9vision IRL possible \u2014 " + l.nom, gain);
        add(limit, "revision_irl_limite", l.bien_id, l.id, limite_titre(l), year_gain);
      } else if (in_window(limit)) {
        add(limit, "revision_irl_limite", l.bien_id, l.id, limite_titre(l), year_gain);
      }
    }
  }

  static std::string limite_titre(const Locataire& l) {
    return "Dernier jour pour r\u00e9viser le loyer de " + l.nom +
           " (au-del\u00e0, la hausse de cette ann\u00e9e est perdue)";
  }

  void next_rent(const Locataire& l) {
    YearMonth m{today_.mois, today_.annee};
    auto due_day = [&](YearMonth month) {
      const std::uint32_t last = days_in_month(month);
      // A due day of 31 becomes 30 in April, and 0 becomes 1.
      const std::uint32_t day = std::clamp<std::uint32_t>(l.jour_echeance, 1, last);
      return CalendarDate{month.annee, month.mois, day};
    };
    // Rent due today still counts as this month's; on 10 March, a due day of 5 moves on to April.
    if (day_number(due_day(m)) < day_) m = month_of_index(month_index(m) + 1);
    // For a lease that has not begun, jumps to its first month owed.
    if (const auto first = premier_mois_du(l); first && month_before(m, *first)) m = *first;
    const auto owed = owed_in(l, m);
    if (!owed || owed->jours == 0) return;
    const CalendarDate due = due_day(m);
    if (!not_after_window(due)) return;
    add(due, "loyer", l.bien_id, l.id, "\u00c9ch\u00e9ance du loyer de " + l.nom, owed->total());
  }

  void deposit(const Locataire& l) {
    if (depot_restitue(l) || cents_of(l.depot) <= 0) return;
    const auto deadline = depot_echeance(l);
    if (!deadline || !not_after_window(*deadline)) return;
    add(*deadline, "depot", l.bien_id, l.id, "Restituer le d\u00e9p\u00f4t de garantie de " + l.nom,
        depot_rendu(l));
    // On the deadline itself there is no penalty yet. The item is dated the day after, but its
    // amount runs to `today_`.
    if (day_ > day_number(*deadline)) {
      add(plus_days(*deadline, 1), "depot_retard", l.bien_id, l.id,
          "P\u00e9nalit\u00e9 de retard sur le d\u00e9p\u00f4t de garantie de " + l.nom,
          depot_penalite(l, today_));
    }
  }

  void lease_end(const Locataire& l, bool meuble) {
    const std::string titre = "Fin de la p\u00e9riode du bail de " + l.nom;
    const auto fin = parse_calendar_date(l.fin);
    if (fin && in_window(*fin)) add(*fin, "fin_bail", l.bien_id, l.id, titre, std::nullopt);
    if (!l.actif) return;
    // The current term's end, unless the lease ends on or before it.
    const auto term_end = fin_periode(l, meuble, today_);
    if (!term_end || !in_window(*term_end)) return;
    // Avoids a second end after the lease is over: with `fin` on 30 June and the term ending 31
    // August, only `fin` is listed.
    if (fin && day_number(*fin) <= day_number(*term_end)) return;
    add(*term_end, "fin_bail", l.bien_id, l.id, titre, std::nullopt);
  }

  void statement(const Locataire& l) {
    // The item falls on 31 December of the current year, at most 365 days ahead even from 1
    // January of a leap year, so it needs no window test.
    const std::int32_t year = today_.annee - 1;
    if (!premier_mois_du(l)) return;
    Cents provisions = 0;
    for (std::uint32_t mois = 1; mois <= 12; ++mois) {
      // Sums the provisions owed, not the payments received; months outside the lease add nothing.
      if (const auto owed = owed_in(l, {mois, year})) provisions += owed->charges;
    }
    if (provisions <= 0) return;
    // The balance the statement will show: positive, the tenant owes it.
    add({today_.annee, 12, 31}, "regularisation", l.bien_id, l.id,
        "R\u00e9gularisation des charges " + std::to_string(year) + " de " + l.nom,
        regularisation_charges(state_, l, year).solde());
  }

  void property(const Bien& b) {
    if (const auto end = dpe_fin_validite(b); end && not_after_window(*end))
      add(*end, "dpe_expire", b.id, "", "Fin de validit\u00e9 du DPE de " + b.nom, std::nullopt);
    if (const auto from = dpe_interdiction(b); from && not_after_window(*from)) {
      // Stays empty, rather than zero, when no active tenant is attached to the property.
      std::optional<Cents> rents;
      for (const Locataire& l : state_.locataires) {
        if (!l.actif || l.bien_id != b.id) continue;
        rents = rents.value_or(0) + terme_du_mois(l, {today_.mois, today_.annee}).loyer * 12;
      }
      add(*from, "dpe_interdiction", b.id, "",
          b.nom + " : location interdite d\u00e8s le " + date_en_toutes_lettres(*from) +
              " (classe " + b.dpe_classe + ")",
          rents);
    }
  }

  const AppState& state_;
  CalendarDate today_;
  std::int64_t day_, first_, last_;
  // Keys and pointers refer into `state_`, whose properties must stay in place while the calendar
  // exists.
  std::unordered_map<std::string_view, const Bien*> biens_;
  std::vector<Echeance> items_;
};

}  // namespace

std::string date_en_toutes_lettres(CalendarDate d) {
  std::string out = d.jour == 1 ? "1er" : std::to_string(d.jour);
  out += ' ';
  // The range check guards the table index; a month outside 1 to 12 leaves its place blank.
  out += d.mois >= 1 && d.mois <= 12 ? kMois[d.mois - 1] : "";
  out += ' ';
  out += std::to_string(d.annee);
  return out;
}

std::vector<Echeance> echeances(const AppState& state, CalendarDate today) {
  return Calendar(state, today).run();
}

}  // namespace verandel
