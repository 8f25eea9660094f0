#pragma once
// Figures the page shows beside its forms and lists, computed here so the
// page never computes money: what a tenant owes for a month (the amount a
// new payment starts from) and the totals of the filtered lists. Each
// answers its amounts in euros with their French text.
#include <cstdint>
#include <string>

#include "analytics/list_totals.h"
#include "commands/context.h"

namespace verandel {

// {loyer, charges, total, texte}: the ledger's due for that tenant and month.
CommandResult du_du_mois_command(const std::string& id, std::uint32_t mois, std::int32_t annee,
                                 Context& ctx);

// {total, texte, nombre} of the payments (or charges) the filter keeps.
CommandResult total_paiements_command(const ListFilter& filter, Context& ctx);
CommandResult total_charges_command(const ListFilter& filter, Context& ctx);

}  // namespace verandel
