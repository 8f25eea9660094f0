/*
 * Covers the `local` argument of ask_velisse, sent through the command dispatcher as JSON. With it
 * set, a question the site cannot answer is answered from the workspace's own data instead of the
 * general local brief. The first such answer after a new failure opens with a note saying it is
 * local, and the next one leaves it out. A fixed clock keeps the months owed the same on every
 * run.
 */
#include <gtest/gtest.h>

#include "analytics/figures.h"
#include "answerer/answerer.h"
#include "assistant/assistant.h"
#include "bridge/dispatcher.h"
#include "support/fake_site.h"
#include "support/json_value.h"
#include "support/workspace_fixture.h"

namespace verandel {
namespace {

using nlohmann::json;
using testing::FakeSite;
using testing::value_of;

constexpr const char* kChat = "/api/desktop/immo/velisse/chat";
constexpr const char* kNoToken = "Token desktop manquant. Collez-le dans Sync.";
const std::string kNote = "(réponse locale, sans connexion) ";

class LocalAnswerTest : public testing::WorkspaceTest {
 protected:
  // Only the address is stored here; clock_ is constructed before this body runs, though declared
  // below.
  LocalAnswerTest() { ctx_.clock = &clock_; }

  AppState workspace(std::string token = "") const {
    AppState s;
    s.sync.base_url = site_.base_url();
    s.sync.token = std::move(token);
    s.biens = {Bien{.id = "b1", .nom = "T2 Gare"}, Bien{.id = "b2", .nom = "Studio"}};
    // The lease starts in January but rent is followed from October 2026. October is paid in full
    // (650 + 50 = 700), so on 16 December only November and December are owed: 2 × 700 = 1400.
    s.locataires = {Locataire{.id = "l1", .bien_id = "b1", .nom = "Zoé Lambert", .loyer = 650,
                              .charges = 50, .actif = true, .debut = "2026-01-01",
                              .suivi_depuis = "2026-10"}};
    s.paiements = {Paiement{.id = "p1", .bien_id = "b1", .locataire_id = "l1", .mois = 10,
                            .annee = 2026, .montant = 700, .statut = "paye"}};
    return s;
  }

  // The reply the chat got, and the turns it added.
  std::string ask(const json& args) {
    // A failed command is recorded without stopping the test, and an empty string is returned in
    // place of the reply.
    CommandResult r = dispatch("ask_velisse", args, ctx_);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? value_of(*r)["response"].get<std::string>() : "";
  }

  const FixedClock clock_{CalendarDate{2026, 12, 16}};
  testing::NoProxyEnv no_proxy_;
  FakeSite site_;
};

TEST_F(LocalAnswerTest, WithoutATokenTheQuestionIsAnsweredAndTheFirstAnswerSaysItIsLocal) {
  seed(workspace());
  const std::string unpaid = "1 loyer de novembre 2026 manque : Zoé Lambert (700,00\u00a0€).";
  const std::string owed = "Zoé Lambert doit 1\u202f400,00\u00a0€ sur 2 mois : novembre 2026 "
                           "(700,00\u00a0€) et décembre 2026 (700,00\u00a0€).";
  EXPECT_EQ(ask({{"message", " Qui n'a pas payé en novembre ? "}, {"local", true}}), kNote + unpaid);
  // "Zoe" without its accent must still find Zoé Lambert. The failure is the same as before, so
  // the note is not repeated.
  EXPECT_EQ(ask({{"message", "Combien me doit Zoe ?"}, {"local", true}}), owed);

  AppState expected = workspace();
  // The note is part of the stored turn, not only of the returned reply, and the question is
  // stored trimmed.
  expected.chat = {ChatTurn{"user", "Qui n'a pas payé en novembre ?"}, ChatTurn{"velisse", kNote + unpaid},
                   ChatTurn{"user", "Combien me doit Zoe ?"}, ChatTurn{"velisse", owed}};
  expected.sync.last_error = kNoToken;
  EXPECT_EQ(memory(), expected);
  EXPECT_EQ(saved(), expected);
  EXPECT_EQ(site_.connections(), 0);
}

TEST_F(LocalAnswerTest, WithoutLocalTheLocalBriefStillAnswers) {
  // Absent, false and null all mean the same: no answer to the question itself, just the brief.
  for (const json& args : {json{{"message", "Qui n'a pas payé ?"}},
                           json{{"message", "Qui n'a pas payé ?"}, {"local", false}},
                           json{{"message", "Qui n'a pas payé ?"}, {"local", nullptr}}}) {
    seed(workspace());
    EXPECT_EQ(ask(args), local_brief(workspace())) << args.dump();
  }
  seed(workspace());
  // Any other type is refused while the arguments are read, so no turn is added to the chat.
  for (const json& local : {json("oui"), json(1), json::array()}) {
    CommandResult r = dispatch("ask_velisse", {{"message", "Aide"}, {"local", local}}, ctx_);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind("Commande ask_velisse : argument `local` invalide : ", 0), 0u) << r.error();
  }
  EXPECT_TRUE(memory().chat.empty());
}

TEST_F(LocalAnswerTest, TheSiteAnswersWhenItCanAndANewFailureOpensANewLocalConversation) {
  seed(workspace("tok-1"));
  site_.on(kChat, {200, R"({"response":"Réponse du site."})"});
  EXPECT_EQ(ask({{"message", "Bonjour"}, {"local", true}}), "Réponse du site.");

  site_.on(kChat, {500, "panne"});
  const std::string vacant = "1 bien est vacant : Studio.";
  // Zoé occupies b1, which leaves Studio as the one vacant property.
  EXPECT_EQ(ask({{"message", "Quels biens sont vacants ?"}, {"local", true}}), kNote + vacant);
  EXPECT_EQ(ask({{"message", "Et les vacants ?"}, {"local", true}}), vacant);
  EXPECT_EQ(memory().sync.last_error, "Site HTTP 500 Internal Server Error: panne");

  // A failure of another kind: the site was reached again in between.
  site_.on(kChat, {200, "<html>"});
  EXPECT_EQ(ask({{"message", "biens vacants"}, {"local", true}}), kNote + vacant);
  // Four questions, four requests: `local` never skips the site, even right after a failure.
  EXPECT_EQ(site_.requests().size(), 4u);
}

}  // namespace
}  // namespace verandel
