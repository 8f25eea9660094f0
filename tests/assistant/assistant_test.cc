/*
 * Runs ask_velisse and fetch_brief against a fake HTTP site and checks what the caller gets, what
 * stays in memory and what reaches the state file. A test seeds a state, scripts the site's answer
 * for a route, runs the command, then often rebuilds the expected state from the same seed and
 * compares it whole, so a stray change in another field fails too. An accepted question adds a
 * user turn and a reply turn, whether the site or the local brief supplied the reply. Fetching a
 * brief must leave the state as it was.
 */
#include "assistant/assistant.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "analytics/figures.h"
#include "analytics/workspace_view.h"
#include "store/json_reader.h"
#include "support/fake_site.h"
#include "support/json_value.h"
#include "support/view_tree.h"
#include "support/workspace_fixture.h"

namespace verandel {
namespace {

using testing::workspace_view;

using nlohmann::json;
using testing::FakeSite;
using testing::FaultyFileSystem;
using testing::value_of;

constexpr const char* kChat = "/api/desktop/immo/velisse/chat";
constexpr const char* kBrief = "/api/desktop/immo/velisse/cockpit";
constexpr const char* kNoToken = "Token desktop manquant. Collez-le dans Sync.";
constexpr const char* kNoReply = "Velisse n'a rien renvoyé.";

class AssistantTest : public testing::WorkspaceTest {
 protected:
  // The seed is deliberately not blank: an old last_error and two sync dates show whether a
  // command keeps, replaces or clears them, and two earlier turns show that new ones are appended.
  // Of the two properties, b1 has an active tenant and b2 has none.
  AppState linked(std::string token = "tok-123") const {
    AppState s;
    s.sync = SyncState{site_.base_url(), std::move(token), "2024-01-01 10:00 UTC", "ancienne erreur",
                       "2024-01-02 11:00 UTC"};
    Bien gare;
    gare.id = "b1";
    gare.nom = "T2 Gare";
    gare.credit_mensualite = 300;
    Bien studio;
    studio.id = "b2";
    studio.nom = "Studio";
    Locataire zoe;
    zoe.id = "l1";
    zoe.bien_id = "b1";
    zoe.nom = "Zoé";
    zoe.loyer = 650;
    zoe.charges = 50;
    zoe.actif = true;
    s.biens = {gare, studio};
    s.locataires = {zoe};
    s.chat = {ChatTurn{"user", "avant"}, ChatTurn{"velisse", "réponse"}};
    return s;
  }

  // Members are built in this order and destroyed in reverse, so the proxy setting is in place
  // before the site starts and outlives it.
  testing::NoProxyEnv no_proxy_;
  FakeSite site_;
};

TEST_F(AssistantTest, ABlankMessageIsRefusedBeforeAnything) {
  seed(linked());
  // The last string mixes ASCII blanks with a no-break space and a line separator, so a trim that
  // knows only ASCII would let it through.
  for (const char* blank : {"", "   ", "\n\t\u00a0\u2028"}) {
    EXPECT_EQ(ask_velisse(blank, ctx_).error(), "Message vide");
  }
  EXPECT_EQ(memory(), linked());
  EXPECT_EQ(site_.connections(), 0);
  EXPECT_FALSE(std::filesystem::exists(state_file()));
}

TEST_F(AssistantTest, SendsOnlyTheTrimmedMessageWithTheSummaryAndFixedContext) {
  seed(linked());
  site_.on(kChat, {200, R"({"response":"Bonjour !"})"});
  ASSERT_TRUE(ask_velisse(" \n Combien ?\nEt ce mois-ci\t ", ctx_));

  const auto request = site_.requests().at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, kChat);
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  // Key order is checked on the raw text, because comparing parsed JSON objects ignores it.
  const std::string head =
      R"({"context":{"title":"Verandel Desktop","url":"/desktop"},"message":"Combien ?\nEt ce mois-ci","portfolio":)";
  EXPECT_EQ(request.body.substr(0, head.size()), head);
  // The summary is expected from a state that already holds the new question. Comparing the whole
  // object also rules out a fifth top-level field in the request.
  AppState asked = linked();
  asked.chat.push_back(ChatTurn{"user", "Combien ?\nEt ce mois-ci"});
  EXPECT_EQ(*parse_json(request.body),
            json({{"context", {{"title", "Verandel Desktop"}, {"url", "/desktop"}}},
                  {"message", "Combien ?\nEt ce mois-ci"},
                  {"portfolio", portfolio_resume(asked)},
                  {"session_id", "pzitqqb-stvp"}}));
}

TEST_F(AssistantTest, TheReplyIsTheResponseStringOrTheFallbackText) {
  struct Case {
    const char* answer;
    std::string reply;
  };
  // An empty string is a real reply and is kept. The fallback text is for a missing key, a value
  // that is not a string, or a root that is not an object. All of these are valid JSON with status
  // 200, so none counts as a site failure.
  const Case cases[] = {
      {R"({"response":"Tout va bien.","extra":1})", "Tout va bien."},
      {R"({"response":""})", ""},
      {R"({"reply":"ailleurs"})", kNoReply},
      {R"({"response":3})", kNoReply},
      {R"({"response":null})", kNoReply},
      {R"(["response"])", kNoReply},
      {R"("response")", kNoReply},
      {"null", kNoReply},
  };
  // Seeded once, so the chat grows from case to case: after the eighth it holds 2 + 8 × 2 = 18
  // turns.
  AppState expected = linked();
  seed(expected);
  for (const Case& c : cases) {
    site_.on(kChat, {200, c.answer});
    CommandResult r = ask_velisse("Question", ctx_);
    ASSERT_TRUE(r) << r.error();
    expected.chat.push_back(ChatTurn{"user", "Question"});
    expected.chat.push_back(ChatTurn{"velisse", c.reply});
    // An earlier failure stays in last_error; no sync mark moves.
    EXPECT_EQ(memory(), expected) << c.answer;
    EXPECT_EQ(saved(), expected) << c.answer;
    EXPECT_EQ(value_of(*r), json({{"response", c.reply}, {"workspace", workspace_view(expected)}})) << c.answer;
    // The position of the key is tested on the text, since the JSON comparison above cannot see
    // it.
    EXPECT_EQ(r->text().rfind("{\"response\":", 0), 0u);
  }
}

TEST_F(AssistantTest, ASiteFailureIsAnsweredFromTheLocalBrief) {
  struct Case {
    std::string token;
    int status;
    const char* body;
    std::string last_error;
  };
  // Three ways to fail: no token, an error status, and a 200 whose body is not JSON. Each must
  // leave its own message in last_error.
  const Case cases[] = {
      {"", 200, "{}", kNoToken},
      {"tok", 500, "panne", "Site HTTP 500 Internal Server Error: panne"},
      {"tok", 200, "<html>", "JSON: expected value at line 1 column 1"},
  };
  for (const Case& c : cases) {
    seed(linked(c.token));
    site_.on(kChat, {c.status, c.body});
    CommandResult r = ask_velisse("Où en suis-je ?", ctx_);
    ASSERT_TRUE(r) << r.error();
    AppState expected = linked(c.token);
    expected.chat.push_back(ChatTurn{"user", "Où en suis-je ?"});
    // The expected brief is taken with the question in the chat, but before the reply and the new
    // last_error are set.
    const std::string brief = local_brief(expected);
    expected.chat.push_back(ChatTurn{"velisse", brief});
    expected.sync.last_error = c.last_error;
    EXPECT_EQ(memory(), expected) << c.last_error;
    EXPECT_EQ(saved(), expected) << c.last_error;
    EXPECT_EQ(value_of(*r), json({{"response", brief}, {"workspace", workspace_view(expected)}}));
  }
  // Three cases but two requests: the case without a token must stop before the network.
  EXPECT_EQ(site_.requests().size(), 2u) << "no request without a token";
}

TEST_F(AssistantTest, AFailedSaveIsTheErrorAndBothTurnsStayInMemory) {
  seed(linked(""));
  fs_.fail(FaultyFileSystem::Step::kRename);
  // The expected message comes from persist itself, run on the same failing file system, so its
  // wording is not repeated here.
  const std::string save_error = [&] {
    // On a directory of its own: the workspace's takes the lock.
    testing::TempDir elsewhere;
    // Declared after the directory, so the HOME override ends before the directory object is
    // destroyed.
    testing::ScopedEnv home("HOME", elsewhere.path().string());
    Workspace probe;
    return persist(probe, fs_).error();
  }();
  ASSERT_FALSE(save_error.empty());

  // The save error replaces the reply in the result, but memory is not rolled back: two seeded
  // turns plus two new ones make four, and last_error still names the missing token, not the
  // failed save.
  EXPECT_EQ(ask_velisse("Allô", ctx_).error(), save_error);
  const AppState s = memory();
  ASSERT_EQ(s.chat.size(), 4u);
  EXPECT_EQ(s.chat[2], (ChatTurn{"user", "Allô"}));
  EXPECT_EQ(s.chat[3].role, "velisse");
  EXPECT_EQ(s.sync.last_error, kNoToken);
}

TEST_F(AssistantTest, FetchBriefHandsOnTheSiteAnswerUnchanged) {
  seed(linked());
  // Any valid JSON is passed on, even null, a bare number or an object saying success is false;
  // its shape is not judged.
  for (const char* answer : {"null", "[1,\"deux\"]", R"({"summary":"Site","success":false})", "7"}) {
    site_.on(kBrief, {200, answer});
    CommandResult r = fetch_brief(ctx_);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->value, *parse_json(answer));
  }
  EXPECT_EQ(site_.requests().back().method, "GET");
  EXPECT_EQ(memory(), linked());
  EXPECT_FALSE(std::filesystem::exists(state_file()));
}

TEST_F(AssistantTest, FetchBriefFallsBackToTheOfflineBriefAndRecordsNothing) {
  struct Case {
    AppState state;
    int status;
    const char* body;
  };
  AppState empty;
  empty.sync.base_url = site_.base_url();
  empty.sync.token = "tok";
  // The third case is an empty body with status 200, which is not valid JSON and so counts as a
  // failure.
  const Case cases[] = {
      {linked(""), 200, "{}"},
      {linked(), 502, "down"},
      {linked(), 200, ""},
      {empty, 500, ""},
  };
  for (const Case& c : cases) {
    seed(c.state);
    site_.on(kBrief, {c.status, c.body});
    const json offline = {{"next_action", suggested_next(c.state)},
                          {"offline", true},
                          {"success", true},
                          {"summary", local_brief(c.state)}};
    // The second call must give the same brief, which shows that the first failure left nothing
    // behind.
    for (int call = 0; call < 2; ++call) {
      CommandResult r = fetch_brief(ctx_);
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->value, offline);
    }
    EXPECT_EQ(memory(), c.state);
  }
  // The loop uses suggested_next on both sides, so this literal is what pins its result for an
  // empty portfolio.
  EXPECT_EQ(suggested_next(empty), "ajouter_premier_bien");
  EXPECT_FALSE(std::filesystem::exists(state_file()));
}

// The reply kept in the chat, the brief shown and the failure kept in
// last_error never carry the token, in any case or encoding; an answer
// beyond the assistant's limit is a failure, answered from the local brief.
TEST_F(AssistantTest, TheTokenNeverReachesTheChatTheBriefOrLastError) {
  seed(linked("Tok-123"));
  // The reply holds the token in upper case and then with its hyphen percent-encoded (%2d); both
  // must be masked although the stored token is spelled Tok-123.
  site_.on(kChat, {200, R"({"response":"Votre jeton TOK-123 (tok%2d123) est valide."})"});
  CommandResult r = ask_velisse("Mon jeton ?", ctx_);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->value["response"], "Votre jeton [token] ([token]) est valide.");
  EXPECT_EQ(memory().chat.back().text, "Votre jeton [token] ([token]) est valide.");

  site_.on(kBrief, {200, R"({"summary":"tok-123","tok-123":1})"});
  CommandResult brief = fetch_brief(ctx_);
  ASSERT_TRUE(brief) << brief.error();
  EXPECT_EQ(brief->value, json({{"summary", "[token]"}, {"tok-123", 1}}));

  site_.on(kChat, {401, "jeton Tok%2D123 refusé"});
  ASSERT_TRUE(ask_velisse("Encore ?", ctx_));
  EXPECT_EQ(saved().sync.last_error, "Site HTTP 401 Unauthorized: jeton [token] refusé");

  // The text alone is exactly 256 KiB; the 15 characters of JSON around it take the body past the
  // limit.
  site_.on(kChat, {200, R"({"response":")" + std::string(256 * 1024, 'x') + R"("})"});
  ASSERT_TRUE(ask_velisse("Long ?", ctx_));
  EXPECT_EQ(memory().sync.last_error,
            "Réponse du site trop volumineuse (plus de 256 Kio) : elle n’a pas été lue.");
  EXPECT_EQ(memory().chat.back().text, local_brief(memory()));
}

// A one-letter token masks the site's texts, once, after their escapes are
// read, and never the key that holds the reply.
TEST_F(AssistantTest, AShortTokenMasksTheReplyButNotItsKey) {
  seed(linked("e"));
  site_.on(kChat, {200, R"({"response":"Bonjour, r\u00e9el : \u0065t le"})"});
  CommandResult r = ask_velisse("Salut", ctx_);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->value["response"], "Bonjour, ré[token]l : [token]t l[token]");
  EXPECT_EQ(saved().chat.back().text, "Bonjour, ré[token]l : [token]t l[token]");
  site_.on(kBrief, {200, R"({"summary":"le"})"});
  CommandResult brief = fetch_brief(ctx_);
  ASSERT_TRUE(brief) << brief.error();
  EXPECT_EQ(brief->value, json({{"summary", "l[token]"}}));
}

TEST_F(AssistantTest, APoisonedLockStopsBothCommands) {
  seed(linked());
  // An exception thrown under the lock comes back as a failed result and leaves the lock poisoned
  // for later commands.
  Result<int> crash = held_.with_lock([](Workspace&) -> Result<int> { throw std::runtime_error("boom"); });
  ASSERT_FALSE(crash);
  EXPECT_EQ(ask_velisse("Bonjour", ctx_).error(), kPoisonedLock);
  // A blank message gets the lock error too, so the lock is checked before the message.
  EXPECT_EQ(ask_velisse("  ", ctx_).error(), kPoisonedLock);
  EXPECT_EQ(fetch_brief(ctx_).error(), kPoisonedLock);
  EXPECT_EQ(site_.connections(), 0);
}

}  // namespace
}  // namespace verandel
