#pragma once
// The workspace: site-link settings, the five record lists and the
// landlord, as kept in memory and in state.json.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#ifndef VERANDEL_DEFAULT_SITE_URL
#define VERANDEL_DEFAULT_SITE_URL "https://verandel.example"
#endif

namespace verandel {

// The publisher's site, fixed at build time (VERANDEL_SITE_URL in CMake).
inline constexpr const char* kDefaultSiteUrl = VERANDEL_DEFAULT_SITE_URL;

struct SyncState {
  std::string base_url = kDefaultSiteUrl;
  std::string token{};
  std::string last_ping{};
  std::string last_error{};
  std::string last_sync{};
  bool operator==(const SyncState&) const = default;
};

struct Bien {
  std::string id{};
  std::string nom{};
  std::string type_bien{};
  std::string adresse{};
  std::string ville{};
  std::string code_postal{};
  double surface = 0.0;
  double prix_achat = 0.0;
  double credit_mensualite = 0.0;
  std::string notes{};
  // The loan, described for its schedule: capital, annual rate in percent,
  // duration in months, first instalment's month (AAAA-MM).
  double credit_capital = 0.0;
  double credit_taux = 0.0;
  std::uint32_t credit_duree = 0;
  std::string credit_debut{};
  bool meuble = false;        // furnished letting (BIC income, leases renewed yearly)
  std::string dpe_classe{};   // energy rating "A".."G"; "": unknown
  std::string dpe_date{};     // date of the rating, AAAA-MM-JJ
  bool operator==(const Bien&) const = default;
};

// A rent term that no longer applies: the rent and charges due up to and
// including the month `jusqu_a` (AAAA-MM).
struct LoyerAnterieur {
  std::string jusqu_a{};
  double loyer = 0.0;
  double charges = 0.0;
  bool operator==(const LoyerAnterieur&) const = default;
};

// What the landlord kept from the deposit, and why.
struct Retenue {
  std::string libelle{};
  double montant = 0.0;
  bool operator==(const Retenue&) const = default;
};

// The deposit's return: its date and the deductions; no date, not returned.
struct DepotRestitution {
  std::string date{};
  std::vector<Retenue> retenues{};
  bool operator==(const DepotRestitution&) const = default;
};

struct Locataire {
  std::string id{};
  std::string bien_id{};
  std::string nom{};
  std::string email{};
  double loyer = 0.0;
  double charges = 0.0;
  bool actif = false;
  std::string debut{};       // lease start, AAAA-MM-JJ
  std::string fin{};         // lease end, AAAA-MM-JJ
  double depot = 0.0;        // security deposit
  double irl_reference = 0;  // the lease's rent index; 0: no revision clause
  std::string revise_le{};   // date of the last revision, AAAA-MM-JJ
  // The earlier rent terms, oldest first; `loyer` and `charges` are the term
  // in force after the last of them.
  std::vector<LoyerAnterieur> loyers_anterieurs{};
  std::string suivi_depuis{};       // AAAA-MM: no month before it is owed
  std::uint32_t jour_echeance = 1;  // the rent's due day in the month
  std::string ref_virement{};       // the reference the tenant's transfers carry
  bool edl_conforme = true;         // the exit inventory matched the entry one
  DepotRestitution depot_restitution{};
  std::string irl_trimestre{};      // the quarter of irl_reference, "T2 2025"
  bool operator==(const Locataire&) const = default;
};

struct Paiement {
  std::string id{};
  std::string bien_id{};
  std::string locataire_id{};
  std::uint32_t mois = 0;
  std::int32_t annee = 0;
  double montant = 0.0;
  std::string statut{};
  std::string ref_banque{};  // the bank's id of the statement line it came from
  std::string date{};        // the day it was received, AAAA-MM-JJ
  bool operator==(const Paiement&) const = default;
};

struct Charge {
  std::string id{};
  std::string bien_id{};
  std::string categorie{};
  std::string libelle{};
  double montant = 0.0;
  std::int32_t annee = 0;    // the one year it counts in; 0: every year
  double recuperable = 0.0;  // the part the tenants refund
  bool operator==(const Charge&) const = default;
};

struct ChatTurn {
  std::string role{};
  std::string text{};
  bool operator==(const ChatTurn&) const = default;
};

// The landlord, as rent receipts name them.
struct Bailleur {
  std::string nom{};
  std::string adresse{};
  std::string ville{};
  bool operator==(const Bailleur&) const = default;
};

// The IRL indices the landlord typed, by quarter ("T2 2025"), in the order
// they were typed.
struct IrlIndice {
  std::string trimestre{};
  double valeur = 0.0;
  bool operator==(const IrlIndice&) const = default;
};
struct IrlIndices {
  std::vector<IrlIndice> list{};
  // The index typed for that quarter, or null.
  const double* find(std::string_view trimestre) const {
    for (const IrlIndice& i : list)
      if (i.trimestre == trimestre) return &i.valeur;
    return nullptr;
  }
  bool empty() const { return list.empty(); }
  bool operator==(const IrlIndices&) const = default;
};

struct AppState {
  SyncState sync{};
  std::vector<Bien> biens{};
  std::vector<Locataire> locataires{};
  std::vector<Paiement> paiements{};
  std::vector<Charge> charges{};
  std::vector<ChatTurn> chat{};
  Bailleur bailleur{};
  IrlIndices irl_indices{};
  bool operator==(const AppState&) const = default;
};

}  // namespace verandel
