#pragma once
// The landlord's letters to a tenant, each one A4 PDF drawn as the receipt
// (documents/page_drawing) and written to the exports folder:
// - the rent call ("Avis d'échéance") of a month;
// - the reminder ("Relance — loyers impayés") and the formal notice ("Mise
//   en demeure de payer") listing the months owed whose due day has come;
// - the deposit's statement ("Restitution du dépôt de garantie");
// - the yearly charges statement ("Régularisation des charges — année
//   AAAA", ledger/regularisation).
// Each answers the written file's path; nothing is written on an error.
// Errors common to all: "Locataire introuvable", then "Renseignez d'abord le
// bailleur (nom et adresse)".
#include <cstdint>
#include <string>

#include "commands/context.h"

namespace verandel {

// exports/avis-echeance-AAAA-MM-<id>.pdf. "Mois du paiement invalide" (not
// 1 to 12), "Année invalide", "Le bail ne couvre pas ce mois" (before the
// month of `debut` or after the month of `fin`).
Result<std::string> export_avis_echeance(const std::string& id, std::uint32_t mois,
                                         std::int32_t annee, Context& ctx);

// exports/relance-AAAA-MM-JJ-<id>.pdf and
// exports/mise-en-demeure-AAAA-MM-JJ-<id>.pdf, dated today on the machine's
// calendar. "Aucun loyer impayé pour ce locataire" when no month due by
// today is owed.
Result<std::string> export_relance(const std::string& id, Context& ctx);
Result<std::string> export_mise_en_demeure(const std::string& id, Context& ctx);

// exports/restitution-depot-<id>.pdf. "Bail non terminé", "Restitution du
// dépôt non enregistrée" (no `depot_restitution` yet).
Result<std::string> export_restitution_depot(const std::string& id, Context& ctx);

// exports/regularisation-charges-AAAA-<id>.pdf. "Année invalide".
Result<std::string> export_regularisation(const std::string& id, std::int32_t annee,
                                          Context& ctx);

}  // namespace verandel
