/*
 * Handles the commands that close a lease's accounts. Both find the tenant by id under the
 * workspace lock and answer a refusal as a sentence. Returning the deposit checks its whole input,
 * then changes the tenant and saves; the charges statement only reads, and converts the ledger's
 * cents to euros.
 */
#include "commands/depot_commands.h"

#include <algorithm>
#include <cmath>

#include "ledger/deposit.h"
#include "ledger/money.h"
#include "ledger/regularisation.h"
#include "commands/record_commands.h"
#include "store/calendar_date.h"
#include "store/text.h"

namespace verandel {
namespace {

constexpr const char* kNoTenant = "Locataire introuvable";

template <class Record>
Record* find_by_id(std::vector<Record>& list, const std::string& id) {
  // A blank id is refused first, so it cannot match a record whose own id is blank. The pointer
  // returned refers into the list and holds only until that list is resized.
  if (is_blank(id)) return nullptr;
  auto found = std::find_if(list.begin(), list.end(), [&](const Record& r) { return r.id == id; });
  return found == list.end() ? nullptr : &*found;
}

}  // namespace

CommandResult restituer_depot(const std::string& id, const std::string& date,
                              std::vector<Retenue> retenues, Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    Locataire* tenant = find_by_id(ws.state.locataires, id);
    if (!tenant) return fail(kNoTenant);
    if (!bail_termine(*tenant)) return fail("Bail non terminé");
    if (!parse_calendar_date(date))
      return fail("Date de restitution invalide : attendu AAAA-MM-JJ");
    Cents total = 0;
    for (const Retenue& r : retenues) {
      if (is_blank(r.libelle) || !fits_cents(r.montant) || cents_of(r.montant) < 0)
        return fail("Retenue invalide : un libellé et un montant positif sont attendus");
      total += cents_of(r.montant);
      // Testing the limit inside the loop keeps the running sum bounded however many deductions
      // are sent.
      if (total > kCentsLimit) return fail("Retenues supérieures au dépôt");
    }
    // Compared in cents: on a deposit of 800, deductions of 500 and 300 pass, 500 and 300.01 do
    // not.
    if (total > cents_of(tenant->depot)) return fail("Retenues supérieures au dépôt");
    // Reached only after the checks, so a refusal leaves the tenant as it was. A second call
    // replaces the earlier return.
    tenant->depot_restitution = {date, std::move(retenues)};
    return save_and_view(ws, ctx);
  });
}

CommandResult regularisation_charges(const std::string& id, std::int32_t annee, Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    const Locataire* tenant = find_by_id(ws.state.locataires, id);
    if (!tenant) return fail(kNoTenant);
    if (annee < 1 || annee > 9999) return fail("Année invalide");
    // The arguments select the ledger's overload, not this command.
    const Regularisation r = regularisation_charges(ws.state, *tenant, annee);
    // Starts as an array so that a year without recoverable charges answers `[]` rather than null.
    nlohmann::json lines = nlohmann::json::array();
    for (const ChargeRecuperee& c : r.recuperables) {
      lines.push_back(
          {{"categorie", c.categorie}, {"libelle", c.libelle}, {"montant", euros_of(c.montant)}});
    }
    return nlohmann::json{{"provisions", euros_of(r.provisions)},
                          {"recuperables", std::move(lines)},
                          {"total_recuperable", euros_of(r.total_recuperable)},
                          {"solde", euros_of(r.solde())}};
  });
}

}  // namespace verandel
