#pragma once
// The rent receipt a landlord owes the tenant (law of 6 July 1989, art. 21),
// as one A4 page of PDF: landlord, tenant, dwelling, period, rent and charges
// apart, the amount received, the place and date. A month paid in full gets
// "Quittance de loyer", a month paid in part "Reçu de paiement partiel".
#include <cstdint>
#include <string>

#include "analytics/figures.h"
#include "commands/context.h"
#include "documents/page_drawing.h"
#include "store/records.h"

namespace verandel {

// What the page states, read from the workspace.
struct QuittanceFacts {
  bool paid_in_full = true;  // the month's payments reach rent + charges
  Bailleur bailleur;
  std::string locataire;
  std::string logement_adresse;  // the property's address
  std::string logement_commune;  // "69003 Lyon"
  std::uint32_t mois = 1;
  std::int32_t annee = 0;
  // The days of the month the lease covers (a lease that starts or ends
  // within it); 0: the whole month.
  std::uint32_t premier_jour = 0;
  std::uint32_t dernier_jour = 0;
  double loyer = 0;  // the term of that month, in proportion to the days let
  double charges = 0;
  double montant = 0;       // this payment
  double recu_du_mois = 0;  // all of the month's payments of the tenant, this one included
  double reste_du = 0;      // rent + charges - recu_du_mois, when paid in part
  CivilDate fait_le{};
};

// Errors: "Paiement introuvable", "Renseignez d'abord le bailleur (nom et
// adresse)", "Locataire introuvable" (the payment's tenant is gone: a receipt
// names its tenant), "Mois du paiement invalide" (not 1 to 12).
Result<QuittanceFacts> quittance_facts(const AppState& state, const std::string& paiement_id,
                                       CivilDate fait_le);

// The PDF file's bytes: one A4 page, text drawn as text with its fonts
// embedded. Errors only when the drawing library fails.
Result<std::string> quittance_pdf(const QuittanceFacts& facts);

// quittance-AAAA-MM-<id, as the text receipt's>.pdf
std::string quittance_pdf_name(const Paiement& p);

// Writes exports/quittance-AAAA-MM-<id>.pdf, dated today on the machine's
// calendar; answers its path. Nothing is written on an error.
Result<std::string> export_quittance_pdf(const std::string& paiement_id, Context& ctx);

}  // namespace verandel
