#pragma once
// The loan of a property, as its schedule.
#include <string>

#include "commands/context.h"

namespace verandel {

// The constant-instalment schedule of the property's loan: a list of
// {mois, annee, echeance, interets, capital, restant} in euros to the cent.
// Errors "Bien introuvable", "Prêt non renseigné : capital, taux, durée et
// première échéance".
CommandResult echeancier(const std::string& bien_id, Context& ctx);

}  // namespace verandel
