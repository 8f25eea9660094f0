// The page's chat, sync form and site buttons driven through WebDriver in the
// real window, against a fake site on 127.0.0.1. The page is used as a person
// would; the bridge is called directly only to seed settings and records.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "e2e_fixture.h"
#include "e2e_process.h"
#include "support/fake_site.h"
#include "support/temp_dir.h"
#include "x11_window.h"

namespace verandel::e2e {
namespace {

using nlohmann::json;
using verandel::testing::FakeRequest;
using verandel::testing::FakeResponse;
using verandel::testing::FakeSite;
using verandel::testing::NoProxyEnv;
using verandel::testing::read_file;
using verandel::testing::TempDir;

const std::string kToken = "jeton-desktop-e2e";
const std::string kPing = "/api/desktop/immo/ping";
const std::string kChat = "/api/desktop/immo/velisse/chat";
const std::string kSnapshot = "/api/desktop/immo/snapshot";
const std::string kRentChip = "Quels loyers manquent ce mois-ci ?";
const std::string kEnter = "\xEE\x80\x87";  // the WebDriver key U+E007
// Without the site the page's questions are answered from the local figures;
// the first local answer of a conversation says so.
const std::string kLocalNote = "(réponse locale, sans connexion) ";
const std::string kNotAnswered =
    "Je ne sais pas répondre à cette question sans connexion. Sans connexion, je réponds à partir "
    "de vos chiffres : qui n'a pas payé, ce que doit un locataire, le total des impayés, les loyers "
    "encaissés et la ligne 211, le cash-flow, les charges de l'année, le crédit, les biens vacants, "
    "la prochaine révision IRL, la fin d'un bail et le dépôt de garantie, les DPE à risque et la "
    "prochaine action. Demandez « aide » pour des exemples.";
const std::regex kNoRentMissing(R"(Aucun loyer de [a-zéû]+ \d{4} ne manque\.)");

// A local answer without the note that opens a conversation.
std::string without_note(const std::string& text) {
  return text.rfind(kLocalNote, 0) == 0 ? text.substr(kLocalNote.size()) : text;
}

// A sync line with no error in it; a push or pull before may have left its time.
const std::regex kPingedLine(
    R"(Token présent\. Ping \d{4}-\d{2}-\d{2} \d{2}:\d{2} UTC\. (Sync \d{4}-\d{2}-\d{2} \d{2}:\d{2} UTC\. )?)");

// The status line names the view's next action in French.
std::string next_action_label(const std::string& code) {
  const std::pair<const char*, const char*> labels[] = {
      {"ajouter_premier_bien", "Ajouter un premier bien"},
      {"relancer_vacants", "Relancer les vacants"},
      {"encaisser_loyers_du_mois", "Encaisser les loyers du mois"},
      {"rien_de_bloquant", "Rien de bloquant"}};
  for (const auto& [from, to] : labels)
    if (code == from) return to;
  return "code inconnu " + code;
}

using Bubble = std::pair<std::string, std::string>;  // classes, text

// What the page and the program share in both groups below.
template <class Group>
class PageTest : public SessionTest<Group> {
 protected:
  using Base = SessionTest<Group>;
  using Base::click;
  using Base::content_of;
  using Base::invoke;
  using Base::wd;

  std::string ready_status() { return "Prêt · données dans " + this->data_dir().string(); }

  // The view, once every command sent so far has run: the program answers
  // bridge calls in the order they arrive.
  json settle() {
    invoke("load_workspace", json::object());
    json view = invoke("load_workspace", json::object());
    EXPECT_TRUE(view.contains("ok")) << view.dump();
    return view["ok"];
  }

  std::vector<Bubble> bubbles() {
    std::vector<Bubble> out;
    for (const std::string& bubble : wd().find_all("#chat .bubble")) {
      out.emplace_back(wd().property(bubble, "className").template get<std::string>(),
                       wd().property(bubble, "textContent").template get<std::string>());
    }
    return out;
  }

  void click_chip(const std::string& label) {
    for (const std::string& chip : wd().find_all("[data-chip]")) {
      if (wd().text(chip) == label) return wd().click(chip);
    }
    FAIL() << "pas de puce " << label;
  }

  // From now on every text the status line takes is kept, in order.
  void record_statuses() {
    wd().execute(
        "const status = document.getElementById('status');"
        "if (window.seenStatus) window.seenStatus.disconnect();"
        "window.seenTexts = [];"
        "window.seenStatus = new MutationObserver(() => window.seenTexts.push(status.textContent));"
        "window.seenStatus.observe(status, {childList: true, characterData: true, subtree: true});");
  }
  std::vector<std::string> recorded_statuses(std::size_t at_least) {
    json seen;
    wait_until([&] { return (seen = wd().execute("return window.seenTexts;")).size() >= at_least; });
    return seen.is_array() ? seen.get<std::vector<std::string>>() : std::vector<std::string>{};
  }

  bool status_starts_with(const std::string& prefix) {
    return content_of("#status").rfind(prefix, 0) == 0;
  }
};

// ---- no token stored: the assistant answers from the local figures ----

class OfflineAssistantTest : public PageTest<OfflineAssistantTest> {};

TEST_F(OfflineAssistantTest, WithoutATokenTheLocalAnswererAnswersAndTheSyncLineSaysWhy) {
  click("nav button[data-view=velisse]");
  std::vector<Bubble> before = bubbles();
  fill("#chat-text", "  Bonjour Velisse  " + kEnter);
  EXPECT_EQ(wait_status("Velisse a répondu · Ajouter un premier bien"),
            "Velisse a répondu · Ajouter un premier bien");

  std::vector<Bubble> after = bubbles();
  ASSERT_EQ(after.size(), before.size() + 2);
  EXPECT_EQ(after[after.size() - 2], Bubble("bubble user", "Bonjour Velisse"));
  EXPECT_EQ(after.back(), Bubble("bubble velisse", kLocalNote + kNotAnswered));
  EXPECT_EQ(value_of("#chat-text"), "");

  click("nav button[data-view=sync]");
  EXPECT_EQ(content_of("#sync-meta"), "Pas de token. Token desktop manquant. Collez-le dans Sync.");
  EXPECT_NE(read_file(data_dir() / "state.json").find("\"Bonjour Velisse\""), std::string::npos);
}

TEST_F(OfflineAssistantTest, ABlankMessageStaysInTheFieldAndAChipAsksAtOnce) {
  click("nav button[data-view=velisse]");
  std::vector<Bubble> before = bubbles();
  fill("#chat-text", "   ");
  click("#form-chat button[type=submit]");
  EXPECT_EQ(settle()["chat"].size(), before.size());
  EXPECT_EQ(bubbles(), before);
  EXPECT_EQ(value_of("#chat-text"), "   ");
  EXPECT_EQ(content_of("#status"), ready_status());

  click_chip("Loyers du mois");
  EXPECT_EQ(wait_status("Velisse a répondu · Ajouter un premier bien"),
            "Velisse a répondu · Ajouter un premier bien");
  std::vector<Bubble> after = bubbles();
  ASSERT_EQ(after.size(), before.size() + 2);
  EXPECT_EQ(after[after.size() - 2], Bubble("bubble user", kRentChip));
  EXPECT_EQ(after.back().first, "bubble velisse");
  EXPECT_TRUE(std::regex_match(without_note(after.back().second), kNoRentMissing)) << after.back().second;
  EXPECT_EQ(value_of("#chat-text"), "");
}

// ---- a token stored and a fake site on 127.0.0.1 ----

class SiteLinkTest : public PageTest<SiteLinkTest> {
 protected:
  static std::unique_ptr<NoProxyEnv>& no_proxy() {
    static std::unique_ptr<NoProxyEnv> unset;
    return unset;
  }
  static std::unique_ptr<FakeSite>& site() {
    static std::unique_ptr<FakeSite> shared;
    return shared;
  }
  static void SetUpTestSuite() {
    no_proxy() = std::make_unique<NoProxyEnv>();  // inherited by the driver and the program
    site() = std::make_unique<FakeSite>();
    PageTest::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    PageTest::TearDownTestSuite();
    site().reset();
    no_proxy().reset();
  }

  // Every test starts on a page loaded with the fake site and the token
  // stored, once the start-up ping and the reload after it are done.
  void SetUp() override {
    answer_normally();
    PageTest::SetUp();
    if (IsSkipped() || HasFailure()) return;
    json saved = invoke("save_sync", {{"baseUrl", site()->base_url()}, {"token", kToken}});
    ASSERT_TRUE(saved.contains("ok")) << saved.dump();
    std::size_t sent = site()->requests().size();
    wd().refresh();
    ASSERT_TRUE(wait_until([&] { return site()->requests().size() > sent; }));
    settle();
    quiet_site();
  }

  // The commands that ask the site run on a thread of their own: the test
  // starts once the site has had no new request for a moment and the page
  // says nothing is running.
  void quiet_site() {
    std::size_t seen = site()->requests().size();
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const std::size_t now = site()->requests().size();
      if (now == seen && content_of("#status").find("\u2026") == std::string::npos) return;
      seen = now;
    }
  }

  static void answer_normally() {
    site()->on(kPing, {200, R"({"contract":"immo-desktop-v1"})"});
    site()->on(kChat, {200, R"({"response":"Réponse du site."})"});
    site()->on(kSnapshot, {200, R"({"empty":true})"});
  }

  std::vector<FakeRequest> requests_since(std::size_t count) {
    std::vector<FakeRequest> all = site()->requests();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(count, all.size())), all.end()};
  }

  static void expect_token(const FakeRequest& request, const std::string& token) {
    EXPECT_EQ(request.header("Authorization"), "Bearer " + token) << request.target;
    EXPECT_EQ(request.header("X-Verandel-Desktop-Token"), token) << request.target;
  }

  std::vector<std::string> card_names() {
    std::vector<std::string> names;
    for (const std::string& card : wd().find_all("#bien-list .card h3")) {
      names.push_back(wd().property(card, "textContent").get<std::string>());
    }
    return names;
  }
};

TEST_F(SiteLinkTest, TheStartUpPingIsSilentAloneAndReloadsTheSyncLine) {
  // An earlier failure in the sync line, which only a reload after the ping clears.
  site()->on(kPing, {500, "panne"});
  click("nav button[data-view=sync]");
  click("#btn-ping");
  ASSERT_EQ(wait_status("Site HTTP 500 Internal Server Error: panne"),
            "Site HTTP 500 Internal Server Error: panne");
  answer_normally();

  std::size_t sent = site()->requests().size();
  wd().refresh();
  ASSERT_TRUE(wait_until([&] { return site()->requests().size() > sent; }));
  settle();
  std::vector<FakeRequest> requests = requests_since(sent);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, kPing);
  expect_token(requests[0], kToken);
  EXPECT_EQ(requests[0].body, "");
  EXPECT_EQ(content_of("#status"), ready_status());
  EXPECT_TRUE(std::regex_match(content_of("#sync-meta"), kPingedLine)) << content_of("#sync-meta");
}

// The window draws nothing while it waits for the site: the first view must be
// on screen before the start-up ping leaves, not after the site answers.
TEST_F(SiteLinkTest, TheFirstViewIsOnScreenWhileTheStartUpPingWaits) {
  const unsigned long window =
      wait_for_window(XServer::instance->display(), kWindowTitle, std::nullopt, kPatience);
  ASSERT_NE(window, 0u);
  const json box = wd().execute(
      "const r = document.getElementById('status').getBoundingClientRect();"
      "return [Math.floor(r.left), Math.floor(r.top), Math.ceil(r.width), Math.ceil(r.height)];");
  const auto status_pixels = [&] {
    return window_pixels(XServer::instance->display(), window, box[0], box[1], box[2], box[3]);
  };
  const std::string ready = status_pixels();
  ASSERT_FALSE(ready.empty());
  // Another line on screen first, so that only the new page's frame can match.
  wd().execute_async(
      "const done = arguments[arguments.length - 1];"
      "document.getElementById('status').textContent = 'Rechargement';"
      "requestAnimationFrame(() => setTimeout(() => done(true), 50));");
  ASSERT_TRUE(wait_until([&] { return status_pixels() != ready; }));

  FakeResponse slow(200, R"({"contract":"immo-desktop-v1"})");
  slow.delay = std::chrono::seconds(3);
  site()->on(kPing, slow);
  std::size_t sent = site()->requests().size();
  // Reloaded from a task of its own: the driver's answer must not wait for the ping.
  wd().execute("setTimeout(() => location.reload(), 0); return true;");
  ASSERT_TRUE(wait_until([&] { return site()->requests().size() > sent; }));
  // The page's frame may come a moment after the request leaves; it must be
  // on screen well before the site answers (three seconds).
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(wait_until([&] { return status_pixels() == ready; }))
      << "the status line is not on screen while the ping waits";
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(2500));

  answer_normally();
  settle();
  EXPECT_EQ(content_of("#status"), ready_status());
}

TEST_F(SiteLinkTest, StartingWithTheSiteOutOfReachShowsNoErrorButTheSyncLineSaysIt) {
  std::string gone = "http://127.0.0.1:" + std::to_string(free_loopback_port());
  ASSERT_TRUE(invoke("save_sync", {{"baseUrl", gone}, {"token", ""}}).contains("ok"));
  const std::string earlier = settle()["sync"]["last_ping"].get<std::string>();
  wd().refresh();
  wait_ready();
  // The ping leaves once the first view is shown.
  json view;
  wait_until([&] { return !(view = settle())["sync"]["last_error"].get<std::string>().empty(); });
  const std::string unreachable = "Réseau: error sending request for url (" + gone + kPing + ")";
  EXPECT_EQ(view["sync"]["last_error"], unreachable);
  EXPECT_EQ(content_of("#status"), ready_status());
  // The sync line is taken afresh after the ping, failed or not.
  const std::string line = "Token présent. Ping " + earlier + ". " + unreachable;
  wait_until([&] { return content_of("#sync-meta") == line; });
  EXPECT_EQ(content_of("#sync-meta"), line);
}

// The site holds the ping: the window goes on drawing and answering, says
// what runs, sends the ping once, and the local commands sent meanwhile are
// answered without waiting for it.
TEST_F(SiteLinkTest, WhileTheSiteHoldsAPingTheWindowAnswersAndSaysWhatRuns) {
  FakeResponse held(200, R"({"contract":"immo-desktop-lent"})");
  held.delay = std::chrono::seconds(4);
  site()->on(kPing, held);
  click("nav button[data-view=sync]");
  const unsigned long window =
      wait_for_window(XServer::instance->display(), kWindowTitle, std::nullopt, kPatience);
  ASSERT_NE(window, 0u);
  const json box = wd().execute(
      "const r = document.getElementById('status').getBoundingClientRect();"
      "return [Math.floor(r.left), Math.floor(r.top), Math.ceil(r.width), Math.ceil(r.height)];");
  const auto status_pixels = [&] {
    return window_pixels(XServer::instance->display(), window, box[0], box[1], box[2], box[3]);
  };
  const std::string before = status_pixels();
  ASSERT_FALSE(before.empty());
  std::size_t sent = site()->requests().size();
  click("#btn-ping");
  ASSERT_TRUE(wait_until([&] { return site()->requests().size() > sent; }));
  EXPECT_EQ(content_of("#status"), "Ping du site…");
  // On screen too, while the site still holds the ping.
  EXPECT_TRUE(wait_until([&] { return status_pixels() != before; }));
  EXPECT_EQ(content_of("#status"), "Ping du site…");
  EXPECT_EQ(wd().property(wd().find("#btn-ping"), "disabled"), true);
  EXPECT_EQ(wd().property(wd().find("#btn-push"), "disabled"), false);

  // A second click, and the page's ping action called again: no second request.
  click("#btn-ping");
  wd().execute("document.getElementById('btn-ping').disabled = false;"
               "document.getElementById('btn-ping').click();");
  // The window draws another view and runs a script meanwhile.
  click("nav button[data-view=loyer]");
  EXPECT_TRUE(shown("loyer"));
  EXPECT_EQ(wd().execute("return 6 * 7;"), 42);
  // A local command sent now never waits for the site: it is answered while
  // the ping is still held, and the ping's answer follows.
  json after = wd().execute_async(
      "const done = arguments[0];"
      "window.verandel.invoke('save_bien', {payload: {id: 'pendant', nom: 'Pendant le ping'}})"
      "  .then(v => done({biens: v.biens.length, status: document.getElementById('status').textContent}),"
      "        e => done({error: String(e)}));");
  EXPECT_EQ(after["biens"], 1) << after.dump();
  EXPECT_EQ(after["status"], "Ping du site…") << after.dump();
  EXPECT_TRUE(wait_until([&] { return content_of("#status") == "Site OK · immo-desktop-lent"; }))
      << content_of("#status");
  EXPECT_EQ(requests_since(sent).size(), 1u);
  EXPECT_EQ(wd().property(wd().find("#btn-ping"), "disabled"), false);
  answer_normally();
}

TEST_F(SiteLinkTest, APingSaysItRunsThenShowsItsContractUntilTheNextAction) {
  struct Case {
    std::string answer;
    std::string status;
  };
  const Case cases[] = {
      {R"({"contract":"immo-desktop-v2"})", "Site OK · immo-desktop-v2"},
      {R"({"ok":true})", "Site OK · pong"},
      {"[]", "Site OK · pong"},
  };
  click("nav button[data-view=sync]");
  // The start-up ping runs on the site's own thread: it is answered first.
  ASSERT_TRUE(wait_until([&] { return !site()->requests().empty(); }));
  ASSERT_TRUE(wait_until([&] { return content_of("#status").find("…") == std::string::npos; }));
  for (const Case& c : cases) {
    site()->on(kPing, {200, c.answer});
    std::size_t sent = site()->requests().size();
    record_statuses();
    click("#btn-ping");
    EXPECT_EQ(recorded_statuses(2), std::vector<std::string>({"Ping du site…", c.status}))
        << c.answer;
    settle();
    EXPECT_EQ(content_of("#status"), c.status);
    std::vector<FakeRequest> requests = requests_since(sent);
    ASSERT_EQ(requests.size(), 1u) << c.answer;
    EXPECT_EQ(requests[0].target, kPing);
    expect_token(requests[0], kToken);
    EXPECT_TRUE(std::regex_match(content_of("#sync-meta"), kPingedLine)) << content_of("#sync-meta");
  }
}

TEST_F(SiteLinkTest, APingThatFailsShowsItsErrorAndTheSyncLineFollows) {
  click("nav button[data-view=sync]");
  const std::string earlier = content_of("#sync-meta");
  ASSERT_TRUE(std::regex_match(earlier, kPingedLine)) << earlier;

  // The site answers 500.
  site()->on(kPing, {500, "Service indisponible"});
  std::size_t sent = site()->requests().size();
  click("#btn-ping");
  const std::string failure = "Site HTTP 500 Internal Server Error: Service indisponible";
  EXPECT_EQ(wait_status(failure), failure);
  EXPECT_EQ(requests_since(sent).size(), 1u);
  wait_until([&] { return content_of("#sync-meta") == earlier + failure; });
  EXPECT_EQ(content_of("#sync-meta"), earlier + failure);
  EXPECT_EQ(content_of("#status"), failure);
  click("#form-sync button[type=submit]");
  EXPECT_EQ(wait_status("Sync enregistrée."), "Sync enregistrée.");
  EXPECT_EQ(content_of("#sync-meta"), earlier + failure);

  // The site has stopped: its address, typed in the form, no longer answers.
  std::string gone = "http://127.0.0.1:" + std::to_string(free_loopback_port());
  fill("#sync-url", gone);
  click("#form-sync button[type=submit]");
  settle();
  sent = site()->requests().size();
  click("#btn-ping");
  const std::string unreachable = "Réseau: error sending request for url (" + gone + kPing + ")";
  EXPECT_EQ(wait_status(unreachable), unreachable);
  click("#form-sync button[type=submit]");
  EXPECT_EQ(wait_status("Sync enregistrée."), "Sync enregistrée.");
  EXPECT_EQ(content_of("#sync-meta"), earlier + unreachable);
  EXPECT_EQ(value_of("#sync-url"), gone);
  EXPECT_TRUE(requests_since(sent).empty());
}

TEST_F(SiteLinkTest, TheSyncFormKeepsTheStoredTokenWhenItsFieldIsEmpty) {
  click("nav button[data-view=sync]");
  EXPECT_EQ(value_of("#sync-url"), site()->base_url());
  wd().clear(wd().find("#sync-token"));
  click("#form-sync button[type=submit]");
  EXPECT_EQ(wait_status("Sync enregistrée."), "Sync enregistrée.");
  EXPECT_EQ(content_of("#sync-meta").rfind("Token présent. ", 0), 0u) << content_of("#sync-meta");

  std::size_t sent = site()->requests().size();
  click("#btn-ping");
  ASSERT_TRUE(wait_until([&] { return status_starts_with("Site OK"); }));
  std::vector<FakeRequest> requests = requests_since(sent);
  ASSERT_EQ(requests.size(), 1u);
  expect_token(requests[0], kToken);

  // A new token pasted with blanks around it replaces the old one, trimmed.
  fill("#sync-token", "  jeton-neuf  ");
  click("#form-sync button[type=submit]");
  EXPECT_EQ(wait_status("Sync enregistrée."), "Sync enregistrée.");
  EXPECT_EQ(value_of("#sync-token"), "  jeton-neuf  ");
  sent = site()->requests().size();
  wd().execute("document.getElementById('status').textContent = '';");
  click("#btn-ping");
  ASSERT_TRUE(wait_until([&] { return status_starts_with("Site OK"); }));
  requests = requests_since(sent);
  ASSERT_EQ(requests.size(), 1u);
  expect_token(requests[0], "jeton-neuf");
  EXPECT_EQ(read_file(data_dir() / "state.json").find(kToken), std::string::npos);
}

TEST_F(SiteLinkTest, AChipSendsItsPromptToTheSiteAndShowsTheAnswer) {
  site()->on(kChat, {200, R"({"response":"Il manque le loyer d'Ana."})"});
  click("nav button[data-view=velisse]");
  std::vector<Bubble> before = bubbles();
  std::size_t sent = site()->requests().size();
  click_chip("Loyers du mois");
  ASSERT_TRUE(wait_until([&] { return status_starts_with("Velisse a répondu · "); }));
  json view = settle();
  EXPECT_EQ(content_of("#status"),
            "Velisse a répondu · " + next_action_label(view["next_action"].get<std::string>()));

  std::vector<FakeRequest> requests = requests_since(sent);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, kChat);
  expect_token(requests[0], kToken);
  json body = json::parse(requests[0].body);
  EXPECT_EQ(body["message"], kRentChip);
  EXPECT_EQ(body["session_id"], "pzitqqb-stvp");
  EXPECT_EQ(body["context"], json({{"title", "Verandel Desktop"}, {"url", "/desktop"}}));
  // The summary the view shows, without what the tenants owe: the question
  // carries the summary's own seven members only.
  json summary = view["portfolio"];
  summary.erase("impayes_total");
  EXPECT_EQ(body["portfolio"], summary);

  std::vector<Bubble> after = bubbles();
  ASSERT_EQ(after.size(), before.size() + 2);
  EXPECT_EQ(after[after.size() - 2], Bubble("bubble user", kRentChip));
  EXPECT_EQ(after.back(), Bubble("bubble velisse", "Il manque le loyer d'Ana."));
  EXPECT_EQ(value_of("#chat-text"), "");
}

TEST_F(SiteLinkTest, WhenTheSiteFailsTheLocalAnswererAnswersAndTheSyncLineShowsWhy) {
  site()->on(kChat, {500, "Erreur interne"});
  click("nav button[data-view=velisse]");
  std::vector<Bubble> before = bubbles();
  std::size_t sent = site()->requests().size();
  fill("#chat-text", "  Où en est le T2 ?  ");
  record_statuses();
  click("#form-chat button[type=submit]");
  std::vector<std::string> statuses = recorded_statuses(2);
  json view = settle();
  EXPECT_EQ(statuses,
            std::vector<std::string>(
                {"Velisse lit…",
                 "Velisse a répondu · " + next_action_label(view["next_action"].get<std::string>())}));

  std::vector<FakeRequest> requests = requests_since(sent);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(json::parse(requests[0].body)["message"], "Où en est le T2 ?");
  std::vector<Bubble> after = bubbles();
  ASSERT_EQ(after.size(), before.size() + 2);
  EXPECT_EQ(after[after.size() - 2], Bubble("bubble user", "Où en est le T2 ?"));
  EXPECT_EQ(after.back().first, "bubble velisse");
  EXPECT_EQ(without_note(after.back().second), kNotAnswered);

  click("nav button[data-view=sync]");
  std::string line = content_of("#sync-meta");
  const std::string failure = "Site HTTP 500 Internal Server Error: Erreur interne";
  ASSERT_GE(line.size(), failure.size());
  EXPECT_EQ(line.substr(line.size() - failure.size()), failure) << line;
}

TEST_F(SiteLinkTest, APushSaysItRunsSendsTheFourListsAndKeepsItsStatus) {
  site()->on(kSnapshot, {200, R"({"stored":true})"});
  click("nav button[data-view=sync]");
  std::size_t sent = site()->requests().size();
  record_statuses();
  click("#btn-push");
  EXPECT_EQ(recorded_statuses(2),
            std::vector<std::string>({"Envoi de la sauvegarde…", "Portefeuille poussé vers le site."}));
  settle();
  EXPECT_EQ(content_of("#status"), "Portefeuille poussé vers le site.");
  std::vector<FakeRequest> requests = requests_since(sent);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, kSnapshot);
  expect_token(requests[0], kToken);
  json body = json::parse(requests[0].body);
  std::vector<std::string> keys;
  for (const auto& [key, value] : body.items()) keys.push_back(key);
  EXPECT_EQ(keys, std::vector<std::string>({"biens", "charges", "locataires", "paiements"}));
  EXPECT_NE(content_of("#sync-meta").find(" Sync "), std::string::npos) << content_of("#sync-meta");
}

// The pull is confirmed in the page's own dialog, with what the site's
// backup would leave against the local portfolio; declined, only that
// preview went to the site.
TEST_F(SiteLinkTest, APullDeclinedChangesNothingAndOneAcceptedReplacesTheLists) {
  ASSERT_TRUE(invoke("save_bien", {{"payload", {{"id", "local-1"}, {"nom", "Studio local"}}}})
                  .contains("ok"));
  std::size_t sent = site()->requests().size();
  wd().refresh();
  ASSERT_TRUE(wait_until([&] { return site()->requests().size() > sent; }));
  const json local = settle();
  click("nav button[data-view=sync]");
  const std::string saved = read_file(data_dir() / "state.json");
  const std::vector<std::string> cards = card_names();
  const std::string status = content_of("#status");
  const std::string line = content_of("#sync-meta");
  ASSERT_NE(std::find(cards.begin(), cards.end(), "Studio local"), cards.end());
  const auto count = [&](const char* list) { return std::to_string(local[list].size()); };

  const auto dialog_open = [&] {
    return wd().execute("return document.getElementById('ask-dialog').open;").get<bool>();
  };
  const auto details = [&] {
    std::vector<std::string> lines;
    for (const std::string& item : wd().find_all("#ask-details li"))
      lines.push_back(wd().property(item, "textContent").get<std::string>());
    return lines;
  };

  site()->on(kSnapshot, {200, R"({"biens":[{"id":"site-1","nom":"Maison du site","ville":"Sète"}],)"
                              R"("locataires":[{"id":"loc-1","bien_id":"site-1","nom":"Léa","loyer":700}],)"
                              R"("paiements":[],"charges":[]})"});
  sent = site()->requests().size();
  click("#btn-pull");
  ASSERT_TRUE(wait_until(dialog_open));
  EXPECT_EQ(content_of("#ask-question"), "Écraser le portefeuille local avec la sauvegarde du site ?");
  EXPECT_EQ(details(), (std::vector<std::string>{"Biens : " + count("biens") + " → 1",
                                                 "Locataires : " + count("locataires") + " → 1",
                                                 "Paiements : " + count("paiements") + " → 0",
                                                 "Charges : " + count("charges") + " → 0"}));
  EXPECT_EQ(content_of("#ask-confirm"), "Écraser le local");
  EXPECT_EQ(content_of("#ask-cancel"), "Annuler");
  EXPECT_EQ(wd().execute("return document.activeElement.id;"), "ask-cancel");
  click("#ask-cancel");
  ASSERT_TRUE(wait_until([&] { return !dialog_open(); }));
  settle();
  std::vector<FakeRequest> previewed = requests_since(sent);
  ASSERT_EQ(previewed.size(), 1u);
  EXPECT_EQ(previewed[0].method, "GET");
  EXPECT_EQ(previewed[0].target, kSnapshot);
  EXPECT_EQ(read_file(data_dir() / "state.json"), saved);
  EXPECT_EQ(card_names(), cards);
  EXPECT_EQ(content_of("#status"), status);
  EXPECT_EQ(content_of("#sync-meta"), line);

  sent = site()->requests().size();
  record_statuses();
  click("#btn-pull");
  ASSERT_TRUE(wait_until(dialog_open));
  click("#ask-confirm");
  EXPECT_EQ(recorded_statuses(2),
            std::vector<std::string>({"Lecture de la sauvegarde du site…", "Sauvegarde site tirée."}));
  std::vector<FakeRequest> requests = requests_since(sent);
  ASSERT_EQ(requests.size(), 2u);  // the preview, then the pull
  for (const FakeRequest& request : requests) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, kSnapshot);
    expect_token(request, kToken);
  }
  EXPECT_EQ(card_names(), std::vector<std::string>{"Maison du site"});
  EXPECT_NE(content_of("#sync-meta").find(" Sync "), std::string::npos) << content_of("#sync-meta");
  std::string pulled = read_file(data_dir() / "state.json");
  EXPECT_NE(pulled.find("\"Léa\""), std::string::npos);
  EXPECT_EQ(pulled.find("Studio local"), std::string::npos);
  // What the pull replaced is kept, and listed first.
  const std::vector<std::string> rows = [&] {
    std::vector<std::string> out;
    for (const std::string& row : wd().find_all("#snapshot-list .pay-row span"))
      out.push_back(wd().property(row, "textContent").get<std::string>());
    return out;
  }();
  ASSERT_FALSE(rows.empty());
  EXPECT_NE(rows[0].find(" · avant récupération du site · " + count("biens") + " bien(s) · "),
            std::string::npos)
      << rows[0];

  // Without a preview, the plain question is asked.
  site()->on(kSnapshot, {500, "panne"});
  click("#btn-pull");
  ASSERT_TRUE(wait_until(dialog_open));
  EXPECT_EQ(content_of("#ask-question"), "Écraser le portefeuille local avec la sauvegarde du site ?");
  EXPECT_TRUE(details().empty());
  click("#ask-cancel");
  ASSERT_TRUE(wait_until([&] { return !dialog_open(); }));
}

}  // namespace
}  // namespace verandel::e2e
