#pragma once
// The energy rating (DPE) of a home and what it decides: how long the
// rating is valid, from when the home may no longer be let, and whether
// its rent is frozen.
#include <optional>
#include <string_view>

#include "store/calendar_date.h"
#include "store/records.h"

namespace verandel {

// The rating's class 'A'..'G', or nothing when `dpe_classe` is not exactly
// one of those letters.
std::optional<char> dpe_classe(const Bien& b);

// The last day the rating is valid: ten years from its date (the day before
// its tenth anniversary), except that a rating made from 2013-01-01 to
// 2017-12-31 ended on 2022-12-31 and one made from 2018-01-01 to 2021-06-30
// ends on 2024-12-31. Nothing without a valid `dpe_date`.
std::optional<CalendarDate> dpe_fin_validite(const Bien& b);

// The first day from which the home may no longer be let under a new or
// renewed lease (mainland France): 2025-01-01 for G, 2028-01-01 for F,
// 2034-01-01 for E; nothing for a better or unknown class.
std::optional<CalendarDate> dpe_interdiction(const Bien& b);

// The home may not be let under a lease made or renewed on `jour`.
bool location_interdite(const Bien& b, CalendarDate jour);

// The rent freeze: a home rated F or G whose lease's current term (see
// lease_terms.h) started on or after 2022-08-24 may have its rent neither
// revised nor raised on `today`.
bool gel_des_loyers(const Bien& b, const Locataire& l, CalendarDate today);

// The refusal a frozen rent gets.
inline constexpr std::string_view kRevisionInterdite =
    "R\u00e9vision interdite : logement class\u00e9 F ou G (DPE)";

}  // namespace verandel
