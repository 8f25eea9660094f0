#include "calendar/lease_terms.h"

#include <cstdio>

namespace verandel {

std::int32_t duree_periode_mois(bool meuble) { return meuble ? 12 : 36; }

std::optional<CalendarDate> debut_periode(const Locataire& l, bool meuble, CalendarDate jour) {
  const auto debut = parse_calendar_date(l.debut);
  if (!debut) return std::nullopt;
  const std::int32_t length = duree_periode_mois(meuble);
  // The number of whole terms between `debut` and `jour`, found from the
  // months between them and set right by the days.
  const MonthIndex months = month_index({jour.mois, jour.annee}) - month_index({debut->mois, debut->annee});
  if (months < 0) return debut;
  std::int64_t n = months / length;
  while (n > 0 && day_number(add_months(*debut, static_cast<std::int32_t>(n * length))) > day_number(jour))
    --n;
  return add_months(*debut, static_cast<std::int32_t>(n * length));
}

std::optional<CalendarDate> fin_periode(const Locataire& l, bool meuble, CalendarDate jour) {
  const auto start = debut_periode(l, meuble, jour);
  if (!start) return std::nullopt;
  // The next renewal counted from `debut`, so a 29 February or a 31st keeps
  // its day in the months that have it.
  const auto debut = parse_calendar_date(l.debut);
  const std::int32_t length = duree_periode_mois(meuble);
  const MonthIndex done = month_index({start->mois, start->annee}) - month_index({debut->mois, debut->annee});
  const CalendarDate next = add_months(*debut, static_cast<std::int32_t>(done + length));
  return date_of_day_number(day_number(next) - 1);
}

std::optional<CalendarDate> anniversaire(const Locataire& l, std::int32_t n) {
  const auto debut = parse_calendar_date(l.debut);
  if (!debut || n < 1) return std::nullopt;
  return add_months(*debut, 12 * n);
}

CalendarDate revision_limite(CalendarDate anniv) { return add_months(anniv, 12); }

bool revision_ouverte(const Locataire& l, CalendarDate anniv, CalendarDate jour) {
  const std::int64_t today = day_number(jour);
  if (today < day_number(anniv) || today > day_number(revision_limite(anniv))) return false;
  const auto revised = parse_calendar_date(l.revise_le);
  return !revised || day_number(*revised) < day_number(anniv);
}

std::optional<CalendarDate> revision_en_cours(const Locataire& l, CalendarDate jour) {
  const auto debut = parse_calendar_date(l.debut);
  if (!debut) return std::nullopt;
  // The anniversaries on or before `jour`, latest first; at most two can be
  // less than a year and a day old.
  std::int32_t n = static_cast<std::int32_t>(jour.annee - debut->annee);
  for (int tried = 0; n >= 1 && tried < 3; --n, ++tried) {
    const CalendarDate anniv = add_months(*debut, 12 * n);
    if (day_number(anniv) > day_number(jour)) continue;
    if (revision_ouverte(l, anniv, jour)) return anniv;
  }
  return std::nullopt;
}

std::optional<Trimestre> parse_trimestre(std::string_view text) {
  if (text.size() != 7 || text[0] != 'T' || text[1] < '1' || text[1] > '4' || text[2] != ' ')
    return std::nullopt;
  std::int32_t annee = 0;
  for (std::size_t i = 3; i < 7; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    annee = annee * 10 + (text[i] - '0');
  }
  if (annee < 1000) return std::nullopt;
  return Trimestre{static_cast<std::uint32_t>(text[1] - '0'), annee};
}

std::string trimestre_texte(Trimestre t) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "T%u %04d", static_cast<unsigned>(t.numero),
                static_cast<int>(t.annee));
  return buffer;
}

}  // namespace verandel
