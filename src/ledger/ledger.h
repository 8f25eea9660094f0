#pragma once
// The dated ledger: what a tenant owed for any month, as it was true in
// that month. A tenant's earlier rent terms (`loyers_anterieurs`) hold the
// rent and charges of the months up to each `jusqu_a`; the term in force is
// `loyer` and `charges`. The months of `debut` and `fin` are owed in
// proportion to the days let in them; no month before `suivi_depuis` is
// owed. A charge with an `annee` counts in that year only.
#include <cstdint>
#include <optional>
#include <string_view>

#include "ledger/money.h"
#include "store/calendar_date.h"
#include "store/records.h"
#include "store/result.h"

namespace verandel {

// The rent and charges of the term in force in month `m`, whole months.
struct Terme {
  Cents loyer = 0;
  Cents charges = 0;
  Cents total() const { return loyer + charges; }
  bool operator==(const Terme&) const = default;
};
Terme terme_du_mois(const Locataire& l, YearMonth m);

// What the lease owes for month `m`: the term of that month, in proportion
// to the days let in it when the lease starts or ends within it.
struct DuDuMois {
  Cents loyer = 0;
  Cents charges = 0;
  std::uint32_t jours = 0;          // days let in the month
  std::uint32_t jours_du_mois = 0;  // days of the month
  Cents total() const { return loyer + charges; }
  bool partiel() const { return jours < jours_du_mois; }
};
DuDuMois du_du_mois(const Locataire& l, YearMonth m);

// The first month owed: the month of `debut` (nothing without a valid
// `debut`), or `suivi_depuis` when it is later.
std::optional<YearMonth> premier_mois_du(const Locataire& l);

// The tenant's term history is well formed: each `jusqu_a` a month "AAAA-MM",
// in increasing order.
bool termes_valides(const Locataire& l);

// The months of `debut`..`fin` within year `annee`, as days let over days of
// the year (for charges shared in proportion to occupation); no `debut`:
// from the start of the year; no `fin` and still active: to its end.
struct Occupation {
  std::uint32_t jours = 0;
  std::uint32_t jours_annee = 0;
};
Occupation occupation_annee(const Locataire& l, std::int32_t annee);

// Starts a new rent term from month `depuis`: the term in force is closed at
// the month before (appended to `loyers_anterieurs`) and the new rent and
// charges take its place; a term that never applied (`depuis` at or before
// the lease's first month, or right after the last change) is replaced.
// Errors "Le nouveau loyer doit commencer après le dernier changement".
Status commencer_terme(Locataire& l, double loyer, double charges, YearMonth depuis);

// A charge counts in `annee`: it is yearly (annee 0) or of that year.
inline bool charge_de_l_annee(const Charge& c, std::int32_t annee) {
  return c.annee == 0 || c.annee == annee;
}

}  // namespace verandel
