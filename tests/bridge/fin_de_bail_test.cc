// The end of a lease through the dispatcher: the exit inventory on
// end_locataire, the deposit's deadline and penalty in the view, its return
// (restituer_depot), and the yearly charges statement
// (regularisation_charges), at chosen days.
#include <gtest/gtest.h>

#include <string>

#include "bridge/dispatcher.h"
#include "support/json_value.h"
#include "support/workspace_fixture.h"

namespace verandel {
namespace {

using nlohmann::json;
using testing::value_of;

// A lease of 2024 whose rent was revised in 2026: the month of `fin`
// (June 2026) is at 800 excluding charges, so the penalty is 80,00 € a
// month begun.
AppState lease() {
  AppState s;
  s.biens = {{.id = "b", .nom = "T2 Gare"}, {.id = "autre", .nom = "Studio"}};
  s.locataires = {{.id = "l", .bien_id = "b", .nom = "Julien Morel", .loyer = 800, .charges = 50,
                   .actif = true, .debut = "2024-01-01", .depot = 1600,
                   .loyers_anterieurs = {{.jusqu_a = "2026-03", .loyer = 760, .charges = 40}}},
                  {.id = "active", .bien_id = "autre", .nom = "Encore là", .loyer = 500,
                   .actif = true, .debut = "2025-01-01", .depot = 500}};
  return s;
}

class FinDeBailTest : public testing::WorkspaceTest {
 protected:
  FinDeBailTest() { ctx_.clock = &clock_; }
  void today(CalendarDate day) { clock_ = FixedClock(day); }
  CommandResult run(std::string_view name, const json& args) { return dispatch(name, args, ctx_); }
  json tenant_in_view(const std::string& id) {
    CommandResult view = run("load_workspace", json::object());
    EXPECT_TRUE(view) << view.error();
    const json whole = value_of(*view);
    for (const json& t : whole["locataires"])
      if (t["id"] == id) return t;
    ADD_FAILURE() << "no tenant " << id;
    return json();
  }
  std::string state_text() { return testing::read_file(state_file()); }
  FixedClock clock_{CalendarDate{2026, 7, 1}};
};

TEST_F(FinDeBailTest, TheExitInventorySetsTheDeadlineAndIsWrittenOnlyWhenItDiffered) {
  seed(lease());
  ASSERT_TRUE(run("end_locataire", {{"id", "l"}, {"fin", "2026-06-30"}}));
  EXPECT_TRUE(memory().locataires[0].edl_conforme);
  EXPECT_EQ(state_text().find("edl_conforme"), std::string::npos);
  EXPECT_EQ(tenant_in_view("l")["depot_echeance"], "2026-07-30");

  ASSERT_TRUE(run("end_locataire",
                  {{"id", "l"}, {"fin", "2026-06-30"}, {"etat_des_lieux_conforme", false}}));
  EXPECT_FALSE(saved().locataires[0].edl_conforme);
  EXPECT_NE(state_text().find("\"edl_conforme\": false"), std::string::npos) << state_text();
  EXPECT_EQ(tenant_in_view("l")["depot_echeance"], "2026-08-30");

  // Without the argument the stored answer stays; with true it goes back.
  ASSERT_TRUE(run("end_locataire", {{"id", "l"}, {"fin", "2026-06-30"}}));
  EXPECT_FALSE(saved().locataires[0].edl_conforme);
  ASSERT_TRUE(run("end_locataire",
                  {{"id", "l"}, {"fin", "2026-06-30"}, {"etat_des_lieux_conforme", true}}));
  EXPECT_EQ(state_text().find("edl_conforme"), std::string::npos);

  const CommandResult bad =
      run("end_locataire", {{"id", "l"}, {"fin", "2026-06-30"}, {"etat_des_lieux_conforme", "non"}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().rfind("Commande end_locataire : argument `etat_des_lieux_conforme` invalide", 0), 0u)
      << bad.error();
}

// The view's deadline and penalty for a deposit not returned, day by day:
// 10 % of June's rent (800) per month of delay begun.
TEST_F(FinDeBailTest, TheViewCountsEachMonthOfDelayBegun) {
  const struct {
    CalendarDate today;
    bool conforme;
    const char* echeance;
    double penalite;
  } cases[] = {
      {{2026, 7, 15}, true, "2026-07-30", 0},
      {{2026, 7, 30}, true, "2026-07-30", 0},     // on the deadline
      {{2026, 7, 31}, true, "2026-07-30", 80},    // one day late: a month begun
      {{2026, 8, 30}, true, "2026-07-30", 80},    // one month late
      {{2026, 8, 31}, true, "2026-07-30", 160},
      {{2026, 9, 30}, true, "2026-07-30", 160},   // two months late
      {{2026, 10, 1}, true, "2026-07-30", 240},   // two months and one day
      {{2026, 8, 30}, false, "2026-08-30", 0},
      {{2026, 8, 31}, false, "2026-08-30", 80},
  };
  for (const auto& c : cases) {
    AppState s = lease();
    s.locataires[0].actif = false;
    s.locataires[0].fin = "2026-06-30";
    s.locataires[0].edl_conforme = c.conforme;
    seed(s);
    today(c.today);
    const json t = tenant_in_view("l");
    EXPECT_EQ(t["depot_echeance"], c.echeance) << iso_date(c.today);
    EXPECT_DOUBLE_EQ(t["depot_penalite"].get<double>(), c.penalite) << iso_date(c.today);
    const json active = tenant_in_view("active");
    EXPECT_EQ(active["depot_echeance"], "");
    EXPECT_EQ(active["depot_penalite"], 0);
  }
}

TEST_F(FinDeBailTest, ReturningTheDepositRecordsItAndSettlesTheView) {
  AppState s = lease();
  s.locataires[0].actif = false;
  s.locataires[0].fin = "2026-06-30";
  seed(s);
  today({2026, 9, 1});
  const json retenues = json::array({{{"libelle", "Loyer de juin impayé"}, {"montant", 300}},
                                     {{"libelle", "Nettoyage"}, {"montant", 1300}}});
  CommandResult answer =
      run("restituer_depot", {{"id", "l"}, {"date", "2026-08-31"}, {"retenues", retenues}});
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_TRUE(answer->is_view());
  const DepotRestitution stored = saved().locataires[0].depot_restitution;
  EXPECT_EQ(stored.date, "2026-08-31");
  ASSERT_EQ(stored.retenues.size(), 2u);
  EXPECT_EQ(stored.retenues[1].libelle, "Nettoyage");
  EXPECT_EQ(stored.retenues[1].montant, 1300);
  const json t = value_of(*answer)["locataires"][0];
  EXPECT_EQ(t["depot_echeance"], "");
  EXPECT_EQ(t["depot_penalite"], 0);

  // No deduction at all: the argument may be left out.
  ASSERT_TRUE(run("restituer_depot", {{"id", "l"}, {"date", "2026-07-10"}}));
  EXPECT_TRUE(saved().locataires[0].depot_restitution.retenues.empty());
}

TEST_F(FinDeBailTest, RestituerDepotRefusesAndChangesNothing) {
  AppState s = lease();
  s.locataires[0].actif = false;
  s.locataires[0].fin = "2026-06-30";
  seed(s);
  const auto retenue = [](json libelle, json montant) {
    return json::array({{{"libelle", libelle}, {"montant", montant}}});
  };
  const struct {
    json args;
    std::string error;
  } cases[] = {
      {{{"id", "absent"}, {"date", "2026-07-10"}}, "Locataire introuvable"},
      {{{"id", ""}, {"date", "2026-07-10"}}, "Locataire introuvable"},
      {{{"id", "active"}, {"date", "2026-07-10"}}, "Bail non terminé"},
      {{{"id", "l"}, {"date", "2026-02-30"}}, "Date de restitution invalide : attendu AAAA-MM-JJ"},
      {{{"id", "l"}, {"date", "10/07/2026"}}, "Date de restitution invalide : attendu AAAA-MM-JJ"},
      {{{"id", "l"}, {"date", "2026-07-10"}, {"retenues", retenue("Travaux", 1600.01)}},
       "Retenues supérieures au dépôt"},
      {{{"id", "l"}, {"date", "2026-07-10"},
        {"retenues", json::array({{{"libelle", "a"}, {"montant", 1000}},
                                  {{"libelle", "b"}, {"montant", 600.01}}})}},
       "Retenues supérieures au dépôt"},
      {{{"id", "l"}, {"date", "2026-07-10"}, {"retenues", retenue("Travaux", -5)}},
       "Retenue invalide : un libellé et un montant positif sont attendus"},
      {{{"id", "l"}, {"date", "2026-07-10"}, {"retenues", retenue(" ", 5)}},
       "Retenue invalide : un libellé et un montant positif sont attendus"},
      {{{"id", "l"}}, "Commande restituer_depot : argument `date` manquant"},
  };
  for (const auto& c : cases) {
    const CommandResult r = run("restituer_depot", c.args);
    ASSERT_FALSE(r) << c.args.dump();
    EXPECT_EQ(r.error(), c.error) << c.args.dump();
  }
  EXPECT_FALSE(std::filesystem::exists(state_file()));
  EXPECT_EQ(memory(), s);
  // The whole deposit kept is allowed.
  EXPECT_TRUE(run("restituer_depot",
                  {{"id", "l"}, {"date", "2026-07-10"}, {"retenues", retenue("Travaux", 1600)}}));
}

// A tenant who arrived on 1 April 2026 (275 days of 365): the recoverable
// parts of the year's charges in proportion, a one-off charge of 2025 and
// another property's charge left out; the provisions are the charges part of
// what was received for each month of 2026, never beyond what was due.
AppState statement() {
  AppState s;
  s.biens = {{.id = "b", .nom = "T2 Gare"}, {.id = "autre", .nom = "Studio"}};
  s.locataires = {{.id = "r", .bien_id = "b", .nom = "Arrivée en avril", .loyer = 700,
                   .charges = 100, .actif = true, .debut = "2026-04-01"}};
  for (std::uint32_t mois = 4; mois <= 12; ++mois) {
    const double montant = mois == 6 ? 400 : mois == 7 ? 900 : 800;  // June half, July more
    s.paiements.push_back({.id = "p" + std::to_string(mois), .bien_id = "b", .locataire_id = "r",
                           .mois = mois, .annee = 2026, .montant = montant});
  }
  s.paiements.push_back({.id = "old", .bien_id = "b", .locataire_id = "r", .mois = 12,
                         .annee = 2025, .montant = 800});
  s.charges = {
      {.id = "teom", .bien_id = "b", .categorie = "taxe_fonciere",
       .libelle = "Taxe d'enlèvement des ordures ménagères", .montant = 1200, .recuperable = 365},
      {.id = "copro", .bien_id = "b", .categorie = "copropriete", .libelle = "Charges 2026",
       .montant = 2000, .annee = 2026, .recuperable = 1460},
      {.id = "ravalement", .bien_id = "b", .categorie = "copropriete", .libelle = "Ravalement",
       .montant = 5000, .annee = 2025, .recuperable = 500},
      {.id = "assurance", .bien_id = "b", .categorie = "assurance", .libelle = "PNO",
       .montant = 200},
      {.id = "ailleurs", .bien_id = "autre", .categorie = "copropriete", .montant = 900,
       .recuperable = 900}};
  return s;
}

TEST_F(FinDeBailTest, TheStatementSharesTheYearsChargesByTheDaysOccupied) {
  seed(statement());
  CommandResult r = run("regularisation_charges", {{"id", "r"}, {"annee", 2026}});
  ASSERT_TRUE(r) << r.error();
  const json expected = {
      // 8 months × 100 + June: 400 × 100 / 800; July's extra 100 is not a provision.
      {"provisions", 850.0},
      {"recuperables",
       json::array({{{"categorie", "taxe_fonciere"},
                     {"libelle", "Taxe d'enlèvement des ordures ménagères"},
                     {"montant", 275.0}},
                    {{"categorie", "copropriete"}, {"libelle", "Charges 2026"}, {"montant", 1100.0}}})},
      {"total_recuperable", 1375.0},
      {"solde", 525.0}};
  EXPECT_EQ(value_of(*r), expected);

  // 2025: no day occupied, one payment of December 2025 (charges 100).
  r = run("regularisation_charges", {{"id", "r"}, {"annee", 2025}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(value_of(*r)["provisions"], 100.0);
  EXPECT_EQ(value_of(*r)["total_recuperable"], 0.0);
  EXPECT_EQ(value_of(*r)["solde"], -100.0);
  EXPECT_EQ(value_of(*r)["recuperables"].size(), 2u);  // the teom and the ravalement, at 0

  for (const auto& [args, error] : std::vector<std::pair<json, std::string>>{
           {{{"id", "absent"}, {"annee", 2026}}, "Locataire introuvable"},
           {{{"id", "r"}, {"annee", 0}}, "Année invalide"},
           {{{"id", "r"}}, "Commande regularisation_charges : argument `annee` manquant"}}) {
    const CommandResult bad = run("regularisation_charges", args);
    ASSERT_FALSE(bad) << args.dump();
    EXPECT_EQ(bad.error(), error);
  }
}

}  // namespace
}  // namespace verandel
