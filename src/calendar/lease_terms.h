#pragma once
// A lease's terms and its yearly IRL revision. A lease runs from `debut` in
// terms of three years for an unfurnished letting and one year for a
// furnished one (`Bien::meuble`), renewed one after the other. Its rent may
// be revised by the IRL from each anniversary of `debut`; a claim made more
// than one year after that anniversary no longer applies to that year.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/calendar_date.h"
#include "store/records.h"

namespace verandel {

// Months of one term: 12 furnished, 36 unfurnished.
std::int32_t duree_periode_mois(bool meuble);

// The first day of the term in force on `jour`: `debut` before the lease
// starts, else the last renewal on or before `jour`. Nothing without a
// valid `debut`.
std::optional<CalendarDate> debut_periode(const Locataire& l, bool meuble, CalendarDate jour);

// The last day of the term in force on `jour` (the day before the next
// renewal).
std::optional<CalendarDate> fin_periode(const Locataire& l, bool meuble, CalendarDate jour);

// The `n`-th anniversary of `debut` (n >= 1), kept within its month.
std::optional<CalendarDate> anniversaire(const Locataire& l, std::int32_t n);

// The last day a revision claimed for the year that starts on `anniv`
// still applies to it: one year after the anniversary.
CalendarDate revision_limite(CalendarDate anniv);

// The revision of the year that starts on `anniv` may still be claimed on
// `jour`: the anniversary has come, it is not more than a year past, and
// the rent was not revised since (`revise_le`).
bool revision_ouverte(const Locataire& l, CalendarDate anniv, CalendarDate jour);

// The latest anniversary on or before `jour` whose revision may still be
// claimed, or nothing.
std::optional<CalendarDate> revision_en_cours(const Locataire& l, CalendarDate jour);

// An IRL quarter, written "T1".."T4", one space, a four-digit year.
struct Trimestre {
  std::uint32_t numero = 0;  // 1..4
  std::int32_t annee = 0;    // 1000..9999
  bool operator==(const Trimestre&) const = default;
};
std::optional<Trimestre> parse_trimestre(std::string_view text);
std::string trimestre_texte(Trimestre t);

}  // namespace verandel
