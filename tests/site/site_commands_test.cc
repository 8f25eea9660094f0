/*
 * Runs the site commands (saving the settings, ping, push, pull and the preview of a pull) against
 * a fake site and a workspace in a temporary directory. A test puts a state in memory with seed(),
 * which writes no state file, scripts the site's answer, runs the command through ctx_, then
 * compares memory(), saved() and the returned value with an expected state built from linked().
 * Failures of the disk are injected through fs_. Ping and push record their outcome in the sync
 * marks even when they fail, whereas a failed pull or a preview leaves the state as it was.
 */
#include "site/site_commands.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "analytics/workspace_view.h"
#include "store/json_reader.h"
#include "store/json_writer.h"
#include "store/snapshot_reasons.h"
#include "support/fake_site.h"
#include "support/json_value.h"
#include "support/view_tree.h"
#include "support/temp_dir.h"
#include "support/workspace_fixture.h"

namespace verandel {
namespace {

using testing::workspace_view;

using nlohmann::json;
using testing::FakeSite;
using testing::FaultyFileSystem;
using testing::read_file;
using testing::value_of;

constexpr const char* kPing = "/api/desktop/immo/ping";
constexpr const char* kSnapshot = "/api/desktop/immo/snapshot";
constexpr const char* kNoToken = "Token desktop manquant. Collez-le dans Sync.";

class SiteCommandsTest : public testing::WorkspaceTest {
 protected:
  // A small workspace linked to the fake site, with earlier sync marks.
  AppState linked() const {
    // The sync marks all start filled in, so a command that clears, keeps or replaces one of them
    // can be told apart. Tests call linked() again for a fresh copy to compare with.
    AppState s;
    s.sync = SyncState{site_.base_url(), "tok-123", "2024-01-01 10:00 UTC", "ancienne erreur",
                       "2024-01-02 11:00 UTC"};
    Bien bien;
    bien.id = "b1";
    bien.nom = "T2 Gare";
    bien.type_bien = "Appartement";
    bien.surface = 41.5;
    Locataire locataire;
    locataire.id = "l1";
    locataire.bien_id = "b1";
    locataire.nom = "Zoé";
    locataire.loyer = 650;
    locataire.actif = true;
    s.biens = {bien};
    s.locataires = {locataire};
    s.paiements = {Paiement{.id = "p1", .bien_id = "b1", .locataire_id = "l1", .mois = 3, .annee = 2024,
                            .montant = 700, .statut = "paye"}};
    s.charges = {Charge{.id = "c1", .bien_id = "b1", .categorie = "taxe", .libelle = "Foncière",
                        .montant = 900}};
    s.chat = {ChatTurn{"user", "Bonjour"}};
    return s;
  }

  // A failing save, and the exact text persist gives for it.
  std::string break_saves() {
    // The fault stays on after this returns: later writes of the test through fs_ fail as well, so
    // call it once the part that must save is done.
    fs_.fail(FaultyFileSystem::Step::kWrite);
    // On a directory of its own: the workspace's holds its lock.
    testing::TempDir elsewhere;
    testing::ScopedEnv home("HOME", elsewhere.path().string());
    Workspace probe;
    // Saving a throwaway workspace yields the error text itself, so the tests need not spell it
    // out.
    Status s = persist(probe, fs_);
    EXPECT_FALSE(s.ok());
    return s.error();
  }

  testing::NoProxyEnv no_proxy_;
  FakeSite site_;
};

// The current time text, from either side of the call.
void expect_now(const std::string& stamp, const std::string& before) {
  // The clock text may change while a command runs: with "10:00" taken before and a stamp of
  // "10:01", now() gives "10:01" here and the stamp still passes.
  EXPECT_TRUE(stamp == before || stamp == now()) << stamp;
}

TEST_F(SiteCommandsTest, SaveSyncTrimsAndKeepsAStoredTokenForABlankOne) {
  AppState start = linked();
  seed(start);
  struct Case {
    std::string base_url;
    std::string token;
    std::string stored_url;
    std::string stored_token;
  };
  // The rows build on each other: "new-tok" from the first is what the blank tokens of the next
  // two must keep. A blank address, in contrast, erases the stored one. The slash at the end of
  // the address is stored as typed; it is dropped when a request is made.
  const Case cases[] = {
      {"  https://site.example/ \n", " \tnew-tok\r\n", "https://site.example/", "new-tok"},
      {"https://autre.example", "", "https://autre.example", "new-tok"},
      {"", " \u00a0\u3000 ", "", "new-tok"},
  };
  for (const Case& c : cases) {
    CommandResult view = save_sync(c.base_url, c.token, ctx_);
    ASSERT_TRUE(view) << view.error();
    // Starting from the seeded state shows that saving the settings leaves the earlier error and
    // times alone.
    AppState expected = start;
    expected.sync.base_url = c.stored_url;
    expected.sync.token = c.stored_token;
    EXPECT_EQ(memory(), expected);
    EXPECT_EQ(saved(), expected);
    EXPECT_EQ(value_of(*view), workspace_view(expected));
    EXPECT_EQ(value_of(*view)["sync"]["token_present"], true);
    // The view tells whether a token is set, but its text must not appear anywhere in it.
    EXPECT_EQ(value_of(*view).dump().find(c.stored_token), std::string::npos);
  }
  EXPECT_TRUE(site_.requests().empty());
}

TEST_F(SiteCommandsTest, SaveSyncKeepsTheChangeInMemoryWhenTheSaveFails) {
  const std::string save_error = break_saves();
  EXPECT_EQ(save_sync(" https://x.example ", "tok", ctx_).error(), save_error);
  // Memory is changed before the save and not rolled back when that fails, so the user's input is
  // still there for another try.
  EXPECT_EQ(memory().sync.base_url, "https://x.example");
  EXPECT_EQ(memory().sync.token, "tok");
}

TEST_F(SiteCommandsTest, PingAnswerIsReturnedUnchangedAndMarksTheSite) {
  seed(linked());
  // A ping succeeds on valid JSON of whatever shape, null included; the contract field is not
  // required.
  for (const char* answer : {R"({"contract":"immo-v1","n":[1,2]})", R"({"ok":true})", "[1,2]", "null"}) {
    site_.on(kPing, {200, answer});
    const std::string before = now();
    CommandResult r = ping_site(ctx_);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->value, *parse_json(answer));
    AppState expected = linked();
    expected.sync.last_error = "";
    // The time cannot be known beforehand, so it is copied from memory to let the whole states be
    // compared, then checked by itself on the next line.
    expected.sync.last_ping = memory().sync.last_ping;
    expect_now(expected.sync.last_ping, before);
    EXPECT_EQ(memory(), expected);  // last_sync and everything else kept
    EXPECT_EQ(saved(), expected);
  }
  EXPECT_EQ(site_.requests().back().method, "GET");
  EXPECT_EQ(site_.requests().back().target, kPing);
}

TEST_F(SiteCommandsTest, FailedPingStoresTheErrorAndKeepsTheLastPing) {
  seed(linked());
  site_.on(kPing, {503, "maintenance"});
  CommandResult r = ping_site(ctx_);
  EXPECT_EQ(r.error(), "Site HTTP 503 Service Unavailable: maintenance");
  AppState expected = linked();
  // The same text is returned, kept in memory and saved, while the time of the last good ping
  // stays.
  expected.sync.last_error = "Site HTTP 503 Service Unavailable: maintenance";
  EXPECT_EQ(memory(), expected);
  EXPECT_EQ(saved(), expected);
}

TEST_F(SiteCommandsTest, PingWithoutSettingsSendsNothingAndRecordsWhy) {
  struct Case {
    std::string base_url;
    std::string token;
    const char* expected;
  };
  // The order matters: a blank token does not erase a stored one, so the row without a token must
  // run before the row that stores "tok".
  const Case cases[] = {{"", "", kNoToken}, {"", "tok", "URL du site manquante."}};
  for (const Case& c : cases) {
    ASSERT_TRUE(save_sync(c.base_url, c.token, ctx_));
    EXPECT_EQ(ping_site(ctx_).error(), c.expected);
    EXPECT_EQ(memory().sync.last_error, c.expected);
    EXPECT_EQ(saved().sync.last_error, c.expected);
    // A ping refused for lack of settings is no ping, so no time is recorded.
    EXPECT_EQ(memory().sync.last_ping, "");
  }
  EXPECT_EQ(site_.connections(), 0);
}

TEST_F(SiteCommandsTest, AFailedSaveReplacesThePingOutcome) {
  seed(linked());
  const std::string save_error = break_saves();

  site_.on(kPing, {200, "{}"});
  // The site answered well, but the caller gets the save error. Memory still holds the outcome of
  // the ping: the old error is cleared and the time is new.
  EXPECT_EQ(ping_site(ctx_).error(), save_error);
  EXPECT_EQ(memory().sync.last_error, "");
  EXPECT_NE(memory().sync.last_ping, linked().sync.last_ping);

  site_.on(kPing, {500, ""});
  // The save error also wins over a failure of the site, whose text is then found in memory alone.
  EXPECT_EQ(ping_site(ctx_).error(), save_error);
  EXPECT_EQ(memory().sync.last_error, "Site HTTP 500 Internal Server Error: ");
  EXPECT_FALSE(std::filesystem::exists(state_file()));
}

TEST_F(SiteCommandsTest, PushSendsTheFourListsAndNothingElse) {
  AppState with_landlord = linked();
  // Set so that the exact body below proves the landlord is left out, along with the chat and the
  // sync settings.
  with_landlord.bailleur = {"Jeanne Dupont", "3 rue des Lilas", "Paris"};  // stays on the machine
  seed(with_landlord);
  site_.on(kSnapshot, {200, R"({"stored":4})"});
  CommandResult r = push_snapshot(ctx_);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->value, json({{"stored", 4}}));

  const auto request = site_.requests().at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, kSnapshot);
  // Compared as text, which pins the format too: keys in alphabetical order, whole amounts written
  // as 650.0, and empty fields such as notes sent as "". The tenant's unset debut is left out.
  EXPECT_EQ(request.body,
            R"({"biens":[{"adresse":"","code_postal":"","credit_mensualite":0.0,"id":"b1","nom":"T2 Gare",)"
            R"("notes":"","prix_achat":0.0,"surface":41.5,"type_bien":"Appartement","ville":""}],)"
            R"("charges":[{"bien_id":"b1","categorie":"taxe","id":"c1","libelle":"Foncière","montant":900.0}],)"
            R"("locataires":[{"actif":true,"bien_id":"b1","charges":0.0,"email":"","id":"l1",)"
            R"("loyer":650.0,"nom":"Zoé"}],)"
            R"("paiements":[{"annee":2024,"bien_id":"b1","id":"p1","locataire_id":"l1","mois":3,)"
            R"("montant":700.0,"statut":"paye"}]})");
  EXPECT_EQ(request.body.find("tok-123"), std::string::npos);
}

TEST_F(SiteCommandsTest, PushOfAnEmptyWorkspaceSendsFourEmptyLists) {
  // No seed here: the workspace holds nothing but the settings, and its lists must still be sent
  // as empty arrays rather than left out.
  ASSERT_TRUE(save_sync(site_.base_url(), "tok", ctx_));
  site_.on(kSnapshot, {200, "null"});
  ASSERT_TRUE(push_snapshot(ctx_));
  EXPECT_EQ(site_.requests().at(0).body, R"({"biens":[],"charges":[],"locataires":[],"paiements":[]})");
}

TEST_F(SiteCommandsTest, PushMarksTheSyncOrTheFailure) {
  seed(linked());
  site_.on(kSnapshot, {200, "{}"});
  const std::string before = now();
  ASSERT_TRUE(push_snapshot(ctx_));
  AppState expected = linked();
  expected.sync.last_error = "";
  // A push stamps last_sync and leaves last_ping as it was.
  expected.sync.last_sync = memory().sync.last_sync;
  expect_now(expected.sync.last_sync, before);
  EXPECT_EQ(memory(), expected);
  EXPECT_EQ(saved(), expected);

  // A status of 200 is not enough: a page of HTML is no JSON, so the push counts as failed and its
  // parse error is recorded.
  site_.on(kSnapshot, {200, "<html>"});
  EXPECT_EQ(push_snapshot(ctx_).error(), "JSON: expected value at line 1 column 1");
  expected.sync.last_error = "JSON: expected value at line 1 column 1";
  EXPECT_EQ(memory(), expected);  // the earlier last_sync stays
  EXPECT_EQ(saved(), expected);

  const std::string save_error = break_saves();
  // The site still answers "<html>", so this push fails twice, and the save error is the one
  // returned. The next one succeeds at the site, which clears last_error in memory although the
  // save fails again.
  EXPECT_EQ(push_snapshot(ctx_).error(), save_error);
  site_.on(kSnapshot, {200, "{}"});
  EXPECT_EQ(push_snapshot(ctx_).error(), save_error);
  EXPECT_EQ(memory().sync.last_error, "");
}

TEST_F(SiteCommandsTest, FailedPullChangesNothingAtAll) {
  seed(linked());
  site_.on(kSnapshot, {404, "aucune"});
  EXPECT_EQ(pull_snapshot(ctx_).error(), "Site HTTP 404 Not Found: aucune");
  // Unlike a ping or a push, a failed pull does not even record its error in last_error.
  EXPECT_EQ(memory(), linked());
  EXPECT_FALSE(std::filesystem::exists(state_file()));
}

TEST_F(SiteCommandsTest, PullOfAnEmptyBackupChangesNothing) {
  seed(linked());
  // The "empty" mark stops the pull before the lists are looked at. Without it, these empty arrays
  // would erase the tenants, payments and charges.
  site_.on(kSnapshot, {200, R"({"empty":true,"biens":[],"locataires":[],"paiements":[],"charges":[]})"});
  CommandResult r = pull_snapshot(ctx_);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(value_of(*r), workspace_view(linked()));
  EXPECT_EQ(memory(), linked());
  EXPECT_FALSE(std::filesystem::exists(state_file()));
}

TEST_F(SiteCommandsTest, PullTakesEachReadableListOnItsOwn) {
  const AppState local = linked();
  Bien maison;
  maison.id = "b9";
  maison.nom = "Maison";
  maison.surface = 90;
  Locataire leo;
  leo.id = "l9";
  // This property exists in neither list. The tenant is taken all the same: a pull does not check
  // that records refer to one another.
  leo.bien_id = "ailleurs";
  leo.nom = "Léo";
  leo.loyer = 800;
  const json bien = to_json(maison);
  const json locataire = to_json(leo);
  const json paiement = to_json(local.paiements[0]);
  json bad_paiement = paiement;
  // Text where a number belongs makes this one record unreadable.
  bad_paiement["mois"] = "trois";

  // The flags tell which local lists the answer replaces, in the order of the arguments of lists()
  // below.
  struct Expected {
    bool biens_replaced;
    bool locataires_replaced;
    bool paiements_replaced;
    bool charges_replaced;
  };
  struct Case {
    std::string answer;
    Expected expected;
  };
  auto lists = [](json biens, json locataires, json paiements, json charges) {
    return json{{"biens", biens}, {"locataires", locataires}, {"paiements", paiements}, {"charges", charges}};
  };
  const json none = json::array();
  json with_false = lists(none, none, none, none);
  with_false["empty"] = false;
  json with_text_true = lists(json::array({bien}), none, none, none);
  // Only the JSON value true marks a backup as empty. The text "true" does not, so this answer is
  // taken like the others.
  with_text_true["empty"] = "true";
  const Case cases[] = {
      // An empty properties list never empties the local properties.
      {lists(none, none, none, none).dump(), {false, true, true, true}},
      {with_false.dump(), {false, true, true, true}},
      {with_text_true.dump(), {true, true, true, true}},
      {lists(json::array({bien}), json::array({locataire}), none, none).dump(), {true, true, true, true}},
      // One unreadable payment sets the payment list aside, not the others.
      {lists(none, json::array({locataire}), json::array({paiement, bad_paiement}), none).dump(),
       {false, true, false, true}},
      // Lists the site did not send, or not as arrays, stay as they are.
      {R"({"locataires":[],"paiements":{"0":1},"charges":"none"})", {false, true, false, false}},
      // A key twice in a record makes its list unreadable, known field or
      // not, as a missing field does; a list sent twice is not taken either.
      {R"({"biens":[{"id":"b9","nom":"Maison","nom":"Autre"}],"locataires":[]})",
       {false, true, false, false}},
      {R"({"charges":[{"id":"c","bien_id":"b","montant":1,"x":1,"x":2}],"locataires":[]})",
       {false, true, false, false}},
      {R"({"locataires":[],"locataires":[]})", {false, false, false, false}},
      {"{}", {false, false, false, false}},
      {"[]", {false, false, false, false}},
      {"null", {false, false, false, false}},
      {"42", {false, false, false, false}},
  };
  for (const Case& c : cases) {
    // Puts the local lists back, since the previous row may have replaced them.
    seed(local);
    site_.on(kSnapshot, {200, c.answer});
    const std::string before = now();
    CommandResult r = pull_snapshot(ctx_);
    ASSERT_TRUE(r) << r.error();

    const json answer = *parse_json(c.answer);
    AppState expected = local;
    // The expected records come from the same readers the program offers, so this test is about
    // which lists are taken, not how a record is read. The flags also protect the lookups: on a
    // const json, operator[] needs the key to exist, and answers such as null or 42 have none.
    if (c.expected.biens_replaced) expected.biens = *read_biens(answer["biens"]);
    if (c.expected.locataires_replaced) expected.locataires = *read_locataires(answer["locataires"]);
    if (c.expected.paiements_replaced) expected.paiements = *read_paiements(answer["paiements"]);
    if (c.expected.charges_replaced) expected.charges = *read_charges(answer["charges"]);
    // The time is renewed even when no list was taken: an answer of 42 still counts as a sync.
    expected.sync.last_sync = memory().sync.last_sync;
    expect_now(expected.sync.last_sync, before);
    EXPECT_EQ(memory(), expected) << c.answer;  // last_error and chat untouched
    EXPECT_EQ(saved(), expected) << c.answer;
    // Pulls that changed a list have left snapshots, which add up over the rows, so the expected
    // view must be given the current ones.
    EXPECT_EQ(value_of(*r), workspace_view(expected, snapshots())) << c.answer;
  }
}

TEST_F(SiteCommandsTest, PullKeepsTheReplacedListsInMemoryWhenTheSaveFails) {
  seed(linked());
  site_.on(kSnapshot, {200, R"({"biens":[],"locataires":[],"paiements":[],"charges":[]})"});
  // The snapshot is written; the save after it fails.
  fs_.fail(FaultyFileSystem::Step::kRename);
  // The fault hits the rename, a step the snapshot gets past, so the pull is already applied in
  // memory when the state file fails.
  EXPECT_EQ(pull_snapshot(ctx_).error(), "Rename: No space left on device (os error 28)");
  EXPECT_TRUE(memory().locataires.empty());
  // The new time stays in memory with the lists; nothing is rolled back.
  EXPECT_NE(memory().sync.last_sync, linked().sync.last_sync);
}

// Before a pull replaces anything, the portfolio as it stood is written as
// a snapshot and the view lists it; a pull that replaces nothing writes none.
TEST_F(SiteCommandsTest, APullThatChangesSomethingKeepsASnapshotFirst) {
  const AppState local = linked();
  seed(local);
  // The site sends back the very records held locally. Replacing a list by an equal one is no
  // change, so no snapshot is due.
  const std::string same_lists = write_compact(json{
      {"biens", json::array({to_json(local.biens[0])})},
      {"locataires", json::array({to_json(local.locataires[0])})},
      {"paiements", json::array({to_json(local.paiements[0])})},
      {"charges", json::array({to_json(local.charges[0])})}});
  // Four ways to change nothing: equal lists, the "empty" mark, no lists at all, and an empty
  // property list beside a payment list that is no array.
  for (const std::string& unchanged :
       {same_lists, std::string(R"({"empty":true,"paiements":[]})"), std::string("{}"),
        std::string(R"({"biens":[],"paiements":"none"})")}) {
    site_.on(kSnapshot, {200, unchanged});
    CommandResult r = pull_snapshot(ctx_);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(value_of(*r)["snapshots"].empty()) << unchanged;
  }
  EXPECT_FALSE(std::filesystem::exists(dir() / "snapshots"));

  // Taken here rather than from local, because the pulls above have already renewed last_sync and
  // the snapshot must match the state just before this one.
  const AppState before = memory();
  site_.on(kSnapshot, {200, R"({"paiements":[]})"});
  CommandResult r = pull_snapshot(ctx_);
  ASSERT_TRUE(r) << r.error();
  const json snapshots = value_of(*r)["snapshots"];
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0]["biens"], 1);
  // The count describes the snapshot, which still holds the payment the pull has removed from
  // memory.
  EXPECT_EQ(snapshots[0]["paiements"], 1);
  const std::string name = snapshots[0]["nom"];
  // The reason for a snapshot is read back from its file name, so the name has to carry it.
  EXPECT_EQ(snapshot_reason(name), SnapshotReason::pull) << name;
  // The snapshot is the full state as text, byte for byte, not just the lists that were about to
  // change.
  EXPECT_EQ(read_file(dir() / "snapshots" / name), write_state(before));
  EXPECT_TRUE(memory().paiements.empty());
}

TEST_F(SiteCommandsTest, APullWhoseSnapshotCannotBeWrittenChangesNothing) {
  seed(linked());
  site_.on(kSnapshot, {200, R"({"biens":[],"locataires":[],"paiements":[],"charges":[]})"});
  fs_.fail(FaultyFileSystem::Step::kWrite);
  // The first write of a pull is the snapshot, so this fault strikes before a list is touched. A
  // failure of the later save, in contrast, leaves the pulled lists in memory.
  EXPECT_EQ(pull_snapshot(ctx_).error(),
            "Sauvegarde locale impossible : No space left on device (os error 28)");
  EXPECT_EQ(memory(), linked());
  EXPECT_FALSE(std::filesystem::exists(state_file()));
}

// The preview reads the backup as the pull does and tells, list by list, the
// local count and the count after a pull; it changes nothing at all.
TEST_F(SiteCommandsTest, ThePreviewCountsWhatAPullWouldLeaveAndChangesNothing) {
  const AppState local = linked();
  // The payment has the key "id" twice, which makes its list unreadable. The preview must
  // therefore show the local count for payments, as a pull would leave them.
  const std::string two_biens =
      R"({"biens":[{"id":"x","nom":"X"},{"id":"y","nom":"Y"}],"locataires":[],)"
      R"("paiements":[{"id":"p","bien_id":"x","locataire_id":"l","mois":1,"annee":2026,"montant":1,"id":"q"}],)"
      R"("charges":[{"id":"c","bien_id":"x","montant":1},{"id":"d","bien_id":"x","montant":2},{"id":"e","bien_id":"x","montant":3}]})";
  struct Case {
    std::string answer;
    json expected;
  };
  // The pairs are the local count and the count after a pull. In the first row, two properties
  // replace one, three charges replace one, and the tenants go from 1 to 0. In the second, the
  // empty property list and the lists not sent keep their 1. In the third, the "empty" mark
  // overrides the empty tenant list.
  const Case cases[] = {
      {two_biens,
       {{"biens", {1, 2}}, {"charges", {1, 3}}, {"locataires", {1, 0}}, {"paiements", {1, 1}}}},
      {R"({"biens":[],"locataires":[]})",
       {{"biens", {1, 1}}, {"charges", {1, 1}}, {"locataires", {1, 0}}, {"paiements", {1, 1}}}},
      {R"({"empty":true,"locataires":[]})",
       {{"biens", {1, 1}}, {"charges", {1, 1}}, {"locataires", {1, 1}}, {"paiements", {1, 1}}}},
  };
  for (const Case& c : cases) {
    seed(local);
    site_.on(kSnapshot, {200, c.answer});
    const std::size_t sent = site_.requests().size();
    CommandResult r = apercu_sauvegarde(ctx_);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->value, c.expected) << c.answer;
    EXPECT_EQ(r->text(), write_compact(c.expected));
    // Exactly one request goes out for a preview, and it is the same GET that a pull makes.
    EXPECT_EQ(site_.requests().size(), sent + 1);
    EXPECT_EQ(site_.requests().back().method, "GET");
    EXPECT_EQ(site_.requests().back().target, kSnapshot);
  }
  site_.on(kSnapshot, {500, "panne"});
  EXPECT_EQ(apercu_sauvegarde(ctx_).error(), "Site HTTP 500 Internal Server Error: panne");
  site_.on(kSnapshot, {200, "<html>"});
  EXPECT_EQ(apercu_sauvegarde(ctx_).error(), "JSON: expected value at line 1 column 1");
  // The two failures above were returned to the caller but not recorded, unlike those of a ping.
  EXPECT_EQ(memory(), local);  // not even the sync marks
  EXPECT_FALSE(std::filesystem::exists(dir()));
}

// Each kind of answer has its own limit; beyond it, or nested too deep, the
// answer is refused in one sentence and the ping remembers why.
TEST_F(SiteCommandsTest, AnswersTooLargeOrTooDeepAreRefused) {
  seed(linked());
  const std::string large = "Réponse du site trop volumineuse (plus de 64 Kio) : elle n’a pas été lue.";
  const std::string deep = "Réponse du site trop imbriquée : elle n’a pas été lue.";
  struct Case {
    std::string answer;
    std::string expected;
  };
  // The size limit is inclusive: two brackets and 65,534 spaces are exactly 64 KiB and pass, one
  // space more is refused. For nesting, 127 levels pass and 200 do not.
  const Case cases[] = {
      {"[" + std::string(64 * 1024 - 2, ' ') + "]", ""},
      {"[" + std::string(64 * 1024 - 1, ' ') + "]", large},
      {std::string(200, '[') + std::string(200, ']'), deep},
      {std::string(127, '[') + std::string(127, ']'), ""},
  };
  for (const Case& c : cases) {
    site_.on(kPing, {200, c.answer});
    CommandResult r = ping_site(ctx_);
    EXPECT_EQ(r ? "" : r.error(), c.expected) << c.answer.size();
    // A good ping clears last_error, so the empty text expected for success fits here as well.
    EXPECT_EQ(memory().sync.last_error, c.expected);
  }
  // The backup may be large: a snapshot of as many values as records are
  // taken is read, and a pull of one that is no portfolio changes no list;
  // one more is refused before anything is read.
  std::string zeros = "{\"paiements\":[0";
  // Starts at 1 because the text already holds one zero: the list ends up with exactly kMaxRecords
  // values, the largest count that is still read.
  for (std::size_t i = 1; i < kMaxRecords; ++i) zeros += ",0";
  site_.on(kSnapshot, {200, zeros + "]}"});
  // The pull succeeds, but a zero is no payment record, so the list is unreadable and the local
  // payments stay.
  ASSERT_TRUE(pull_snapshot(ctx_));
  EXPECT_EQ(memory().paiements, linked().paiements);
  // One value more goes over the limit, and now the pull itself fails instead of setting the list
  // aside.
  site_.on(kSnapshot, {200, zeros + ",0]}"});
  EXPECT_EQ(pull_snapshot(ctx_).error(),
            "Sauvegarde trop volumineuse : 200\u202F000 enregistrements au plus");
  EXPECT_EQ(memory().paiements, linked().paiements);
  site_.on(kSnapshot, {200, std::string(200, '[') + std::string(200, ']')});
  EXPECT_EQ(pull_snapshot(ctx_).error(), deep);
}

// The token comes back in no message the site sent, whatever its case or
// encoding (URL or JSON escapes); keys and the pulled records are as sent.
TEST_F(SiteCommandsTest, TheTokenIsMaskedInTheSitesMessages) {
  AppState start = linked();
  // Stored with outer spaces and a capital, to show that the search for the token ignores both.
  start.sync.token = " Tok-123 ";
  seed(start);
  // Four forms of the token: upper case, a key, a percent-encoded hyphen inside other text, and
  // JSON escapes that decode to "tok-123". The key is left alone, since renaming it would change
  // the structure of the answer.
  site_.on(kPing, {200, R"({"echo":"TOK-123","tok-123":["x Tok%2d123 y"],"u":"\u0074ok\u002D123"})"});
  CommandResult ping = ping_site(ctx_);
  ASSERT_TRUE(ping) << ping.error();
  EXPECT_EQ(ping->value,
            json({{"echo", "[token]"}, {"tok-123", {"x [token] y"}}, {"u", "[token]"}}));

  site_.on(kSnapshot, {200, R"({"stored":"tok-123"})"});
  CommandResult push = push_snapshot(ctx_);
  ASSERT_TRUE(push) << push.error();
  EXPECT_EQ(push->value, json({{"stored", "[token]"}}));

  site_.on(kPing, {403, "jeton tok%2d123 inconnu"});
  EXPECT_EQ(ping_site(ctx_).error(), "Site HTTP 403 Forbidden: jeton [token] inconnu");
  // The text is masked before it is stored, so the token does not reach last_error in the state
  // file either.
  EXPECT_EQ(saved().sync.last_error, "Site HTTP 403 Forbidden: jeton [token] inconnu");

  // Pulled records are the user's own data: masking them would write "[token]" into the portfolio
  // for good.
  site_.on(kSnapshot, {200, R"({"biens":[{"id":"b","nom":"Maison TOK-123","notes":"tok-123"}]})"});
  ASSERT_TRUE(pull_snapshot(ctx_));
  EXPECT_EQ(memory().biens.at(0).nom, "Maison TOK-123");
  EXPECT_EQ(saved().biens.at(0).notes, "tok-123");
}

// Short tokens mask the site's messages once, after their JSON is decoded,
// and nothing else: not the keys, not the application's own sentences, not
// the records of a pull.
TEST_F(SiteCommandsTest, AShortTokenMasksOnlyTheSitesMessagesAndOnlyOnce) {
  struct Case {
    std::string token;
    int status;
    std::string body;
    std::string expected;
  };
  // With the token "t", a second pass would find the "t" of "[token]" itself and give
  // "[[token]oken]". In a JSON body, string values are masked, while keys, spacing and numbers
  // such as 2025 stay. A body that is no JSON is masked as plain text, so "at" becomes "a[token]".
  // The status line before it is left alone.
  const Case cases[] = {
      {"t", 500, R"({"error":"t","detail":"\u0074"})",
       R"(Site HTTP 500 Internal Server Error: {"error":"[token]","detail":"[token]"})"},
      {"e", 401, R"({"error": "bad", "token": "\u0065"})",
       R"(Site HTTP 401 Unauthorized: {"error": "bad", "token": "[token]"})"},
      {"2025", 503, R"({"retry":"2025-01-01","n":2025})",
       R"(Site HTTP 503 Service Unavailable: {"retry":"[token]-01-01","n":2025})"},
      {"t", 503, "<h1>down at</h1>", "Site HTTP 503 Service Unavailable: <h1>down a[token]</h1>"},
  };
  for (const Case& c : cases) {
    AppState start = linked();
    start.sync.token = c.token;
    seed(start);
    site_.on(kPing, {c.status, c.body});
    CommandResult r = ping_site(ctx_);
    EXPECT_EQ(r ? "ok" : r.error(), c.expected) << c.token;
    EXPECT_EQ(saved().sync.last_error, c.expected) << c.token;

    // These records contain the tokens of the rows above: "t" in "Studio test", "e" in "Eve",
    // "2025" in the date. They must arrive unchanged.
    site_.on(kSnapshot, {200, R"({"biens":[{"id":"b2025","nom":"Studio test"}],)"
                              R"("locataires":[{"id":"l","bien_id":"b2025","nom":"Eve",)"
                              R"("loyer":1,"debut":"2025-01-01"}]})"});
    ASSERT_TRUE(pull_snapshot(ctx_)) << c.token;
    EXPECT_EQ(saved().biens.at(0).nom, "Studio test");
    EXPECT_EQ(saved().locataires.at(0).debut, "2025-01-01");
  }
  // The application's own sentence is never masked.
  AppState unset = linked();
  // The sentence expected below has a "t" in "site" and in "manquante", so masking it by mistake
  // would show.
  unset.sync.token = "t";
  unset.sync.base_url = "";
  seed(unset);
  EXPECT_EQ(ping_site(ctx_).error(), "URL du site manquante.");
  EXPECT_EQ(memory().sync.last_error, "URL du site manquante.");
}

TEST_F(SiteCommandsTest, APoisonedLockStopsEveryCommand) {
  seed(linked());
  // The exception comes back as a failed Result instead of leaving with_lock, but the lock stays
  // poisoned from then on.
  Result<int> crash = held_.with_lock([](Workspace&) -> Result<int> { throw std::runtime_error("boom"); });
  ASSERT_FALSE(crash);
  EXPECT_EQ(save_sync("https://x.example", "t", ctx_).error(), kPoisonedLock);
  EXPECT_EQ(ping_site(ctx_).error(), kPoisonedLock);
  EXPECT_EQ(push_snapshot(ctx_).error(), kPoisonedLock);
  EXPECT_EQ(pull_snapshot(ctx_).error(), kPoisonedLock);
  // The commands give up at the lock, before they contact the site, so not even a ping goes out.
  EXPECT_EQ(site_.connections(), 0);
  EXPECT_FALSE(std::filesystem::exists(state_file()));
}

}  // namespace
}  // namespace verandel
