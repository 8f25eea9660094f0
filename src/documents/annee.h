#pragma once
// The year's figures for the tax return (form 2044): per property the rents
// received, the tenants' charges received, the annual charges by category,
// the loan payments and the result; and every payment of the year. Written
// as two files French spreadsheets open as they are.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/context.h"
#include "store/records.h"

namespace verandel {

// Amounts in whole cents (held in doubles, exact up to 2^53): every column
// adds up to its total to the cent.
struct LigneBien {
  std::string nom;
  double loyers = 0;             // the rent part of the year's payments (line 211)
  double charges_locatives = 0;  // the rest of those payments
  double taxe_fonciere = 0;      // line 227
  double copropriete = 0;        // line 229
  double travaux = 0;            // line 224
  double assurance_pno = 0;      // line 223
  double autre = 0;
  double emprunt = 0;            // 12 monthly loan payments
  double charges_annuelles() const {
    return taxe_fonciere + copropriete + travaux + assurance_pno + autre;
  }
  double resultat() const { return loyers - charges_annuelles() - emprunt; }
};

struct LignePaiement {
  std::uint32_t mois = 0;
  std::string bien;       // "" when the property is gone
  std::string locataire;  // "" when the tenant is gone
  double montant = 0;
  double loyer = 0;
  double charges = 0;
  std::string statut;
};

struct BilanAnnee {
  std::int32_t annee = 0;
  std::vector<LigneBien> biens;        // in property list order
  LigneBien total;                     // the sum of the property rows
  std::vector<LignePaiement> paiements;  // by month, then in list order
};

// A payment's rent part is montant × loyer / (loyer + charges) of its tenant,
// to the cent (a half away from zero), the whole payment when the tenant is
// unknown or has no rent and charges; its charges part is the rest. Annual
// charges have no year: each counts in every year.
BilanAnnee bilan_annee(const AppState& state, std::int32_t annee);

// UTF-8 with a byte order mark, ";" between fields, decimal comma, CRLF; a
// field with ";", a quote or a line break is quoted, and a text that a
// spreadsheet would take for a formula (= + - @ first) starts with "'".
std::string biens_csv(const BilanAnnee& bilan);
std::string paiements_csv(const BilanAnnee& bilan);

// The table the window shows, in euros:
// {"annee", "biens": [{"nom", "loyers", ...}], "total": {...}}.
nlohmann::json bilan_json(const BilanAnnee& bilan);

// Writes exports/annee-AAAA-biens.csv and exports/annee-AAAA-paiements.csv;
// answers the folder's path.
Result<std::string> export_annee(std::int32_t annee, Context& ctx);

// Answers bilan_json of the year; writes nothing.
CommandResult bilan_annee(std::int32_t annee, Context& ctx);

}  // namespace verandel
