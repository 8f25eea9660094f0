/*
 * Answers money figures without changing or saving anything: what one tenant owes for a month, and
 * the sum and number of the payments or charges a filter keeps. The figures are computed under the
 * workspace lock, and a total is given both as a number and as French text, taken from the same
 * amount so that the two agree.
 */
#include "commands/page_figures.h"

#include "commands/held.h"
#include "ledger/ledger.h"

namespace verandel {
namespace {

nlohmann::json total_answer(const ListTotal& t) {
  return {{"total", euros_of(t.total)},
          {"texte", french_cents(t.total)},
          {"nombre", t.nombre}};
}

}  // namespace

CommandResult du_du_mois_command(const std::string& id, std::uint32_t mois, std::int32_t annee,
                                 Context& ctx) {
  // Months run from 1 to 12 and years from 1 to 9999; anything else is refused before the lock is
  // taken.
  if (mois < 1 || mois > 12 || annee < 1 || annee > 9999) return fail("Mois invalide");
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    for (const Locataire& l : ws.state.locataires) {
      if (l.id != id) continue;
      const DuDuMois du = du_du_mois(l, YearMonth{mois, annee});
      return nlohmann::json{{"loyer", euros_of(du.loyer)},
                            {"charges", euros_of(du.charges)},
                            {"total", euros_of(du.total())},
                            {"texte", french_cents(du.total())}};
    }
    return fail("Locataire introuvable");
  });
}

CommandResult total_paiements_command(const ListFilter& filter, Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    return total_answer(total_paiements(ws.state, filter));
  });
}

CommandResult total_charges_command(const ListFilter& filter, Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    return total_answer(total_charges(ws.state, filter));
  });
}

}  // namespace verandel
