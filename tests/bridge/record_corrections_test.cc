// Correcting and ending records through the dispatcher, as the window and
// verandel-bridge call them: update and delete of payments and charges, the
// end of a tenancy, and what the view then says each tenant owes.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>

#include "bridge/dispatcher.h"
#include "support/json_value.h"
#include "support/workspace_fixture.h"

namespace verandel {
namespace {

using nlohmann::json;
using testing::FaultyFileSystem;
using testing::value_of;

// One wording serves days that don't exist, wrong shapes, stray spaces and an empty string, so the
// command doesn't tell these cases apart.
const std::string kBadEnd = "Date de fin invalide : attendu AAAA-MM-JJ";

// A file written by hand or by an older program: ids given twice, and blank.
AppState with_duplicates() {
  // The tests address these records by position as well as by id, so their order is part of the
  // fixture. In payments and charges the repeated id sits at indexes 0 and 2, a unique one at 1
  // and the blank one at 3; moving or adding a record means going through the index checks below.
  AppState s;
  s.biens = {{.id = "b", .nom = "T2 Gare"}};
  // Both tenants with id "l" start active, so ending "l" must show on index 0 alone, and the
  // namesake at index 1 must stay as it is.
  s.locataires = {{.id = "l", .bien_id = "b", .nom = "Julien Morel", .loyer = 900, .charges = 80,
                   .actif = true, .debut = "2026-01-01", .depot = 1800},
                  {.id = "l", .bien_id = "b", .nom = "Homonyme", .loyer = 1, .actif = true},
                  {.id = "m", .bien_id = "b", .nom = "Autre", .loyer = 500, .actif = true},
                  {.id = "", .bien_id = "b", .nom = "Sans id", .actif = true}};
  // The two payments "p" differ in month, amount and status, so a correction that landed on the
  // wrong one, or on both, would show in a whole-state comparison. The last payment has a blank
  // id: a command given "" must still answer that nothing was found instead of picking this
  // record.
  s.paiements = {{.id = "p", .bien_id = "b", .locataire_id = "l", .mois = 1, .annee = 2026,
                  .montant = 10000, .statut = "paye"},
                 {.id = "q", .bien_id = "b", .locataire_id = "m", .mois = 1, .annee = 2026,
                  .montant = 500, .statut = "paye"},
                 {.id = "p", .bien_id = "b", .locataire_id = "l", .mois = 2, .annee = 2026,
                  .montant = 980, .statut = "retard"},
                 {.id = "", .bien_id = "b", .locataire_id = "", .mois = 3, .annee = 2026}};
  // Same layout as the payments: "c" twice around a unique "d", then a blank id that no command
  // may match.
  s.charges = {{.id = "c", .bien_id = "b", .categorie = "taxe_fonciere", .montant = 1200},
               {.id = "d", .bien_id = "b", .categorie = "copro", .montant = 600},
               {.id = "c", .bien_id = "b", .categorie = "travaux", .montant = 90},
               {.id = "", .bien_id = "b", .montant = 1}};
  return s;
}

class RecordCorrectionsTest : public testing::WorkspaceTest {
 protected:
  // Goes through dispatch by command name, so the argument checks run as well as the command
  // itself; ctx_ comes from the workspace fixture and is shared by the calls of one test.
  CommandResult run(std::string_view name, const json& args) { return dispatch(name, args, ctx_); }
};

TEST_F(RecordCorrectionsTest, RefusalsNameWhatIsMissingAndChangeNothing) {
  // Complete and valid apart from the id that each case puts in, so the refusal can only come from
  // the id.
  const json payment = {{"id", "p"}, {"bien_id", "b"}, {"locataire_id", "l"}, {"mois", 1},
                        {"annee", 2026}, {"montant", 1000}, {"statut", "paye"}};
  const json charge = {{"id", "c"}, {"bien_id", "b"}, {"montant", 100}};
  // Takes the record by value: the id is changed in a copy, and the shared payment and charge stay
  // usable for the next case.
  const auto with_id = [](json record, const char* id) {
    record["id"] = id;
    return record;
  };
  // Ids are compared exactly: "P" doesn't find "p", and "p " isn't trimmed into it. Blank ids,
  // including one with a no-break space, are refused although the fixture holds records with a
  // blank id. For end dates, 2026-02-30 and 2026-04-31 have the right shape but no such day
  // exists, 2025 has no 29 February, and 2026-1-05 lacks a digit.
  const struct Case {
    const char* name;
    json args;
    std::string expected;
  } cases[] = {
      {"update_paiement", {{"payload", with_id(payment, "absent")}}, "Paiement introuvable"},
      {"update_paiement", {{"payload", with_id(payment, "P")}}, "Paiement introuvable"},
      {"update_paiement", {{"payload", with_id(payment, "")}}, "Paiement introuvable"},
      {"update_paiement", {{"payload", with_id(payment, " \u00a0")}}, "Paiement introuvable"},
      {"delete_paiement", {{"id", "absent"}}, "Paiement introuvable"},
      {"delete_paiement", {{"id", ""}}, "Paiement introuvable"},
      {"delete_paiement", {{"id", "p "}}, "Paiement introuvable"},
      {"update_charge", {{"payload", with_id(charge, "absent")}}, "Charge introuvable"},
      {"update_charge", {{"payload", with_id(charge, "")}}, "Charge introuvable"},
      {"delete_charge", {{"id", "absent"}}, "Charge introuvable"},
      {"delete_charge", {{"id", "  "}}, "Charge introuvable"},
      {"end_locataire", {{"id", "absent"}, {"fin", "2026-06-30"}}, "Locataire introuvable"},
      {"end_locataire", {{"id", ""}, {"fin", "2026-06-30"}}, "Locataire introuvable"},
      {"end_locataire", {{"id", "l"}, {"fin", "2026-02-30"}}, kBadEnd},
      {"end_locataire", {{"id", "l"}, {"fin", "2025-02-29"}}, kBadEnd},
      {"end_locataire", {{"id", "l"}, {"fin", "2026-04-31"}}, kBadEnd},
      {"end_locataire", {{"id", "l"}, {"fin", "2026-13-01"}}, kBadEnd},
      {"end_locataire", {{"id", "l"}, {"fin", "2026-1-05"}}, kBadEnd},
      {"end_locataire", {{"id", "l"}, {"fin", " 2026-01-05"}}, kBadEnd},
      {"end_locataire", {{"id", "l"}, {"fin", "2026-01-05 "}}, kBadEnd},
      {"end_locataire", {{"id", "l"}, {"fin", "05/01/2026"}}, kBadEnd},
      {"end_locataire", {{"id", "l"}, {"fin", ""}}, kBadEnd},
      // Arguments the dispatcher refuses before any command runs.
      {"update_paiement", json::object(), "Commande update_paiement : argument `payload` manquant"},
      {"update_charge", {{"payload", {{"id", "c"}, {"bien_id", "b"}}}},
       "Commande update_charge : argument `payload` invalide : missing field `montant`"},
      {"delete_charge", {{"id", 3}},
       "Commande delete_charge : argument `id` invalide : invalid type: integer `3`, expected a "
       "string"},
      {"delete_paiement", {{"paiementId", "p"}}, "Commande delete_paiement : argument `id` manquant"},
      {"end_locataire", {{"id", "l"}}, "Commande end_locataire : argument `fin` manquant"},
      {"end_locataire", {{"fin", "2026-06-30"}}, "Commande end_locataire : argument `id` manquant"},
      {"end_locataire", {{"id", "l"}, {"fin", nullptr}},
       "Commande end_locataire : argument `fin` invalide : invalid type: null, expected a string"},
  };
  // Seeded once for the whole table: no case may change anything, so the cases can't disturb each
  // other, and one comparison after the loop covers them all.
  seed(with_duplicates());
  // The arguments are printed on failure because many cases share the same command name and the
  // same message.
  for (const Case& c : cases) EXPECT_EQ(run(c.name, c.args).error(), c.expected) << c.args.dump();
  EXPECT_EQ(memory(), with_duplicates());
  // The directory itself must be absent, which is stricter than having no state file: a refusal
  // may not even prepare a save.
  EXPECT_FALSE(std::filesystem::exists(dir()));
}

TEST_F(RecordCorrectionsTest, UpdatesReplaceTheFirstWithTheIdAndDeletesRemoveEveryOne) {
  // Changes tenant, month and amount together and sends a status of two spaces, to show that the
  // whole record is replaced and that a blank status is stored as "paye".
  const json typo_fixed = {{"id", "p"}, {"bien_id", "b"}, {"locataire_id", "m"}, {"mois", 3},
                           {"annee", 2026}, {"montant", 1000}, {"statut", "  "}};
  // Same correction with a status that isn't blank. Its surrounding spaces must survive: blankness
  // decides whether the default applies, but the text kept is the text sent.
  json kept_status = typo_fixed;
  kept_status["statut"] = " retard ";
  const struct Case {
    const char* name;
    json args;
    // Applies to a fresh copy of the fixture just the difference the command should make.
    // Everything it leaves alone is thereby expected unchanged, such as the second "p" after an
    // update. The deletes keep indexes 1 and 3, since both records with the id go. The charge
    // update sends no category, and the expected record has the default one, not the old one.
    std::function<void(AppState&)> expect;
  } cases[] = {
      {"update_paiement", {{"payload", typo_fixed}},
       [](AppState& s) {
         // Only index 0 is replaced; the February payment with the same id stays at index 2.
         s.paiements[0] = {.id = "p", .bien_id = "b", .locataire_id = "m", .mois = 3,
                           .annee = 2026, .montant = 1000, .statut = "paye"};
       }},
      {"update_paiement", {{"payload", kept_status}},
       [](AppState& s) {
         s.paiements[0] = {.id = "p", .bien_id = "b", .locataire_id = "m", .mois = 3,
                           .annee = 2026, .montant = 1000, .statut = " retard "};
       }},
      {"delete_paiement", {{"id", "p"}}, [](AppState& s) { s.paiements = {s.paiements[1], s.paiements[3]}; }},
      {"update_charge",
       {{"payload", {{"id", "c"}, {"bien_id", "b"}, {"libelle", "Taxe 2026"}, {"montant", 1250}}}},
       [](AppState& s) { s.charges[0] = {.id = "c", .bien_id = "b", .libelle = "Taxe 2026",
                                         .montant = 1250}; }},
      {"delete_charge", {{"id", "c"}}, [](AppState& s) { s.charges = {s.charges[1], s.charges[3]}; }},
      {"end_locataire", {{"id", "l"}, {"fin", "2024-02-29"}},
       [](AppState& s) {
         // Ending a tenancy touches two fields and leaves the rest of the record in place. 2024 is
         // a leap year, so 29 February is accepted here, while the same day in 2025 is refused in
         // the table above.
         s.locataires[0].actif = false;
         s.locataires[0].fin = "2024-02-29";
       }},
  };
  for (const Case& c : cases) {
    // The parentheses matter: they make " " join the dumped string first. Without them two
    // character pointers would be added, which doesn't compile.
    SCOPED_TRACE(c.name + (" " + c.args.dump()));
    // Each case changes the state, so each starts again from the full fixture.
    seed(with_duplicates());
    CommandResult view = run(c.name, c.args);
    ASSERT_TRUE(view) << view.error();
    AppState expected = with_duplicates();
    c.expect(expected);
    // Memory and disk are both compared whole, so a correction that was applied but not saved, or
    // that touched a neighbouring record, fails here.
    EXPECT_EQ(memory(), expected);
    EXPECT_EQ(saved(), expected);
    // A successful correction answers with the view of the workspace, which the caller can show
    // without asking for it again.
    EXPECT_EQ(value_of(*view)["contract"], "2026-08-immo-desktop-1");
  }
}

TEST_F(RecordCorrectionsTest, AnEndedTenantLeavesItsPropertyVacantAndKeepsItsNameAndPayments) {
  AppState s;
  s.biens = {{.id = "b", .nom = "T2 Gare"}};
  s.locataires = {{.id = "l", .bien_id = "b", .nom = "Julien Morel", .loyer = 980, .actif = true}};
  s.paiements = {{.id = "p", .bien_id = "b", .locataire_id = "l", .mois = 7, .annee = 2026,
                  .montant = 980, .statut = "paye"}};
  seed(s);
  CommandResult ended = run("end_locataire", {{"id", "l"}, {"fin", "2026-07-31"}});
  ASSERT_TRUE(ended) << ended.error();
  const json view = value_of(*ended);
  // The property's tenant name comes from an active tenant; with the only one ended, the view
  // falls back to "Vacant". The tenant's own record and payment are still listed below.
  EXPECT_EQ(view["biens"][0]["locataire"], "Vacant");
  EXPECT_EQ(view["locataires"][0]["nom"], "Julien Morel");
  EXPECT_EQ(view["locataires"][0]["actif"], false);
  EXPECT_EQ(view["locataires"][0]["fin"], "2026-07-31");
  EXPECT_EQ(view["paiements"].size(), 1u);

  // The next tenant is a record of its own: the old one keeps its name.
  CommandResult next = run("save_locataire", {{"payload", {{"id", ""}, {"bien_id", "b"},
                                                            {"nom", "Zoé Laurent"},
                                                            {"debut", "2026-08-01"},
                                                            {"depot", 1960}}}});
  ASSERT_TRUE(next) << next.error();
  // A copy taken now, so the checks that follow and the comparison with the saved file all look at
  // the same state.
  const AppState after = memory();
  // A blank id adds a record. Had the save reused the former tenant's record, the size would still
  // be 1 and the old name would be lost.
  ASSERT_EQ(after.locataires.size(), 2u);
  EXPECT_EQ(after.locataires[0].nom, "Julien Morel");
  EXPECT_FALSE(after.locataires[0].actif);
  // The payload says nothing about being active, yet the new tenant is, which is why the property
  // shows the new name at the end.
  EXPECT_TRUE(after.locataires[1].actif);
  EXPECT_EQ(after.locataires[1].debut, "2026-08-01");
  EXPECT_EQ(after.locataires[1].depot, 1960);
  EXPECT_EQ(value_of(*next)["biens"][0]["locataire"], "Zoé Laurent");
  EXPECT_EQ(saved(), after);
}

TEST_F(RecordCorrectionsTest, SaveLocataireStoresTheLeaseAsSentAndStillMakesItActive) {
  // Sends "actif" as false on purpose: the stored tenant must be active all the same, so saving a
  // tenant is no way to end a tenancy. That goes through end_locataire.
  CommandResult saved_view = run(
      "save_locataire", {{"payload", {{"id", "l"}, {"bien_id", "b"}, {"nom", "Léa"},
                                      {"actif", false}, {"debut", "2026-05-15"},
                                      {"fin", "2029-05-14"}, {"depot", 1000.5}}}});
  ASSERT_TRUE(saved_view) << saved_view.error();
  // at(0) throws if nothing was stored, where an unchecked index would read past the end of the
  // list.
  const Locataire l = memory().locataires.at(0);
  EXPECT_TRUE(l.actif);
  EXPECT_EQ(l.debut, "2026-05-15");
  EXPECT_EQ(l.fin, "2029-05-14");
  EXPECT_EQ(l.depot, 1000.5);
  // Looks at the raw text, not a parsed state, so it also pins the member names and the number
  // format in the file: the deposit is written as a bare 1000.5.
  const std::string file = testing::read_file(state_file());
  EXPECT_NE(file.find(R"("debut": "2026-05-15")"), std::string::npos) << file;
  EXPECT_NE(file.find(R"("depot": 1000.5)"), std::string::npos) << file;
}

TEST_F(RecordCorrectionsTest, AFailedSaveKeepsTheCorrectionInMemoryForTheNextSave) {
  const struct Case {
    const char* name;
    json args;
    // Asked twice per case: of memory right after the failed save, then of the file after the next
    // good one. The deletes target ids that occur once, so four records become three.
    std::function<bool(const AppState&)> changed;
  } cases[] = {
      {"update_paiement",
       {{"payload", {{"id", "p"}, {"bien_id", "b"}, {"locataire_id", "l"}, {"mois", 1},
                     {"annee", 2026}, {"montant", 1000}}}},
       [](const AppState& s) { return s.paiements[0].montant == 1000; }},
      {"delete_paiement", {{"id", "q"}}, [](const AppState& s) { return s.paiements.size() == 3; }},
      {"update_charge", {{"payload", {{"id", "d"}, {"bien_id", "b"}, {"montant", 650}}}},
       [](const AppState& s) { return s.charges[1].montant == 650; }},
      {"delete_charge", {{"id", "d"}}, [](const AppState& s) { return s.charges.size() == 3; }},
      {"end_locataire", {{"id", "m"}, {"fin", "2026-02-28"}},
       [](const AppState& s) { return !s.locataires[2].actif && s.locataires[2].fin == "2026-02-28"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seed(with_duplicates());
    fs_.heal();
    // Puts a complete file on disk first; without it there would be nothing to show that the
    // failed write leaves the earlier content alone.
    ASSERT_TRUE(run("save_bien", {{"payload", {{"id", "z"}, {"nom", "Parking"}}}}));
    const std::string before = testing::read_file(state_file());

    // Makes the write step fail as a full disk would. The error text checked next ends with the
    // system's own message and number for ENOSPC.
    fs_.fail(FaultyFileSystem::Step::kWrite, ENOSPC);
    EXPECT_EQ(run(c.name, c.args).error(), "Écriture: No space left on device (os error 28)");
    // The file must be identical byte for byte: a failed save may neither truncate it nor leave
    // half of the new state in it.
    EXPECT_EQ(testing::read_file(state_file()), before);
    // The command reported an error, but the correction stands in memory. A caller must not take
    // the error to mean that nothing changed.
    EXPECT_TRUE(c.changed(memory()));

    fs_.heal();
    // An unrelated command does the saving here. Since the whole state is written each time, the
    // earlier correction reaches the disk with it.
    ASSERT_TRUE(run("save_bien", {{"payload", {{"id", "z"}, {"nom", "Parking 2"}}}}));
    EXPECT_TRUE(c.changed(saved()));
    EXPECT_EQ(saved(), memory());
  }
}

// The current UTC month, from the C library rather than the code under test.
std::pair<int, int> this_month() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  // The C library counts months from 0 and years from 1900: July 2026 arrives as 6 and 126 and
  // leaves as {7, 2026}.
  return {tm.tm_mon + 1, tm.tm_year + 1900};
}

TEST_F(RecordCorrectionsTest, TheViewFollowsWhatATenantOwesThroughCorrections) {
  const auto [mois, annee] = this_month();
  char debut[16];
  // The tenancy starts on the first of the current month, so exactly one month can be owed
  // whatever day the test runs. "2026-07-01" takes 10 characters and a terminator, well within the
  // 16.
  std::snprintf(debut, sizeof debut, "%04d-%02d-01", annee, mois);
  seed(AppState{.biens = {{.id = "b", .nom = "T2"}},
                .locataires = {{.id = "l", .bien_id = "b", .nom = "Julien Morel", .loyer = 900,
                                .charges = 80, .actif = true, .debut = debut}}});
  // Pairs the tenant's own list of unpaid months with the portfolio total, so that both are
  // checked after each step and can't drift apart.
  const auto owed = [](const CommandResult& r) {
    const json view = value_of(*r);
    return std::pair{view["locataires"][0]["impayes"], view["portfolio"]["impayes_total"]};
  };
  // The one expected entry: due is rent plus charges, 900 + 80 = 980, and only the amount received
  // varies.
  const auto month = [&](double recu) {
    return json::array({{{"annee", annee}, {"du", 980.0}, {"mois", mois}, {"recu", recu}}});
  };

  CommandResult r = run("load_workspace", json::object());
  EXPECT_EQ(owed(r), std::pair(month(0), json(980.0)));

  r = run("save_paiement", {{"payload", {{"id", "p"}, {"bien_id", "b"}, {"locataire_id", "l"},
                                         {"mois", mois}, {"annee", annee}, {"montant", 300.25}}}});
  // A part payment keeps the month listed with what was received, and the total drops to the
  // remainder: 980 - 300.25 = 679.75.
  EXPECT_EQ(owed(r), std::pair(month(300.25), json(679.75)));
  // Any payment of the month still takes the tenant off the month's list.
  EXPECT_EQ(value_of(*r)["portfolio"]["unpaid_names"], json::array());

  r = run("update_paiement", {{"payload", {{"id", "p"}, {"bien_id", "b"}, {"locataire_id", "l"},
                                           {"mois", mois}, {"annee", annee}, {"montant", 980}}}});
  // Corrected to the full 980, the month leaves the list altogether instead of staying with
  // nothing left to pay.
  EXPECT_EQ(owed(r), std::pair(json::array(), json(0.0)));

  r = run("delete_paiement", {{"id", "p"}});
  // Deleting the payment brings the debt back in full, so the amounts follow the payments that
  // remain.
  EXPECT_EQ(owed(r), std::pair(month(0), json(980.0)));
  EXPECT_EQ(value_of(*r)["portfolio"]["unpaid_names"], json::array({"Julien Morel"}));
}

}  // namespace
}  // namespace verandel
