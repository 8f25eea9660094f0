// The dated ledger through the dispatcher, at chosen dates: rent changes and
// revisions from a month, receipts and arrears of the months before and
// after, the loan's schedule, and a state file without the ledger's members
// kept byte for byte.
#include <gtest/gtest.h>

#include "bridge/dispatcher.h"
#include "documents/quittance_pdf.h"
#include "store/json_reader.h"
#include "store/json_writer.h"
#include "support/json_value.h"
#include "support/workspace_fixture.h"

namespace verandel {
namespace {

using nlohmann::json;

// Fixes the day at 16 November 2026, after the October anniversary of the seeded lease, so that
// arrears and revision dates do not depend on the real date.
class LedgerCommandsTest : public testing::WorkspaceTest {
 protected:
  // The context keeps a pointer to the fixture's member, so the clock lives as long as the fixture
  // that runs the commands.
  LedgerCommandsTest() { ctx_.clock = &clock_; }

  CommandResult run(std::string_view name, const json& args) { return dispatch(name, args, ctx_); }

  // Julien: a lease from October 2024 at 780 € + 50 €, October 2025 paid in
  // full, October 2026 paid at the old amount.
  void seed_julien() {
    AppState s;
    s.bailleur = {"Marie Durand", "12 rue des Lilas", "69003 Lyon"};
    s.biens = {{.id = "b1", .nom = "T2 Gare", .adresse = "3 rue de la Gare"}};
    // The October start sets the anniversary for revisions, and irl_reference is the index a
    // revision divides by.
    s.locataires = {{.id = "l1", .bien_id = "b1", .nom = "Julien Morel", .loyer = 780,
                     .charges = 50, .actif = true, .debut = "2024-10-01", .irl_reference = 140}};
    // Both payments are 830 = 780 + 50 and marked "paye". The first covers its month whatever
    // happens later; the second falls short once the rent of October 2026 goes up.
    s.paiements = {{.id = "p2025", .bien_id = "b1", .locataire_id = "l1", .mois = 10,
                    .annee = 2025, .montant = 830, .statut = "paye"},
                   {.id = "p2026", .bien_id = "b1", .locataire_id = "l1", .mois = 10,
                    .annee = 2026, .montant = 830, .statut = "paye"}};
    seed(s);
  }

  // The first tenant's arrears as the view lists them, one entry per month with what was due and
  // what was received.
  json owed(const CommandResult& r) { return testing::value_of(*r)["locataires"][0]["impayes"]; }

  FixedClock clock_{CalendarDate{2026, 11, 16}};
};

TEST_F(LedgerCommandsTest, ARevisionChangesNoMonthBeforeItsAnniversary) {
  seed_julien();
  // 780 × 143,36 / 140 = 798,72 € from October 2026, this year's anniversary.
  CommandResult r = run("reviser_loyer", {{"id", "l1"}, {"irl_nouveau", 143.36}});
  ASSERT_TRUE(r) << r.error();
  const Locataire julien = saved().locataires[0];
  EXPECT_EQ(julien.loyer, 798.72);
  EXPECT_EQ(julien.irl_reference, 143.36);
  // The day the revision was made, taken from the clock; the month it takes effect is October and
  // is kept apart from it.
  EXPECT_EQ(julien.revise_le, "2026-11-16");
  // The old terms are closed at the month before the new rent, so every month up to September 2026
  // still finds 780 + 50.
  EXPECT_EQ(julien.loyers_anterieurs, (std::vector<LoyerAnterieur>{{"2026-09", 780, 50}}));

  // The receipt of October 2025 stays a receipt in full; October 2026 was
  // paid at the old rent, 18,72 € short.
  const AppState state = memory();
  // The facts are computed from the terms in force in the payment's own month: 780 + 50 = 830 was
  // due and 830 was paid.
  const auto before = quittance_facts(state, "p2025", {2026, 11, 16});
  ASSERT_TRUE(before) << before.error();
  EXPECT_TRUE(before->paid_in_full);
  EXPECT_EQ(before->loyer, 780);
  // Due 798.72 + 50 = 848.72, paid 830, so 18.72 is left. The amounts decide, not the stored
  // status, which still says "paye".
  const auto after = quittance_facts(state, "p2026", {2026, 11, 16});
  ASSERT_TRUE(after) << after.error();
  EXPECT_FALSE(after->paid_in_full);
  EXPECT_EQ(after->reste_du, 18.72);
  // Only October 2026 is short among the months paid; November is owed whole.
  const json months = owed(run("load_workspace", json::object()));
  bool october_2025 = false;
  for (const json& m : months) october_2025 |= m["annee"] == 2025 && m["mois"] == 10;
  EXPECT_FALSE(october_2025);
  // The list runs from the oldest month to the newest, so the last entry is the clock's own month,
  // with the new rent: 798.72 + 50 = 848.72.
  EXPECT_EQ(months.back(), json({{"annee", 2026}, {"du", 848.72}, {"mois", 11}, {"recu", 0.0}}));
}

TEST_F(LedgerCommandsTest, ANewRentFromAMonthAndItsErrors) {
  seed_julien();
  // November is the first month at the new amount, so the closed term below ends in October, and
  // November is owed at 800 + 60 = 860.
  CommandResult r = run("changer_loyer", {{"id", "l1"}, {"loyer", 800}, {"charges", 60},
                                          {"depuis", "2026-11"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(memory().locataires[0].loyers_anterieurs,
            (std::vector<LoyerAnterieur>{{"2026-10", 780, 50}}));
  EXPECT_EQ(owed(r).back(), json({{"annee", 2026}, {"du", 860.0}, {"mois", 11}, {"recu", 0.0}}));
  const struct {
    json args;
    const char* error;
  } cases[] = {
      {{{"id", "nobody"}, {"loyer", 1}, {"charges", 0}, {"depuis", "2026-12"}},
       "Locataire introuvable"},
      {{{"id", "l1"}, {"loyer", 1}, {"charges", 0}, {"depuis", "2026-13"}},
       "Mois d'effet invalide : attendu AAAA-MM"},
      {{{"id", "l1"}, {"loyer", 1}, {"charges", 0}, {"depuis", "12/2026"}},
       "Mois d'effet invalide : attendu AAAA-MM"},
      {{{"id", "l1"}, {"loyer", 1}, {"charges", 0}, {"depuis", "2026-10"}},
       "Le nouveau loyer doit commencer après le dernier changement"},
      {{{"id", "l1"}, {"loyer", -5}, {"charges", 0}, {"depuis", "2027-01"}},
       "Loyer ou charges invalides"},
  };
  // Taken after the accepted change, so the comparison below shows that a refusal alters neither
  // the rent nor the history. The row with 2026-10 fails because the last change already starts in
  // 2026-11.
  const AppState kept = memory();
  for (const auto& c : cases) {
    CommandResult refused = run("changer_loyer", c.args);
    ASSERT_FALSE(refused) << c.args;
    EXPECT_EQ(refused.error(), c.error);
  }
  EXPECT_EQ(memory(), kept);
  // A revision dated before the last change is refused as well.
  EXPECT_EQ(run("reviser_loyer", {{"id", "l1"}, {"irl_nouveau", 150}, {"depuis", "2026-06"}}).error(),
            "Le nouveau loyer doit commencer après le dernier changement");
  // The index 150 is acceptable, so the refusal comes from the month alone, with the same text as
  // changer_loyer.
  EXPECT_EQ(run("reviser_loyer", {{"id", "l1"}, {"irl_nouveau", 150}, {"depuis", "juin"}}).error(),
            "Mois d'effet invalide : attendu AAAA-MM");
}

TEST_F(LedgerCommandsTest, TheLoansScheduleAnswersItsMonths) {
  AppState s;
  s.biens = {{.id = "b1", .nom = "T2 Gare"}, {.id = "b2", .nom = "Studio"}};
  // 150000 at 3.5 % over 240 months: the first month's interest is 150000 × 0.035 / 12 = 437.50,
  // which leaves 869.94 − 437.50 = 432.44 of capital and 149567.56 still owed.
  s.biens[0].credit_capital = 150000;
  s.biens[0].credit_taux = 3.5;
  s.biens[0].credit_duree = 240;
  s.biens[0].credit_debut = "2024-01";
  seed(s);
  CommandResult r = run("echeancier", {{"id", "b1"}});
  ASSERT_TRUE(r) << r.error();
  const json rows = testing::value_of(*r);
  ASSERT_EQ(rows.size(), 240u);
  EXPECT_EQ(rows[0], json({{"annee", 2024}, {"capital", 432.44}, {"echeance", 869.94},
                           {"interets", 437.5}, {"mois", 1}, {"restant", 149567.56}}));
  // The last row must reach exactly zero, with no cent left over from rounding the rows before it.
  EXPECT_EQ(rows[239]["restant"], 0.0);
  // b2 exists but has no loan, which is a different error from the unknown property b9.
  EXPECT_EQ(run("echeancier", {{"id", "b2"}}).error(),
            "Prêt non renseigné : capital, taux, durée et première échéance");
  EXPECT_EQ(run("echeancier", {{"id", "b9"}}).error(), "Bien introuvable");
}

// A file written before the ledger's members existed reads and writes back
// byte for byte; the new members appear only once set, after the others.
TEST_F(LedgerCommandsTest, AStateFileWithoutTheLedgersMembersKeepsItsBytes) {
  // Compared as bytes, so the order of the members, the two-space indent, the ".0" on amounts and
  // the absence of a final newline are all part of the expectation.
  const std::string before = R"({
  "sync": {
    "base_url": "https://verandel.example",
    "token": "",
    "last_ping": "",
    "last_error": "",
    "last_sync": ""
  },
  "biens": [
    {
      "id": "b1",
      "nom": "T2 Gare",
      "type_bien": "",
      "adresse": "",
      "ville": "",
      "code_postal": "",
      "surface": 42.0,
      "prix_achat": 0.0,
      "credit_mensualite": 600.0,
      "notes": ""
    }
  ],
  "locataires": [
    {
      "id": "l1",
      "bien_id": "b1",
      "nom": "Julien Morel",
      "email": "",
      "loyer": 780.0,
      "charges": 50.0,
      "actif": true,
      "debut": "2024-10-01"
    }
  ],
  "paiements": [
    {
      "id": "p1",
      "bien_id": "b1",
      "locataire_id": "l1",
      "mois": 10,
      "annee": 2026,
      "montant": 830.0,
      "statut": "paye"
    }
  ],
  "charges": [
    {
      "id": "c1",
      "bien_id": "b1",
      "categorie": "taxe_fonciere",
      "libelle": "",
      "montant": 900.0
    }
  ],
  "chat": []
})";
  Result<AppState> read = read_state(before);
  ASSERT_TRUE(read) << read.error();
  // First the reader and writer alone, then the same round trip through a command that saves.
  EXPECT_EQ(write_state(*read), before);
  seed(*read);
  // An empty landlord makes the command write the file while giving it nothing new to store, so no
  // landlord member may appear.
  ASSERT_TRUE(run("save_bailleur", {{"payload", json::object()}}));
  EXPECT_EQ(testing::read_file(state_file()), before);

  ASSERT_TRUE(run("changer_loyer", {{"id", "l1"}, {"loyer", 800}, {"charges", 50},
                                    {"depuis", "2026-11"}}));
  const std::string after = testing::read_file(state_file());
  const std::size_t debut = after.find("\"debut\": \"2024-10-01\"");
  const std::size_t terms = after.find("\"loyers_anterieurs\": [");
  ASSERT_NE(terms, std::string::npos) << after;
  // A missing "debut" fails here too, since npos is greater than any position.
  EXPECT_LT(debut, terms);
  EXPECT_NE(after.find(R"("jusqu_a": "2026-10",)"), std::string::npos) << after;
}

}  // namespace
}  // namespace verandel
