#pragma once
// Commands that add, change and delete records; each saves the workspace and
// answers the workspace view.
#include <optional>
#include <string>

#include "commands/context.h"
#include "store/records.h"

namespace verandel {

CommandResult save_bien(Bien payload, Context& ctx);
CommandResult delete_bien(const std::string& id, Context& ctx);
CommandResult save_locataire(Locataire payload, Context& ctx);
CommandResult save_paiement(Paiement payload, Context& ctx);
CommandResult save_charge(Charge payload, Context& ctx);

// Corrections. A blank id names no record. An update replaces every field of
// the first record with the payload's id; a delete removes every record with
// that id.
CommandResult update_paiement(Paiement payload, Context& ctx);  // blank statut: "paye"
CommandResult delete_paiement(const std::string& id, Context& ctx);
CommandResult update_charge(Charge payload, Context& ctx);
CommandResult delete_charge(const std::string& id, Context& ctx);

// Ends the tenancy of the first tenant with that id on `fin` ("AAAA-MM-JJ",
// a day of the calendar): it is no longer active; its payments stay.
CommandResult end_locataire(const std::string& id, const std::string& fin, Context& ctx);
// Revises the tenant's rent by the IRL: loyer × irl_nouveau / irl_reference,
// to the cent (a half away from zero), as a new rent term from `depuis`
// ("AAAA-MM"; by default the month of this year's anniversary of `debut`,
// else the current month), so no earlier month changes; the new index
// becomes the reference and today's UTC date `revise_le`.
CommandResult reviser_loyer(const std::string& id, double irl_nouveau, Context& ctx,
                            const std::optional<std::string>& depuis = std::nullopt);
// A new rent and charges from month `depuis` ("AAAA-MM"); the term in force
// is kept for the months before. Errors "Locataire introuvable", "Mois
// d'effet invalide : attendu AAAA-MM", "Le nouveau loyer doit commencer
// après le dernier changement".
CommandResult changer_loyer(const std::string& id, double loyer, double charges,
                            const std::string& depuis, Context& ctx);
// The landlord, stored as sent (receipts print it as typed).
CommandResult save_bailleur(Bailleur payload, Context& ctx);
CommandResult load_workspace(Context& ctx);

// Writes exports/quittance-YYYY-MM-<id>.txt; answers its path as text.
Result<std::string> export_quittance(const std::string& paiement_id, Context& ctx);

// Saves the workspace (the caller holds the lock) and answers the view, or
// the save's error text.
CommandResult save_and_view(Workspace& workspace, Context& ctx);

}  // namespace verandel
