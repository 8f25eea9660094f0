#pragma once
// The workspace: site-link settings, the five record lists and the
// landlord, as kept in memory and in state.json.
#include <cstdint>
#include <string>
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
  bool operator==(const Bien&) const = default;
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
  bool operator==(const Paiement&) const = default;
};

struct Charge {
  std::string id{};
  std::string bien_id{};
  std::string categorie{};
  std::string libelle{};
  double montant = 0.0;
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

struct AppState {
  SyncState sync{};
  std::vector<Bien> biens{};
  std::vector<Locataire> locataires{};
  std::vector<Paiement> paiements{};
  std::vector<Charge> charges{};
  std::vector<ChatTurn> chat{};
  Bailleur bailleur{};
  bool operator==(const AppState&) const = default;
};

}  // namespace verandel
