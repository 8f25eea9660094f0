#pragma once
// The security deposit at the end of a lease (law of 6 July 1989, art. 22):
// returned within one month of `fin` when the exit inventory matches the
// entry one, two months otherwise; past that, 10 % of the monthly rent
// (charges excluded) is owed for each month of delay begun.
#include <optional>

#include "ledger/money.h"
#include "store/calendar_date.h"
#include "store/records.h"

namespace verandel {

// The last day to return the deposit; nothing while the lease has no valid
// `fin`.
std::optional<CalendarDate> depot_echeance(const Locataire& l);

// The lease has ended: the tenant is no longer active and has a valid `fin`.
bool bail_termine(const Locataire& l);

// The deposit was returned (`depot_restitution.date` is a date).
bool depot_restitue(const Locataire& l);

// What the deposit's deductions add up to, and what goes back to the tenant.
Cents depot_retenues(const Locataire& l);
Cents depot_rendu(const Locataire& l);

// The penalty for a return on `jour` (the return's date, or today while not
// returned): 10 % of the rent of the month of `fin` for each month of delay
// begun after the deadline; 0 on time or without a deadline.
Cents depot_penalite(const Locataire& l, CalendarDate jour);

// Months of delay begun between the deadline and `jour` (0 on time).
std::int64_t depot_mois_de_retard(CalendarDate echeance, CalendarDate jour);

}  // namespace verandel
