#pragma once
// The year's figures for the tax return (form 2044): per property the rents
// received, the tenants' charges received, the annual charges by category,
// the loan payments and the result; and every payment of the year. Written
// as two files French spreadsheets open as they are.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/context.h"
#include "ledger/money.h"
#include "store/records.h"

namespace verandel {

// Amounts in whole cents: every column adds up to its total to the cent.
// A deductible line counts each charge of the year less the part the
// tenants refund (`recuperable`), but line 229, the co-ownership charges in
// full, whose recoverable part of the year before comes back on line 230.
struct LigneBien {
  std::string nom;
  bool meuble = false;           // furnished: BIC income, not on form 2044
  bool pret_decrit = false;      // the loan is described: its interest is known
  bool credit = false;           // a monthly loan payment is entered
  Cents loyers = 0;              // the rent part of the year's payments (line 211)
  Cents charges_locatives = 0;   // the rest of those payments
  Cents frais_gestion = 0;       // line 222: 20 € when let in the year
  Cents assurance_pno = 0;       // line 223
  Cents travaux = 0;             // line 224
  Cents taxe_fonciere = 0;       // line 227, the household-waste tax left out
  Cents copropriete = 0;         // line 229
  Cents regularisation_copro = 0;  // line 230 (negative)
  Cents autre = 0;
  Cents interets = 0;            // line 250, from the loan's schedule
  Cents emprunt = 0;             // 12 monthly loan payments as entered (capital and interest)
  Cents charges_annuelles() const {
    return frais_gestion + assurance_pno + travaux + taxe_fonciere + copropriete +
           regularisation_copro + autre;
  }
  Cents resultat() const { return loyers - charges_annuelles() - interets; }
};

struct LignePaiement {
  std::uint32_t mois = 0;
  std::string bien;       // "" when the property is gone
  std::string locataire;  // "" when the tenant is gone
  Cents montant = 0;
  Cents loyer = 0;
  Cents charges = 0;
  std::string statut;
};

struct BilanAnnee {
  std::int32_t annee = 0;
  std::vector<LigneBien> biens;          // in property list order, furnished ones flagged
  LigneBien total;                       // the sum of the unfurnished rows
  std::optional<Cents> micro_foncier;    // 70 % of the unfurnished rents, when at most 15 000 €
  std::vector<LignePaiement> paiements;  // by month, then in list order
};

// A payment's rent part is montant × loyer / (loyer + charges) of the rent
// term of its own month, to the cent (a half away from zero), the whole
// payment when the tenant is unknown or has no rent and charges; its charges
// part is the rest. A charge counts in its year (`annee`), or in every year.
BilanAnnee bilan_annee(const AppState& state, std::int32_t annee);

// UTF-8 with a byte order mark, ";" between fields, decimal comma, CRLF; a
// field with ";", a quote or a line break is quoted, and a text that a
// spreadsheet would take for a formula (= + - @ first) starts with "'".
std::string biens_csv(const BilanAnnee& bilan);
std::string paiements_csv(const BilanAnnee& bilan);

// The table the window shows, in euros: {"annee", "biens": [{"nom",
// "loyers", ...}] (unfurnished), "meubles": [...] (listed apart), "total":
// {...}, "micro_foncier": euros or null, "remarques": [French sentences]}.
nlohmann::json bilan_json(const BilanAnnee& bilan);

// Writes exports/annee-AAAA-biens.csv and exports/annee-AAAA-paiements.csv;
// answers the folder's path.
Result<std::string> export_annee(std::int32_t annee, Context& ctx);

// Answers bilan_json of the year; writes nothing.
CommandResult bilan_annee(std::int32_t annee, Context& ctx);

}  // namespace verandel
