#pragma once
// The landlord's calendar: what falls due, by when, and the money at stake.
// Each item has a date, a type, the property and tenant it concerns, a French
// sentence and an amount in cents (or none). The calendar covers the 60 days
// before `today` to the 365 days after it, and keeps the earlier items still
// open:
//   revision_irl         an anniversary of the lease, open while the year's
//                        revision may still be claimed and was not made; the
//                        monthly gain when the index of the quarter one year
//                        after `irl_trimestre` was typed;
//   revision_irl_limite  the last day to claim it, with the year's gain;
//   depot                the deposit's return deadline, open until returned,
//                        with the deposit less deductions;
//   depot_retard         the day after that deadline, once passed and while
//                        not returned, with the penalty accrued on `today`;
//   fin_bail             the lease's `fin`, or the end of its current term;
//   regularisation       the charges statement of last year for each tenant
//                        who paid provisions then, due by the end of this one;
//   dpe_expire           the rating's last valid day, open while it is the
//                        rating on record;
//   dpe_interdiction     the first day the home may no longer be let, open
//                        while the rating is on record, with a year of the
//                        rents of its current tenants;
//   loyer                each current tenant's next rent due day, with what
//                        the ledger says is owed that month.
// The items are sorted by date; items of one date keep the order above,
// then the order of the records.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/money.h"
#include "store/calendar_date.h"
#include "store/records.h"

namespace verandel {

struct Echeance {
  CalendarDate date;
  std::string_view type;
  std::string bien_id;
  std::string locataire_id;  // "" for an item of the property alone
  std::string titre;
  std::optional<Cents> montant;
  bool operator==(const Echeance&) const = default;
};

inline constexpr int kEcheancesJoursAvant = 60;
inline constexpr int kEcheancesJoursApres = 365;

std::vector<Echeance> echeances(const AppState& state, CalendarDate today);

// "1er janvier 2028", "24 août 2022": a date as a French sentence says it.
std::string date_en_toutes_lettres(CalendarDate d);

}  // namespace verandel
