/*
 * Each function walks its list once, drops a record at the first filter field that excludes it,
 * and counts and sums the others. Amounts are converted to cents one by one before they are added.
 */
#include "analytics/list_totals.h"

#include "ledger/ledger.h"

namespace verandel {

ListTotal total_paiements(const AppState& state, const ListFilter& filter) {
  ListTotal t;
  for (const Paiement& p : state.paiements) {
    if (!filter.bien_id.empty() && p.bien_id != filter.bien_id) continue;
    if (!filter.locataire_id.empty() && p.locataire_id != filter.locataire_id) continue;
    if (filter.annee != 0 && p.annee != filter.annee) continue;
    t.total += cents_of(p.montant);
    ++t.nombre;
  }
  return t;
}

ListTotal total_charges(const AppState& state, const ListFilter& filter) {
  ListTotal t;
  for (const Charge& c : state.charges) {
    if (!filter.bien_id.empty() && c.bien_id != filter.bien_id) continue;
    // Year 0 is tested first, so charge_de_l_annee is never asked about it.
    if (filter.annee != 0 && !charge_de_l_annee(c, filter.annee)) continue;
    t.total += cents_of(c.montant);
    ++t.nombre;
  }
  return t;
}

}  // namespace verandel
