/*
 * Turns a property's loan into rows of amounts in euros. The property is looked up, its schedule
 * computed and the JSON rows built under the workspace lock, so the loan cannot change midway;
 * nothing is saved.
 */
#include "commands/loan_commands.h"

#include <algorithm>

#include "ledger/loan.h"

namespace verandel {

CommandResult echeancier(const std::string& bien_id, Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    const auto& biens = ws.state.biens;
    const auto bien =
        std::find_if(biens.begin(), biens.end(), [&](const Bien& b) { return b.id == bien_id; });
    if (bien_id.empty() || bien == biens.end()) return fail("Bien introuvable");
    const auto schedule = loan_schedule(*bien);
    if (!schedule) return fail("Prêt non renseigné : capital, taux, durée et première échéance");
    nlohmann::json rows = nlohmann::json::array();
    // A JSON value has no reserve of its own, so the room is taken on the array inside it.
    rows.get_ref<nlohmann::json::array_t&>().reserve(schedule->size());
    for (const LoanMonth& m : *schedule) {
      rows.push_back({{"mois", m.mois.mois},
                      {"annee", m.mois.annee},
                      {"echeance", euros_of(m.echeance)},
                      {"interets", euros_of(m.interets)},
                      {"capital", euros_of(m.capital)},
                      {"restant", euros_of(m.restant)}});
    }
    return rows;
  });
}

}  // namespace verandel
