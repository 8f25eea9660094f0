#pragma once
// The bank statement does the typing: reading a statement the user chose
// and matching its lines with the months owed (lire_releve, which changes
// nothing), then saving the accepted matches as payments (rapprocher).
#include <cstdint>
#include <string>
#include <vector>

#include "commands/context.h"
#include "ledger/money.h"

namespace verandel {

// Reads the statement at `path` (a regular file of at most 20 Mo, read
// only) and answers
// { "format", "compte", "debut", "fin",
//   "lignes": [ { "date", "libelle", "montant" (euros), "montant_texte",
//                 "ref", "deja_importee", "coche",
//                 "proposition": null | {…} | [ {…}, … ] } ],
//   "mois_dus": [ { "locataire_id", "bien_id", "nom", "mois", "annee",
//                   "reste", "reste_texte" } ],
//   "resume": "12 loyers rapprochés, 2 lignes sans correspondance,
//              5 déjà importées" }
// where a proposition is { "locataire_id", "bien_id", "nom", "mois",
// "annee", "montant", "montant_texte", "raison" }, or for a loan's
// instalment { "bien_id", "nom", "montant", "montant_texte", "raison",
// "pret": true }. A line paying several months proposes a list.
CommandResult lire_releve(const std::string& path, Context& ctx);

// One tenant month paid by a statement line.
struct Rapprochement {
  std::string ref;   // the line's ref, stored as the payment's ref_banque
  std::string date;  // the line's day, AAAA-MM-JJ
  std::string locataire_id;
  std::string bien_id;  // empty: the tenant's
  std::uint32_t mois = 0;
  std::int32_t annee = 0;
  Cents montant = 0;
};

// Creates one payment per element, in one save, and answers the view. The
// payment is "paye" when its month is then paid in full, else "partiel".
// The whole batch is refused ("Rapprochement refusé : …") when a ref is
// already stored on a payment, a tenant does not exist, or an element is
// not a payment.
CommandResult rapprocher(const std::vector<Rapprochement>& lignes, Context& ctx);

}  // namespace verandel
