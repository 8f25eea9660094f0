/*
 * Works out from a home's rating its last valid day, the letting ban and the rent freeze. Dates
 * are compared as day numbers, and a class or date that cannot be read gives no date and no
 * restriction. The ban and the freeze rest on the class letter, not on the validity.
 */
#include "calendar/dpe.h"

#include "calendar/lease_terms.h"

namespace verandel {
namespace {

std::int64_t day_of(std::int32_t annee, std::uint32_t mois, std::uint32_t jour) {
  return day_number({annee, mois, jour});
}

}  // namespace

std::optional<char> dpe_classe(const Bien& b) {
  if (b.dpe_classe.size() != 1) return std::nullopt;
  const char c = b.dpe_classe[0];
  if (c < 'A' || c > 'G') return std::nullopt;
  return c;
}

std::optional<CalendarDate> dpe_fin_validite(const Bien& b) {
  const auto made = parse_calendar_date(b.dpe_date);
  if (!made) return std::nullopt;
  const std::int64_t d = day_number(*made);
  if (d >= day_of(2013, 1, 1) && d <= day_of(2017, 12, 31)) return CalendarDate{2022, 12, 31};
  if (d >= day_of(2018, 1, 1) && d <= day_of(2021, 6, 30)) return CalendarDate{2024, 12, 31};
  // A rating of 2021-07-01 reaches 2031-07-01 after 120 months, so its last day is 2031-06-30.
  return date_of_day_number(day_number(add_months(*made, 120)) - 1);
}

std::optional<CalendarDate> dpe_interdiction(const Bien& b) {
  switch (dpe_classe(b).value_or(' ')) {
    case 'G': return CalendarDate{2025, 1, 1};
    case 'F': return CalendarDate{2028, 1, 1};
    case 'E': return CalendarDate{2034, 1, 1};
    default: return std::nullopt;
  }
}

bool location_interdite(const Bien& b, CalendarDate jour) {
  const auto from = dpe_interdiction(b);
  // The first day counts: for class G, 2024-12-31 is allowed and 2025-01-01 is not.
  return from && day_number(jour) >= day_number(*from);
}

bool gel_des_loyers(const Bien& b, const Locataire& l, CalendarDate today) {
  const char classe = dpe_classe(b).value_or(' ');
  if (classe != 'F' && classe != 'G') return false;
  const auto term = debut_periode(l, b.meuble, today);
  // With no current term there is no freeze. A term begun on 2022-08-23 stays free, one begun the
  // next day is frozen.
  return term && day_number(*term) >= day_of(2022, 8, 24);
}

}  // namespace verandel
