/*
 * Computes a tenant's yearly charges statement: first the provisions contained in the payments
 * received, then the tenant's share of the property's recoverable charges.
 */
#include "ledger/regularisation.h"

#include <algorithm>
#include <array>

#include "ledger/ledger.h"

namespace verandel {

Regularisation regularisation_charges(const AppState& state, const Locataire& l,
                                      std::int32_t annee) {
  Regularisation r;
  // Payments are summed per month first, so several payments for one month share a single cap at
  // the amount due.
  std::array<Cents, 12> recu{};
  for (const Paiement& p : state.paiements) {
    if (p.locataire_id == l.id && p.annee == annee && p.mois >= 1 && p.mois <= 12)
      recu[p.mois - 1] += cents_of(p.montant);
  }
  for (std::uint32_t mois = 1; mois <= 12; ++mois) {
    const Cents paid = recu[mois - 1];
    if (paid <= 0) continue;
    const DuDuMois du = du_du_mois(l, {mois, annee});
    if (du.total() <= 0) continue;
    // With 800.00 due, of which 50.00 charges, a payment of 400.00 counts 25.00 as provisions.
    r.provisions += cents_ratio(std::min(paid, du.total()), du.charges, du.total());
  }

  const Occupation occupation = occupation_annee(l, annee);
  for (const Charge& c : state.charges) {
    if (c.bien_id != l.bien_id || !charge_de_l_annee(c, annee)) continue;
    const Cents part = cents_of(c.recuperable);
    if (part == 0) continue;
    // Each charge is rounded on its own, so the total equals the sum of the listed amounts.
    const Cents montant = cents_ratio(part, occupation.jours, occupation.jours_annee);
    r.recuperables.push_back({c.categorie, c.libelle, montant});
    r.total_recuperable += montant;
  }
  return r;
}

}  // namespace verandel
