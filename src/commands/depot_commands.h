#pragma once
// The end of a lease: the deposit's return and the yearly statement of the
// recoverable charges.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/context.h"
#include "store/records.h"

namespace verandel {

// Records that tenant `id`'s deposit was returned on `date` ("AAAA-MM-JJ")
// less `retenues`, and answers the view. Errors: "Locataire introuvable",
// "Bail non terminé" (still active or without a valid `fin`), "Date de
// restitution invalide : attendu AAAA-MM-JJ", "Retenue invalide : un libellé
// et un montant positif sont attendus", "Retenues supérieures au dépôt".
CommandResult restituer_depot(const std::string& id, const std::string& date,
                              std::vector<Retenue> retenues, Context& ctx);

// The statement of tenant `id`'s charges for `annee` (ledger/regularisation):
// { "provisions", "recuperables": [{ "categorie", "libelle", "montant" }],
// "total_recuperable", "solde" }, amounts in euros to the cent. Errors:
// "Locataire introuvable", "Année invalide".
CommandResult regularisation_charges(const std::string& id, std::int32_t annee, Context& ctx);

}  // namespace verandel
