/*
 * Runs the commands that save, delete and revise a landlord's records, then checks the state in
 * memory, the state read back from the file and the view the command returns. seed() puts a state
 * in memory without writing it, so a missing file shows that a command saved nothing. Refusals are
 * compared word for word. The last tests cover what the commands share: a save step that can fail,
 * and a lock that stops answering once a task has thrown inside it.
 */
#include "commands/record_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

#include "analytics/figures.h"
#include "support/workspace_fixture.h"
#include "support/json_value.h"

namespace verandel {
namespace {

using testing::value_of;

using testing::FaultyFileSystem;

// The third group must start with 4 and the fourth with 8, 9, a or b, the version and variant
// marks of a random UUID. Only lowercase passes, and regex_match() needs the whole string to fit.
const std::regex kUuidV4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

class RecordCommandsTest : public testing::WorkspaceTest {};

TEST_F(RecordCommandsTest, SaveBienGivesBlankIdsAUuidAndReplacesInPlace) {
  // Blank goes beyond ASCII white space: the last id is a no-break space and a tab, and must be
  // replaced like an empty one.
  for (const char* blank : {"", "  ", "\u00a0\t"}) {
    ASSERT_TRUE(save_bien(Bien{.id = blank, .nom = "T2"}, ctx_));
  }
  ASSERT_TRUE(save_bien(Bien{.id = "mine", .nom = "Studio"}, ctx_));
  AppState s = memory();
  ASSERT_EQ(s.biens.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::regex_match(s.biens[i].id, kUuidV4)) << s.biens[i].id;
  EXPECT_NE(s.biens[0].id, s.biens[1].id);
  EXPECT_EQ(s.biens[3].id, "mine");

  // The id of the second record is reused, so the save must overwrite position 1 and leave the
  // count at four. The whole record is replaced, not merged field by field.
  Bien changed{.id = s.biens[1].id, .nom = " Maison ", .notes = "refaite"};
  CommandResult view = save_bien(changed, ctx_);
  ASSERT_TRUE(view);
  s = memory();
  ASSERT_EQ(s.biens.size(), 4u);
  EXPECT_EQ(s.biens[1], changed);  // same place, stored as sent, spaces kept
  EXPECT_EQ(value_of(*view)["biens"][1]["nom"], " Maison ");
  EXPECT_EQ(saved(), s);
}

TEST_F(RecordCommandsTest, SaveBienRefusesABlankNameAndWritesNothing) {
  for (const char* nom : {"", "   ", "\u3000"}) {
    CommandResult r = save_bien(Bien{.id = "", .nom = nom}, ctx_);
    EXPECT_EQ(r.error(), "Nom du bien requis");
  }
  EXPECT_TRUE(memory().biens.empty());
  EXPECT_FALSE(std::filesystem::exists(state_file()));
}

TEST_F(RecordCommandsTest, SaveLocataireForcesActiveAndNeedsNameAndProperty) {
  EXPECT_EQ(save_locataire(Locataire{.bien_id = "", .nom = "Zoé"}, ctx_).error(),
            "Bien et nom locataire requis");
  EXPECT_EQ(save_locataire(Locataire{.bien_id = "b", .nom = " "}, ctx_).error(),
            "Bien et nom locataire requis");
  // Property "nowhere" does not exist and the save still succeeds: only a blank bien_id is
  // refused. The false given for actif is overwritten.
  ASSERT_TRUE(save_locataire(Locataire{.bien_id = "nowhere", .nom = "Zoé", .actif = false}, ctx_));
  AppState s = memory();
  ASSERT_EQ(s.locataires.size(), 1u);
  EXPECT_TRUE(s.locataires[0].actif);
  EXPECT_TRUE(std::regex_match(s.locataires[0].id, kUuidV4));

  Locataire again = s.locataires[0];
  again.loyer = 700;
  ASSERT_TRUE(save_locataire(again, ctx_));
  EXPECT_EQ(memory().locataires.size(), 1u);
  ASSERT_TRUE(save_locataire(Locataire{.bien_id = "nowhere", .nom = "Second"}, ctx_));
  EXPECT_EQ(memory().locataires.size(), 2u);
}

TEST_F(RecordCommandsTest, DeleteBienRemovesWhatHangsOffItAndKeepsTheRestInOrder) {
  AppState s;
  s.biens = {{.id = "a", .nom = "A"}, {.id = "b", .nom = "B"}, {.id = "a ", .nom = "A espace"}};
  s.locataires = {{.id = "l1", .bien_id = "b", .nom = "L1"},
                  {.id = "l2", .bien_id = "a", .nom = "L2"},
                  {.id = "l3", .bien_id = "b", .nom = "L3"}};
  // Payments go by their own bien_id, not by their tenant's. p5 is on a, so it outlives its tenant
  // l1, who goes with b; code that reads payments must expect a locataire_id that matches nobody.
  s.paiements = {{.id = "p1", .bien_id = "b", .locataire_id = "l1"},
                 {.id = "p2", .bien_id = "a", .locataire_id = "l2"},
                 {.id = "p3", .bien_id = "b", .locataire_id = "l3"},
                 {.id = "p4", .bien_id = "b", .locataire_id = "l1"},
                 {.id = "p5", .bien_id = "a", .locataire_id = "l1"}};  // tenant of b, paid on a
  s.charges = {{.id = "c1", .bien_id = "b"}, {.id = "c2", .bien_id = "a"}};
  s.chat = {{.role = "user", .text = "b"}};
  seed(s);

  ASSERT_TRUE(delete_bien("b", ctx_));
  AppState after = memory();
  EXPECT_EQ(after.biens, (std::vector<Bien>{s.biens[0], s.biens[2]}));
  EXPECT_EQ(after.locataires, (std::vector<Locataire>{s.locataires[1]}));
  EXPECT_EQ(after.paiements, (std::vector<Paiement>{s.paiements[1], s.paiements[4]}));
  EXPECT_EQ(after.charges, (std::vector<Charge>{s.charges[1]}));
  EXPECT_EQ(after.chat, s.chat);
  EXPECT_EQ(saved(), after);

  // An unknown id is a success that changes nothing, not an error.
  ASSERT_TRUE(delete_bien("nothing", ctx_));
  EXPECT_EQ(memory(), after);
}

TEST_F(RecordCommandsTest, SavePaiementAppendsWithDefaultStatus) {
  struct Case {
    std::string id, statut, expected_statut;
  };
  // A blank status becomes "paye"; another is kept as sent, with its spaces. The last two cases
  // share an id: payments are appended, where save_bien() would replace the record.
  const Case cases[] = {{"", "", "paye"}, {"fixed", "   ", "paye"}, {"fixed", " retard ", " retard "}};
  for (const Case& c : cases) {
    ASSERT_TRUE(save_paiement(Paiement{.id = c.id, .mois = 3, .annee = 2026, .statut = c.statut}, ctx_));
  }
  AppState s = memory();
  ASSERT_EQ(s.paiements.size(), 3u);
  EXPECT_TRUE(std::regex_match(s.paiements[0].id, kUuidV4));
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(s.paiements[i].statut, cases[i].expected_statut);
  EXPECT_EQ(s.paiements[1].id, s.paiements[2].id);  // the same id twice is simply two records
}

TEST_F(RecordCommandsTest, PaymentOfTheCurrentMonthClearsTheUnpaidAlert) {
  // The unpaid list is about the current UTC month, so the payment takes its month and year from
  // current_utc_month(); fixed numbers would match in one month only.
  const YearMonth now = current_utc_month();
  seed(AppState{.biens = {{.id = "b", .nom = "T2"}},
                .locataires = {{.id = "l", .bien_id = "b", .nom = "Zoé", .actif = true}}});
  CommandResult before = load_workspace(ctx_);
  ASSERT_TRUE(before);
  EXPECT_EQ(value_of(*before)["portfolio"]["unpaid_names"], nlohmann::json({"Zoé"}));
  EXPECT_EQ(value_of(*before)["next_action"], "encaisser_loyers_du_mois");

  CommandResult after = save_paiement(
      Paiement{.bien_id = "b", .locataire_id = "l", .mois = now.mois, .annee = now.annee}, ctx_);
  ASSERT_TRUE(after);
  EXPECT_EQ(value_of(*after)["portfolio"]["unpaid_names"], nlohmann::json::array());
  EXPECT_EQ(value_of(*after)["next_action"], "rien_de_bloquant");
}

TEST_F(RecordCommandsTest, SaveChargeLowersTheCashflowByAMonthlyShare) {
  seed(AppState{.biens = {{.id = "b", .nom = "T2"}}});
  // 1200 a year is 100 a month, and the property has no rent here, hence -100. The 999 on "ghost"
  // is stored as a second charge but enters neither the property's figure nor the portfolio's.
  ASSERT_TRUE(save_charge(Charge{.bien_id = "b", .montant = 1200}, ctx_));
  CommandResult view = save_charge(Charge{.bien_id = "ghost", .montant = 999}, ctx_);
  ASSERT_TRUE(view);
  EXPECT_EQ(value_of(*view)["biens"][0]["cashflow"], -100.0);
  EXPECT_EQ(value_of(*view)["portfolio"]["cashflow_mensuel"], -100.0);
  EXPECT_EQ(memory().charges.size(), 2u);
  EXPECT_TRUE(std::regex_match(memory().charges[0].id, kUuidV4));
}

// The landlord is kept as typed, written last in the file, and leaves the
// file as it was before once it is all empty again.
TEST_F(RecordCommandsTest, SaveBailleurStoresItAsSentAndLeavesTheFileWhenEmpty) {
  ASSERT_TRUE(save_bien(Bien{.id = "a", .nom = "A"}, ctx_));
  // The reference for the last check: an all-empty landlord must remove its key altogether, since
  // an empty object left behind would make the bytes differ.
  const std::string without = testing::read_file(state_file());

  const Bailleur landlord{.nom = " Jeanne Dupont ", .adresse = "3 rue des Lilas\n69003 Lyon",
                          .ville = "Lyon"};
  CommandResult view = save_bailleur(landlord, ctx_);
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(memory().bailleur, landlord);
  EXPECT_EQ(saved().bailleur, landlord);
  EXPECT_EQ(value_of(*view)["bailleur"],
            nlohmann::json({{"adresse", landlord.adresse}, {"nom", landlord.nom}, {"ville", "Lyon"}}));
  const std::string with = testing::read_file(state_file());
  EXPECT_LT(with.find("\"chat\""), with.find("\"bailleur\""));

  ASSERT_TRUE(save_bailleur(Bailleur{}, ctx_));
  EXPECT_EQ(testing::read_file(state_file()), without);
}

TEST_F(RecordCommandsTest, ReviserLoyerAppliesTheIndexToTheCentAndDatesIt) {
  const CivilDate today = current_utc_date();
  Locataire lease{.id = "l", .bien_id = "b", .nom = "Zoé", .loyer = 780, .charges = 50,
                  .actif = true};
  // January 1st of last year is at least twelve months back on whatever day the test runs, so a
  // revision is due: on 1 January 2026 the lease dates from 1 January 2025, exactly one year.
  lease.debut = iso_date({today.annee - 1, 1, 1});
  lease.irl_reference = 142.06;
  seed(AppState{.biens = {{.id = "b", .nom = "T2"}}, .locataires = {lease}});
  CommandResult before = load_workspace(ctx_);
  ASSERT_TRUE(before);
  EXPECT_EQ(value_of(*before)["revisions_irl"], nlohmann::json({"l"}));

  // A revision moves the rent, the reference index and the revision date together. The new index
  // becomes the base of the next revision, the tenant leaves revisions_irl, and the charges stay
  // at 50.
  CommandResult view = reviser_loyer("l", 145.47, ctx_);
  ASSERT_TRUE(view) << view.error();
  const Locataire revised = memory().locataires[0];
  EXPECT_EQ(revised.loyer, 798.72);  // 780 × 145,47 / 142,06 = 798,716…
  EXPECT_EQ(revised.charges, 50);
  EXPECT_EQ(revised.irl_reference, 145.47);
  EXPECT_EQ(revised.revise_le, iso_date(today));
  EXPECT_EQ(saved().locataires[0], revised);
  EXPECT_EQ(value_of(*view)["revisions_irl"], nlohmann::json::array());
  EXPECT_EQ(value_of(*view)["next_action"], value_of(*before)["next_action"]);

  // A half cent as the amounts read (1,005) goes up, though its double lies just below.
  seed(AppState{.locataires = {{.id = "h", .loyer = 2.01, .irl_reference = 2}}});
  // Index 1 over reference 2 halves the rent: 2.01 / 2 = 1.005, stored as 1.01. An index below the
  // reference is accepted and lowers the rent.
  ASSERT_TRUE(reviser_loyer("h", 1, ctx_));
  EXPECT_EQ(memory().locataires[0].loyer, 1.01);
}

TEST_F(RecordCommandsTest, ReviserLoyerRefusalsChangeNothing) {
  const double inf = std::numeric_limits<double>::infinity();
  // The second tenant has no reference index. The third has a rent near the largest double: 1e308
  // × 10 / 1 overflows to infinity, so an index that is valid in itself is refused for its result.
  seed(AppState{.locataires = {{.id = "l", .loyer = 780, .irl_reference = 142.06},
                               {.id = "sans", .loyer = 780},
                               {.id = "huge", .loyer = 1e308, .irl_reference = 1}}});
  const AppState before = memory();
  const struct {
    const char* id;
    double index;
    const char* error;
  } cases[] = {
      {"x", 145.47, "Locataire introuvable"},
      {" l", 145.47, "Locataire introuvable"},
      {"sans", 145.47, "Indice de référence absent : renseignez l'IRL du bail"},
      {"l", 0, "Indice IRL invalide"},
      {"l", -145.47, "Indice IRL invalide"},
      {"l", std::nan(""), "Indice IRL invalide"},
      {"l", inf, "Indice IRL invalide"},
      {"huge", 10, "Indice IRL invalide"},
  };
  // Ids are matched exactly: " l" is not trimmed to "l". An index must be finite and above zero.
  for (const auto& c : cases) EXPECT_EQ(reviser_loyer(c.id, c.index, ctx_).error(), c.error) << c.id;
  EXPECT_EQ(memory(), before);
  EXPECT_FALSE(std::filesystem::exists(state_file()));
}

TEST_F(RecordCommandsTest, FailedSaveKeepsTheChangeInMemoryForTheNextSave) {
  ASSERT_TRUE(save_bien(Bien{.id = "a", .nom = "A"}, ctx_));
  const std::string before = testing::read_file(state_file());
  // Writes fail with ENOSPC until heal(). The file must keep its former bytes, while the payment
  // stays in memory: a caller must not take the error to mean that the record was dropped.
  fs_.fail(FaultyFileSystem::Step::kWrite, ENOSPC);
  EXPECT_EQ(save_paiement(Paiement{.id = "p"}, ctx_).error(),
            "Écriture: No space left on device (os error 28)");
  EXPECT_EQ(testing::read_file(state_file()), before);
  EXPECT_EQ(memory().paiements.size(), 1u);

  fs_.heal();
  // A save writes the whole state, not just the record it was given, so this charge takes the
  // payment of the failed save to disk with it.
  ASSERT_TRUE(save_charge(Charge{.id = "c"}, ctx_));
  EXPECT_EQ(saved().paiements.size(), 1u);
  EXPECT_EQ(saved().charges.size(), 1u);
}

TEST_F(RecordCommandsTest, LoadWorkspaceWritesNothing) {
  CommandResult a = load_workspace(ctx_);
  CommandResult b = load_workspace(ctx_);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->text(), b->text());
  EXPECT_FALSE(std::filesystem::exists(dir()));
}

TEST_F(RecordCommandsTest, ACommandThatFailsAbnormallyPoisonsTheLockForGood) {
  // with_lock() catches the exception and answers with a failed Result, but the lock stays
  // poisoned. The commands tried afterwards are refused with one same text, even load_workspace(),
  // which only reads. Payment "p" does not exist, yet its export answers with the lock's message.
  Result<int> crashed = held_.with_lock([](Workspace&) -> Result<int> {
    throw std::runtime_error("boom");
  });
  EXPECT_FALSE(crashed);
  EXPECT_TRUE(held_.poisoned());
  const std::string poisoned = "poisoned lock: another task failed inside";
  EXPECT_EQ(load_workspace(ctx_).error(), poisoned);
  EXPECT_EQ(save_bien(Bien{.id = "", .nom = "A"}, ctx_).error(), poisoned);
  EXPECT_EQ(delete_bien("a", ctx_).error(), poisoned);
  EXPECT_EQ(save_paiement(Paiement{}, ctx_).error(), poisoned);
  EXPECT_EQ(export_quittance("p", ctx_).error(), poisoned);
  EXPECT_FALSE(std::filesystem::exists(dir()));
}

// A task without a value is answered as a Status, with the same lock rules.
TEST_F(RecordCommandsTest, ATaskWithoutValueIsAnsweredAsAStatus) {
  int runs = 0;
  Status ran = held_.with_lock([&](Workspace&) { ++runs; });
  EXPECT_TRUE(ran.ok());
  Status thrown = held_.with_lock([&](Workspace&) { throw std::runtime_error("boom"); });
  EXPECT_EQ(thrown.error(), "Erreur interne : boom");
  // The refused task is not run at all: runs stays at 1, counted by the first one.
  Status refused = held_.with_lock([&](Workspace&) { ++runs; });
  EXPECT_EQ(refused.error(), "poisoned lock: another task failed inside");
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace verandel
