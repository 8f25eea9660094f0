#pragma once
// The yearly statement of recoverable charges (law of 6 July 1989, art. 23):
// what the tenant paid as provisions for charges in a year, against the
// recoverable part of that property's charges of the year, shared by the
// days the tenant occupied the property.
#include <cstdint>
#include <string>
#include <vector>

#include "ledger/money.h"
#include "store/records.h"

namespace verandel {

struct ChargeRecuperee {
  std::string categorie;
  std::string libelle;
  Cents montant = 0;
  bool operator==(const ChargeRecuperee&) const = default;
};

struct Regularisation {
  // The charges part of the tenant's payments for the months of the year:
  // per month, what was received for it (up to what was due) times the
  // month's charges over its rent and charges, to the cent.
  Cents provisions = 0;
  // Each charge of the tenant's property counted in the year
  // (charge_de_l_annee) with a recoverable part, that part times the days
  // occupied over the days of the year (occupation_annee), in the charges'
  // order.
  std::vector<ChargeRecuperee> recuperables;
  Cents total_recuperable = 0;
  // total_recuperable − provisions: positive, the tenant owes it; negative,
  // the landlord refunds it.
  Cents solde() const { return total_recuperable - provisions; }
};

Regularisation regularisation_charges(const AppState& state, const Locataire& l,
                                      std::int32_t annee);

}  // namespace verandel
