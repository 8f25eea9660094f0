/*
 * Builds the benchmark workspace by index arithmetic, with no random source: names, amounts and
 * links come from loop counters taken modulo small numbers. Tenants are made before payments,
 * because payments copy ids and rents from the finished tenant list. Links between lists hold
 * because uuid returns the same id for the same kind and index wherever it is called. The payment
 * months alone follow the clock, so runs in different UTC months give different payments.
 */
#include "fixture.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace verandel::bench {
namespace {

// Counts at scale 1. kActifs must not fall below the payments per month (50 here), or a tenant
// would be paid twice in one month.
constexpr int kBiens = 50, kLocataires = 60, kActifs = 55, kPaiements = 6000, kCharges = 500,
              kChat = 200;

// Deterministic ids in the canonical UUID form the commands produce.
std::string uuid(unsigned kind, unsigned n) {
  // Room for 36 characters and the null. The kind keeps the lists' ids apart: uuid(2, 10) is
  // 00000002-0000-4000-8000-00000000000a.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%08x-0000-4000-8000-%012x", kind, n);
  return buffer;
}

const char* const kVilles[] = {"Lyon", "Villeurbanne", "Saint-Étienne", "Grenoble", "Annecy"};
const char* const kTypes[] = {"appartement", "maison", "studio", "local commercial", "parking"};
const char* const kPrenoms[] = {"Éloïse", "Mathéo", "Chloé", "Noé", "Léna", "Gaël", "Inès", "Timothée"};
const char* const kCategories[] = {"taxe foncière", "assurance PNO", "copropriété", "entretien",
                                   "comptable"};

Bien make_bien(int i) {
  const std::string n = std::to_string(i + 1);
  return Bien{.id = uuid(1, i),
              .nom = std::string(kTypes[i % 5]) + " " + n + " — " + kVilles[i % 5],
              .type_bien = kTypes[i % 5],
              .adresse = n + " rue de la République",
              .ville = kVilles[i % 5],
              .code_postal = std::to_string(69001 + i % 9),
              .surface = 18.5 + (i * 7) % 90,
              .prix_achat = 95000.0 + 2500.0 * (i % 60),
              .credit_mensualite = (i % 4 == 0) ? 0.0 : 310.0 + 12.5 * (i % 30),
              .notes = i % 3 == 0 ? "Chaudière révisée en 2024 · DPE C" : ""};
}

// Every tenant carries two earlier rent terms, as after two revisions.
Locataire make_locataire(int i, int biens, int actifs) {
  // Tenants beyond the number of properties wrap round: at scale 1, tenants 50 to 59 share
  // properties 0 to 9. The active ones come first, which make_paiements relies on.
  Locataire l{.id = uuid(2, i),
                   .bien_id = uuid(1, i % biens),
                   .nom = std::string(kPrenoms[i % 8]) + " Martin-" + std::to_string(i + 1),
                   .email = "locataire" + std::to_string(i + 1) + "@exemple.fr",
                   .loyer = 480.0 + 15.0 * (i % 40),
                   .charges = 35.0 + 5.0 * (i % 6),
                   .actif = i < actifs};
  l.loyers_anterieurs = {{"2019-12", l.loyer - 30, l.charges}, {"2022-12", l.loyer - 15, l.charges}};
  return l;
}

// The payments of the ten years before the current UTC month, spread over
// the active tenants; the current month is left unpaid.
std::vector<Paiement> make_paiements(const std::vector<Locataire>& locataires, int count,
                                     int actifs) {
  const std::time_t t = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&t, &utc);
  const int current = (utc.tm_year + 1900) * 12 + utc.tm_mon;
  const int months = 120;
  // Rounded up, so the payments never run past the 120 months: 6000 gives 50 a month.
  const int per_month = (count + months - 1) / months;
  std::vector<Paiement> paiements;
  paiements.reserve(count);
  for (int i = 0; i < count; ++i) {
    // Months are counted from year 0 with January as 0, so crossing a year needs no special case.
    // In March 2026 current is 24314; the last payment has 24313, which gives month 2 of 2026.
    const int month_index = current - months + i / per_month;
    // The first tenant paid moves on by one each month, so the five active tenants left unpaid at
    // scale 1 change monthly. In the last month (119) payment starts at tenant 9 and skips 4 to 8.
    const Locataire& l = locataires[(i % per_month + i / per_month) % actifs];
    paiements.push_back(Paiement{.id = uuid(3, i),
                                 .bien_id = l.bien_id,
                                 .locataire_id = l.id,
                                 .mois = static_cast<std::uint32_t>(month_index % 12 + 1),
                                 .annee = month_index / 12,
                                 .montant = l.loyer + l.charges,
                                 .statut = "paye"});
  }
  return paiements;
}

ChatTurn make_turn(int i) {
  if (i % 2 == 0)
    return ChatTurn{.role = "user", .text = "Quels loyers restent impayés ce mois-ci ?"};
  return ChatTurn{.role = "velisse",
                  .text = "Trois locataires n'ont pas encore réglé leur loyer : pensez à une "
                          "relance courtoise. Le cash-flow du portefeuille reste positif, "
                          "à 2 140 € par mois.\nBien vacant : studio 12 — Annecy."};
}

}  // namespace

// Scale 0 gives empty lists; a negative one makes reserve throw, as the count turns into a huge
// unsigned size.
AppState make_fixture(int scale) {
  AppState state;
  state.sync.token = "jeton-de-bureau-0123456789abcdef";
  state.sync.last_ping = "2026-03-01 08:00 UTC";
  const int biens = kBiens * scale, locataires = kLocataires * scale, actifs = kActifs * scale;
  for (int i = 0; i < biens; ++i) state.biens.push_back(make_bien(i));
  for (int i = 0; i < locataires; ++i) state.locataires.push_back(make_locataire(i, biens, actifs));
  state.paiements = make_paiements(state.locataires, kPaiements * scale, actifs);
  for (int i = 0; i < kCharges * scale; ++i)
    state.charges.push_back(Charge{.id = uuid(4, i),
                                   .bien_id = uuid(1, i % biens),
                                   .categorie = kCategories[i % 5],
                                   .libelle = "Échéance " + std::to_string(2016 + i % 10),
                                   .montant = 120.0 + 37.25 * (i % 40)});
  for (int i = 0; i < kChat * scale; ++i) state.chat.push_back(make_turn(i));
  return state;
}

std::size_t record_count(const AppState& s) {
  // Earlier rent terms are not counted. Scale 1 gives 6,810.
  return s.biens.size() + s.locataires.size() + s.paiements.size() + s.charges.size() +
         s.chat.size();
}

}  // namespace verandel::bench
