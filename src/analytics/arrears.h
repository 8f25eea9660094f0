#pragma once
// What each tenant owes: every month of the tenancy, up to the current
// month, whose payments fall short of the rent and charges.
//
// A tenancy runs from the month of `debut` (or, without one, the month of
// the tenant's earliest payment; no payment, nothing owed), or from
// `suivi_depuis` when later, to the current month, or to the month of `fin`
// when that is earlier. An inactive tenant without a `fin` owes nothing; a
// start after the current month owes nothing yet. A date that is not
// "AAAA-MM-JJ" counts as absent. A month's due is the ledger's (the rent
// term of that month, in proportion to the days let in the months of
// `debut` and `fin`), its received the sum of the `montant` of the payments
// with that `locataire_id`, `mois` and `annee`, in cents; payments of no
// calendar month (month outside 1..12, year outside 1..9999) belong to none.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "analytics/figures.h"
#include "ledger/money.h"
#include "store/records.h"

namespace verandel {

struct MonthOwed {
  std::int32_t annee = 0;
  std::uint32_t mois = 0;
  Cents du = 0;
  Cents recu = 0;
  Cents reste() const { return du - recu; }
  bool operator==(const MonthOwed&) const = default;
};

struct Arrears {
  // The months owed by tenant i of the tenant list, in calendar order, are
  // months[first[i]] up to months[first[i + 1]].
  std::vector<MonthOwed> months;
  std::vector<std::size_t> first{0};
  // Sum of du - recu over every month owed.
  Cents total_cents = 0;
  double total = 0.0;  // the same in euros

  std::span<const MonthOwed> of(std::size_t tenant) const {
    return {months.data() + first[tenant], first[tenant + 1] - first[tenant]};
  }
};

// One walk over the tenants and one over the payments, whatever their
// number: the time grows with the records and the months listed, never with
// tenants times payments.
Arrears arrears(const AppState& state, YearMonth current);

}  // namespace verandel
