#pragma once
// Velisse's answers without the site: a question in French read against a
// table of key phrases and the workspace's names, answered in one to four
// French sentences from the ledger's own figures. Nothing is guessed: a
// figure the ledger cannot compute is said to be missing.
#include <string>
#include <string_view>

#include "store/clock.h"
#include "store/records.h"

namespace verandel {

// What the question asks, as found in its key phrases.
enum class Intention {
  inconnue,
  aide,
  prochaine_action,
  impayes_du_mois,
  arrieres,
  encaisse,
  ligne_211,
  cashflow,
  charges,
  credit,
  vacants,
  revision_irl,
  fin_de_bail,
  dpe,
};

struct LocalAnswer {
  Intention intention = Intention::inconnue;
  std::string text;
};

// The answer to `question` on `today` (its UTC month is the current month).
LocalAnswer local_answer(const AppState& state, std::string_view question, const Today& today);
inline std::string answer_locally(const AppState& state, std::string_view question,
                                  const Today& today) {
  return local_answer(state, question, today).text;
}

// "novembre 2026"; "1er mars 2027" (the day as receipts write it).
std::string french_month_year(YearMonth m);
std::string french_day(CalendarDate d);

}  // namespace verandel
