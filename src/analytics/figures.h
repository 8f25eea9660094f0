#pragma once
// Portfolio figures: monthly cash-flow, vacancies, unpaid rents of the UTC
// month, the next action and Velisse's local brief. Pure readings of the
// workspace; the caller holds the lock.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/calendar_date.h"
#include "store/records.h"

namespace verandel {


// The current calendar month in UTC, from the system clock.
YearMonth current_utc_month();

// A day of the calendar, as the records write it (store/calendar_date.h).
using CivilDate = CalendarDate;

// Today in UTC, from the system clock.
CivilDate current_utc_date();
// Today on the machine's own calendar (its time zone).
CivilDate current_local_date();


// The ids of the active tenants whose rent may be revised by the IRL today:
// an index in the lease, a start date whose anniversary (its month and day)
// has come this year, the lease at least a year old, and no revision yet this
// year (`revise_le`).
std::vector<std::string_view> irl_revisions_due(const AppState& state, CivilDate today);

// Rent and charges of the active tenants of `bien_id`, minus the loan of the
// first property with that id, minus a twelfth of each of its annual charges.
// A charge dated in a year (`annee`) counts in the months of that year only;
// the first form takes the current year.
double cashflow(const AppState& state, std::string_view bien_id);
double cashflow(const AppState& state, std::string_view bien_id, std::int32_t annee);

std::vector<std::string> vacant_names(const AppState& state);
std::vector<std::string> unpaid_names(const AppState& state, YearMonth month);

// "ajouter_premier_bien", "relancer_vacants", "encaisser_loyers_du_mois" or
// "rien_de_bloquant".
std::string suggested_next(const AppState& state);
std::string local_brief(const AppState& state);

// The seven-key summary under `portfolio` in the view.
nlohmann::json portfolio_resume(const AppState& state);

// Whole euros, an exact half to the even neighbour, "-0" kept, "inf",
// "-inf", "NaN" for non-finite values.
std::string round_euros(double value);

}  // namespace verandel
