// The desktop program driven through WebDriver in a real window under Xvfb:
// the page is used as a person would (clicks, typing); the bridge is called
// directly only to seed records.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "support/temp_dir.h"
#include "x11_window.h"

namespace verandel::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using verandel::testing::read_file;
using verandel::testing::TempDir;

// Drives the desktop program in a real window and checks what the page shows, what the bridge
// answers and what reaches the data directory. Tests built on SessionTest share one window and
// workspace within their suite, so their order counts: those expecting no data directory come
// before the first save, and later ones build on records left by earlier ones. Records saved
// straight through the bridge are drawn by the page only after a refresh, hence the refresh and
// wait_ready after seeding. The last tests start their own processes on their own home
// directories.
std::string two_digits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

struct Today {
  int month;
  int year;
};

// The current month, 1 to 12, and full year in local time. tm_mon counts from 0 and tm_year from
// 1900, so December 2026 comes as 11 and 126.
Today local_today() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  return {parts.tm_mon + 1, parts.tm_year + 1900};
}

// The numbers of "_NET_WM_ICON = w, h, pixel, ..." as xprop prints them.
std::vector<unsigned long> icon_words(const std::string& text) {
  std::vector<unsigned long> words;
  // Reading starts after the equals sign; without one the result is empty. For "= 16, 16,
  // 4278190080" the loop collects three numbers, jumping from one run of digits to the next.
  std::size_t at = text.find('=');
  while (at != std::string::npos && at < text.size()) {
    at = text.find_first_of("0123456789", at);
    if (at == std::string::npos) break;
    // At the end of the text this is npos: substr then takes all that is left, and the loop
    // condition ends the loop.
    std::size_t end = text.find_first_not_of("0123456789", at);
    words.push_back(std::stoul(text.substr(at, end - at)));
    at = end;
  }
  return words;
}

// ---- a fresh window on an empty data directory ----

class FreshWindowTest : public SessionTest<FreshWindowTest> {};

TEST_F(FreshWindowTest, AnEmptyWorkspaceShowsItsInvitationAndCreatesNothing) {
  EXPECT_EQ(text_of("#status"), "Prêt · données dans " + data_dir().string());
  EXPECT_EQ(text_of("#cf-total"), "0 € / mois");
  EXPECT_EQ(text_of("#cf-note"), "0 bien(s) · 0 vacant(s) · local");
  EXPECT_EQ(text_of("#bien-list"), "Aucun bien. Ajoutez le premier — ça reste sur cette machine.");
  auto alerts = wd().find_all("#today-alerts .alert");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(wd().text(alerts[0]), "Aujourd'hui — rien de bloquant. Velisse peut relire le cash-flow.");
  EXPECT_TRUE(wd().find_all("#pay-bien option").empty());
  EXPECT_EQ(wd().title(), "Verandel Desktop");
  // Opening the window and drawing the empty view must not create the directory; the first save
  // does that.
  EXPECT_FALSE(fs::exists(data_dir()));
}

TEST_F(FreshWindowTest, TheWindowOpensAtItsSizeWithItsTitleAndKeepsItsMinimum) {
  json rect = wd().window_rect();
  EXPECT_EQ(rect["width"], 1280);
  EXPECT_EQ(rect["height"], 860);

  TempDir scratch;
  // Without a process id the title alone picks the window. Tests that start a copy themselves pass
  // its id, since the windows share one title.
  const unsigned long found =
      wait_for_window(XServer::instance->display(), kWindowTitle, std::nullopt, kPatience);
  ASSERT_NE(found, 0u);
  const std::string window = std::to_string(found);

  // The icon comes from the theme (the build's icons beside the program):
  // square images drawn from the application's SVG, never a plain square.
  ChildProcess icon({find_program("xprop"), "-notype", "-len", "100000000", "-f", "_NET_WM_ICON",
                     "32c", " = $0+\n", "-id", window, "_NET_WM_ICON"},
                    {{"DISPLAY", XServer::instance->display()}}, scratch.path() / "icon");
  ASSERT_EQ(icon.wait_for(kPatience), 0);
  std::vector<unsigned long> words = icon_words(read_file(scratch.path() / "icon"));
  // The width and height must be there before the next lines index them.
  ASSERT_GE(words.size(), 2u);
  const unsigned long side = words[0];
  EXPECT_EQ(words[1], side);
  EXPECT_GE(side, 16u);
  // The first image takes two words for its size and one per pixel, so a side of 16 needs 2 + 256
  // = 258 words. Any further images behind it are ignored.
  ASSERT_GE(words.size(), 2 + side * side);
  std::set<unsigned long> colours(words.begin() + 2, words.begin() + 2 + side * side);
  // A square filled with one colour would give a single entry in the set.
  EXPECT_GT(colours.size(), 8u);

  // Asks for less than the minimum, so that the size read back is the one the window insists on.
  wd().set_window_rect(400, 300);
  // The resize takes effect some time after the request; reading at once could still give the
  // opening size.
  wait_until([&] { return wd().window_rect()["width"] != 1280; });
  rect = wd().window_rect();
  // Its minimum fits a 1024 × 700 screen less the desktop's panels.
  EXPECT_GE(rect["width"].get<int>(), 800);
  EXPECT_GE(rect["height"].get<int>(), 540);
  // The window is shared with the tests that follow, so it gets its opening size back.
  wd().set_window_rect(1280, 860);
}

TEST_F(FreshWindowTest, ThePageRunsUnderItsSecurityPolicy) {
  // The style sheet and the script are the page's own and they ran.
  EXPECT_EQ(wd().execute("return getComputedStyle(document.body).backgroundColor;"),
            "rgb(7, 17, 31)");
  // Inline script and any network access are refused by the policy.
  json refused = wd().execute_async(
      "const done = arguments[0]; const seen = [];"
      "document.addEventListener('securitypolicyviolation', e => seen.push(e.effectiveDirective));"
      "const s = document.createElement('script'); s.textContent = 'window.__inline = 1;';"
      "document.head.appendChild(s);"
      "fetch('http://127.0.0.1:9/').catch(() => {});"
      "setTimeout(() => done({inline: window.__inline === 1, seen: seen.sort()}), 500);");
  // The inline script would have set the flag had it run, so this checks the effect and not just
  // the reported violation.
  EXPECT_EQ(refused["inline"], false);
  EXPECT_EQ(refused["seen"], json({"connect-src", "script-src-elem"})) << refused.dump();
}

TEST_F(FreshWindowTest, TheViewNeverLeavesThePageNorOpensAWindow) {
  wd().execute("location.href = 'http://127.0.0.1:9/elsewhere';");
  // Assigning location.href only starts a navigation. The wait gives it time to happen before the
  // address is read.
  json still = wd().execute_async(
      "const done = arguments[0]; setTimeout(() => done(location.href), 500);");
  EXPECT_EQ(still, "verandel://app/");
  // A refused window.open returns null; the count of handles then confirms that no window appeared
  // anyway.
  EXPECT_EQ(wd().execute("return window.open('verandel://app/') === null;"), true);
  EXPECT_EQ(wd().window_handles().size(), 1u);
  EXPECT_EQ(wd().url(), "verandel://app/");
}

TEST_F(FreshWindowTest, AnyUnknownPathServesThePage) {
  wd().navigate("verandel://app/nulle/part");
  EXPECT_EQ(wd().title(), "Verandel Desktop");
  EXPECT_EQ(wd().execute("return document.getElementById('form-bien') !== null;"), true);
}

TEST_F(FreshWindowTest, TheBridgeIsThereOnEveryLoadAndRejectsWithPlainText) {
  wd().refresh();
  wait_ready();
  EXPECT_EQ(text_of("#status"), "Prêt · données dans " + data_dir().string());
  // The capital L makes this an unknown command: names are matched with their case. The error must
  // be a plain string that quotes the name, not an Error object.
  json unknown = invoke("Load_workspace", json::object());
  ASSERT_TRUE(unknown.contains("error")) << unknown.dump();
  ASSERT_TRUE(unknown["error"].is_string()) << unknown.dump();
  EXPECT_NE(unknown["error"].get<std::string>().find("Load_workspace"), std::string::npos);
  json loaded = invoke("load_workspace", json::object());
  ASSERT_TRUE(loaded.contains("ok")) << loaded.dump();
  EXPECT_TRUE(loaded["ok"]["biens"].is_array());
  EXPECT_FALSE(fs::exists(data_dir()));
}

TEST_F(FreshWindowTest, TheBridgeAnswersOnlyItsOwnScript) {
  // Another script of the page posting to the bridge's address, without the
  // key the bridge script holds, or with a wrong one, or by GET.
  json answers = wd().execute_async(
      "const done = arguments[0];"
      "const body = JSON.stringify({name: 'save_bien', args: {payload: {id: 'x', nom: 'Intrus'}}});"
      "const tries = [{method: 'POST', body},"
      "               {method: 'POST', body, headers: {'X-Verandel-Bridge': 'devine'}},"
      "               {method: 'GET', headers: {'X-Verandel-Bridge': 'devine'}}];"
      "Promise.all(tries.map(t => fetch('/.bridge', t).then(r => r.status, () => 'refused')))"
      "  .then(done);");
  // Any HTTP reply, even an error status, would put a number here. Only a fetch that rejects gives
  // "refused", so none of the three requests may be answered at all.
  EXPECT_EQ(answers, json({"refused", "refused", "refused"}));
  EXPECT_FALSE(fs::exists(data_dir()));
  json loaded = invoke("load_workspace", json::object());
  ASSERT_TRUE(loaded.contains("ok")) << loaded.dump();
  // The directory check covers the disk only; this one shows that the record did not enter the
  // workspace in memory either.
  EXPECT_EQ(loaded["ok"]["biens"], json::array());
}

TEST_F(FreshWindowTest, WithoutABusASecondLaunchOnAFreshDirectoryWritesNothing) {
  // No workspace yet, so nothing to lock: the second copy opens on the empty
  // workspace too, and neither writes before a save.
  TempDir scratch;
  ChildProcess second({kDesktop}, desktop_environment(home()), scratch.path() / "err");
  // Both copies carry the same title, so the process id is what keeps the test from closing the
  // first window.
  const unsigned long window =
      wait_for_window(XServer::instance->display(), kWindowTitle, second.pid(), kPatience);
  ASSERT_NE(window, 0u) << read_file(scratch.path() / "err");
  ASSERT_TRUE(ask_window_to_close(XServer::instance->display(), window));
  EXPECT_EQ(second.wait_for(kPatience), 0) << read_file(scratch.path() / "err");
  // The second copy has ended by now, so this also covers what a program does on closing: with no
  // data directory yet, it does not create one.
  EXPECT_FALSE(fs::exists(data_dir()));
  EXPECT_EQ(text_of("#status"), "Prêt · données dans " + data_dir().string());
}

// ---- records entered through the forms ----

class RecordFormsTest : public SessionTest<RecordFormsTest> {};

TEST_F(RecordFormsTest, ATenantNeedsItsPropertySavedFirst) {
  click("#btn-new-bien");
  ASSERT_TRUE(shown("bien"));
  fill("#loc-nom", "Camille Martin");
  click("#form-loc button[type=submit]");
  EXPECT_EQ(wait_status("Enregistrez d'abord le bien."), "Enregistrez d'abord le bien.");
  // The refusal must come before anything is stored: neither the tenant nor an unnamed property
  // may have been written.
  EXPECT_FALSE(fs::exists(data_dir()));
}

TEST_F(RecordFormsTest, PropertyTenantPaymentAndChargeBringTheirFiguresAndAlerts) {
  Today today = local_today();
  click("#btn-new-bien");
  fill("#bien-nom", "T2 Montpellier");
  fill("#bien-ville", "Montpellier");
  fill("#bien-cp", "34000");
  fill("#bien-credit", "200");
  click("#form-bien button[type=submit]");
  EXPECT_EQ(wait_status("Bien enregistré en local."), "Bien enregistré en local.");
  EXPECT_TRUE(shown("bien"));  // the tenant's form is right below
  click("nav button[data-view=today]");
  EXPECT_EQ(text_of("#bien-list .card h3"), "T2 Montpellier");
  EXPECT_EQ(text_of("#today-alerts"), "Vacants — T2 Montpellier");
  EXPECT_EQ(text_of("#cf-note"), "1 bien(s) · 1 vacant(s) · local");
  // At this point the property has 200 of credit and no tenant; its figure must carry the class
  // bad.
  EXPECT_EQ(wd().property(wd().find("#bien-list .card strong"), "className"), "bad");

  click("#bien-list .card");
  ASSERT_TRUE(shown("bien"));
  EXPECT_EQ(value_of("#bien-nom"), "T2 Montpellier");
  fill("#loc-nom", "Ana Lopez");
  fill("#loc-email", "ana@example.org");
  fill("#loc-loyer", "600");
  fill("#loc-charges", "50");
  // A lease starting on the first of the current month owes exactly one month, whatever day the
  // test runs. An earlier start would add months to the alert below.
  set_value("#loc-debut", std::to_string(today.year) + "-" + two_digits(today.month) + "-01");
  click("#form-loc button[type=submit]");
  EXPECT_EQ(wait_status("Locataire enregistré."), "Locataire enregistré.");
  // 600 of rent + 50 of charges − 200 of credit = 450.
  EXPECT_EQ(text_of("#cf-total"), "450 € / mois");
  std::string period = two_digits(today.month) + "/" + std::to_string(today.year);
  // The today view is hidden at this moment, and WebDriver returns no text for hidden elements, so
  // content_of is used in place of text_of.
  EXPECT_EQ(content_of("#today-alerts"),
            "Loyers en retard — Ana Lopez (" + period + " impayé) · total dû 650,00\u00a0€");

  click("nav button[data-view=loyer]");
  ASSERT_TRUE(shown("loyer"));
  EXPECT_EQ(text_of("#pay-bien option:checked"), "T2 Montpellier");
  EXPECT_EQ(text_of("#pay-loc option:checked"), "Ana Lopez");
  // The form proposes rent plus charges, 600 + 50, for the current month. It is submitted as it
  // stands, which settles the one month owed and clears the alert.
  EXPECT_EQ(value_of("#pay-montant"), "650");
  EXPECT_EQ(value_of("#pay-mois"), std::to_string(today.month));
  EXPECT_EQ(value_of("#pay-annee"), std::to_string(today.year));
  click("#form-pay button[type=submit]");
  EXPECT_EQ(wait_status("Paiement enregistré en local."), "Paiement enregistré en local.");
  EXPECT_EQ(row_lines("#pay-list"),
            std::vector<std::string>{period + " · T2 Montpellier · Ana Lopez · 650,00\u00a0€ · Payé"});
  EXPECT_EQ(content_of("#today-alerts"),
            "Aujourd'hui — rien de bloquant. Velisse peut relire le cash-flow.");

  click("#ch-cat option[value=taxe_fonciere]");
  fill("#ch-lib", "Taxe foncière 2026");
  fill("#ch-montant", "1200");
  click("#form-charge button[type=submit]");
  EXPECT_EQ(wait_status("Charge enregistrée (étalée / 12 dans le cash-flow)."),
            "Charge enregistrée (étalée / 12 dans le cash-flow).");
  EXPECT_EQ(row_lines("#ch-list"),
            std::vector<std::string>{
                "Chaque année · T2 Montpellier · Taxe foncière · Taxe foncière 2026 · "
                "1\u202f200,00\u00a0€ · —"});
  // The yearly 1200 counts for 1200 / 12 = 100 a month, taking 450 down to 350, while the list
  // above keeps the full amount.
  EXPECT_EQ(text_of("#cf-total"), "350 € / mois");
  EXPECT_EQ(value_of("#ch-lib"), "Taxe foncière 2026");

  // The page offers the PDF receipt only; without the landlord it is refused
  // with a way to the landlord's form.
  EXPECT_TRUE(wd().find_all("#pay-list button[data-quit]").empty());
  EXPECT_EQ(text_of("#pay-list button[data-quit-pdf]"), "Quittance");

  std::string saved = read_file(data_dir() / "state.json");
  EXPECT_NE(saved.find("\"Ana Lopez\""), std::string::npos);
  // The accented label must be found as it is typed here, so the file has to hold it as UTF-8 and
  // not as an escape sequence.
  EXPECT_NE(saved.find("\"Taxe foncière 2026\""), std::string::npos);
}

TEST_F(RecordFormsTest, DeletingAPropertyAsksFirst) {
  click("#btn-new-bien");
  fill("#bien-nom", "Studio à vendre");
  click("#form-bien button[type=submit]");
  wait_status("Bien enregistré en local.");
  // Reads textContent and not the visible text, because the first call happens while the property
  // form covers the list.
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& card : wd().find_all("#bien-list .card h3")) {
      out.push_back(wd().property(card, "textContent").get<std::string>());
    }
    return out;
  };
  auto open_card = [&] {
    click("nav button[data-view=today]");
    for (const auto& card : wd().find_all("#bien-list .card")) {
      if (wd().text(card).find("Studio à vendre") != std::string::npos) return wd().click(card);
    }
    // FAIL works only in a function returning void, so the lambda must keep that type; the return
    // of click above fits because it yields nothing.
    FAIL() << "carte introuvable";
  };
  auto dialog_open = [&] { return wd().execute("return document.getElementById('ask-dialog').open;"); };
  // The suite shares one workspace, so the test compares with this count instead of assuming that
  // its property is the only one.
  size_t before = names().size();

  open_card();
  click("#btn-del-bien");
  ASSERT_EQ(dialog_open(), true);
  EXPECT_EQ(content_of("#ask-question"), "Supprimer ce bien ainsi que ses locataires, loyers et charges ?");
  click("#ask-cancel");
  EXPECT_EQ(dialog_open(), false);
  EXPECT_TRUE(shown("bien"));
  // Asks the program itself, since an unchanged page would not prove that the cancelled deletion
  // was never sent.
  json kept = invoke("load_workspace", json::object());
  EXPECT_EQ(kept["ok"]["biens"].size(), before);

  click("#btn-del-bien");
  click("#ask-confirm");
  // The deletion is answered some time after the click; the switch to the today view marks its
  // end, and only then are the status and the cards read.
  wait_until([&] { return shown("today"); });
  EXPECT_TRUE(shown("today"));
  EXPECT_EQ(text_of("#status"), "Bien supprimé.");
  std::vector<std::string> after = names();
  EXPECT_EQ(after.size(), before - 1);
  EXPECT_EQ(std::find(after.begin(), after.end(), "Studio à vendre"), after.end());
}

// ---- seeded workspaces: markup in names, long payment lists, views ----

class SeededWorkspaceTest : public SessionTest<SeededWorkspaceTest> {};

TEST_F(SeededWorkspaceTest, MarkupInNamesShowsLiterally) {
  const std::string bien = "<b>Loft</b> & \"Quai\"";
  const std::string locataire = "<img src=x onerror=alert(1)>Zoé";
  json saved = invoke("save_bien", {{"payload", {{"id", "loft"}, {"nom", bien}}}});
  ASSERT_TRUE(saved.contains("ok")) << saved.dump();
  // The start date lies in the past and nothing has been paid, so the tenant is in arrears and the
  // name also reaches the alerts checked at the end.
  saved = invoke("save_locataire", {{"payload", {{"id", "zoe"}, {"bien_id", "loft"},
                                                {"nom", locataire}, {"loyer", 500},
                                                {"debut", "2025-01-01"}}}});
  ASSERT_TRUE(saved.contains("ok")) << saved.dump();
  wd().refresh();
  wait_ready();

  EXPECT_EQ(text_of("#bien-list .card h3"), bien);
  // Had the name been parsed as HTML, the heading would contain a b element; shown literally, it
  // has no child elements.
  EXPECT_TRUE(wd().find_all("#bien-list .card h3 *").empty());
  EXPECT_TRUE(wd().find_all("#bien-list img, #today-alerts img, #pay-loc img").empty());
  EXPECT_EQ(content_of("#pay-bien option"), bien);
  EXPECT_EQ(content_of("#pay-loc option"), locataire);
  EXPECT_NE(content_of("#today-alerts").find(locataire), std::string::npos);
}

// Builds on the property loft and the tenant zoe saved by the test before: their names are
// expected in the last row.
TEST_F(SeededWorkspaceTest, EveryPaymentIsListedNewestPeriodFirst) {
  for (int i = 1; i <= 25; ++i) {
    // Each payment has its own year, so no two share a period: i = 11 gives 12/2011, i = 12 gives
    // 01/2012 and i = 25 gives 02/2025. With an empty id each save adds a record instead of
    // replacing one.
    json payment = {{"id", ""},         {"bien_id", "loft"}, {"locataire_id", "zoe"},
                    {"mois", 1 + i % 12}, {"annee", 2000 + i}, {"montant", 100 + i},
                    {"statut", "paye"}};
    json saved = invoke("save_paiement", {{"payload", payment}});
    ASSERT_TRUE(saved.contains("ok")) << saved.dump();
  }
  // Entered last, for the oldest period: listed last.
  json oldest = {{"id", ""}, {"bien_id", "loft"}, {"locataire_id", "zoe"}, {"mois", 1},
                 {"annee", 1999}, {"montant", 99.5}, {"statut", "paye"}};
  ASSERT_TRUE(invoke("save_paiement", {{"payload", oldest}}).contains("ok"));
  wd().refresh();
  wait_ready();
  click("nav button[data-view=loyer]");
  // 25 from the loop and the one of 1999. Months still owed appear as rows too but are not counted
  // as payments.
  EXPECT_EQ(content_of("#pay-count"), "26 paiements");
  // Reads the rows afresh at each call, as scrolling changes them. With no rows it gives an empty
  // string, on which the caller's substr(0, 7) is still valid.
  const auto last_row = [&] {
    const std::vector<std::string> lines = row_lines("#pay-rows");
    return lines.empty() ? std::string() : lines.back();
  };
  // The months owed since (this tenant pays nothing now) come first, newest
  // period first.
  const std::vector<std::string> drawn = row_lines("#pay-rows");
  ASSERT_FALSE(drawn.empty());
  // Turns the leading MM/YYYY into a number that grows by one each month: 12/2011 gives 24144 and
  // 01/2012 gives 24145.
  const auto key = [](const std::string& line) {
    return std::stoi(line.substr(3, 4)) * 12 + std::stoi(line.substr(0, 2));
  };
  // Equal neighbours are allowed, as two rows may belong to the same month.
  for (std::size_t i = 1; i < drawn.size(); ++i) EXPECT_GE(key(drawn[i - 1]), key(drawn[i])) << drawn[i];
  // The browser limits the value to the end of the list. The rows there may be drawn only after
  // the scroll, hence the wait for the oldest period.
  wd().execute("document.getElementById('pay-list').scrollTop = 1e6;");
  wait_until([&] { return last_row().substr(0, 7) == "01/1999"; });
  EXPECT_EQ(last_row(),
            "01/1999 · <b>Loft</b> & \"Quai\" · <img src=x onerror=alert(1)>Zoé · 99,50\u00a0€ · Payé");
}

TEST_F(SeededWorkspaceTest, AfterASaveThePaymentFormStaysOnItsPropertyAndTenant) {
  for (const json& payload :
       {json{{"id", "sel-a"}, {"nom", "Sel A"}}, json{{"id", "sel-b"}, {"nom", "Sel B"}}}) {
    ASSERT_TRUE(invoke("save_bien", {{"payload", payload}}).contains("ok"));
  }
  // Each inner list is made of name and value pairs and becomes an object; the outer one holds
  // objects and so becomes an array.
  const json tenants = {
      {{"id", "sel-v"}, {"bien_id", "sel-a"}, {"nom", "Véra"}, {"loyer", 500}},
      {{"id", "sel-u"}, {"bien_id", "sel-a"}, {"nom", "Ugo"}, {"loyer", 510}},
      {{"id", "sel-t"}, {"bien_id", "sel-b"}, {"nom", "Théo"}, {"loyer", 700}, {"charges", 30}}};
  for (const json& tenant : tenants) {
    ASSERT_TRUE(invoke("save_locataire", {{"payload", tenant}}).contains("ok"));
  }
  wd().refresh();
  wait_ready();
  click("nav button[data-view=loyer]");
  const std::size_t bien_count = wd().find_all("#pay-bien option").size();

  // Another tenant of a property, then another property: after each save
  // the form is where the user left it.
  click("#pay-bien option[value=sel-a]");
  // Ugo was saved after Véra on the same property, so a form falling back to the first tenant
  // after the save would show Véra and fail the check.
  click("#pay-loc option[value=sel-u]");
  EXPECT_EQ(value_of("#pay-montant"), "510");
  click("#form-pay button[type=submit]");
  EXPECT_EQ(wait_status("Paiement enregistré en local."), "Paiement enregistré en local.");
  EXPECT_EQ(text_of("#pay-bien option:checked"), "Sel A");
  EXPECT_EQ(text_of("#pay-loc option:checked"), "Ugo");
  click("#pay-bien option[value=sel-b]");
  EXPECT_EQ(text_of("#pay-loc option:checked"), "Théo");
  // 700 of rent + 30 of charges.
  EXPECT_EQ(value_of("#pay-montant"), "730");
  // Both saves end with the same message. Without clearing it, wait_status would accept the one
  // left by the first save and the checks could run before the second is done.
  wd().execute("document.getElementById('status').textContent = '';");
  click("#form-pay button[type=submit]");
  EXPECT_EQ(wait_status("Paiement enregistré en local."), "Paiement enregistré en local.");
  EXPECT_NE(first_row("#pay-list").find("Sel B · Théo · 730,00\u00a0€"), std::string::npos)
      << first_row("#pay-list");
  EXPECT_EQ(text_of("#pay-bien option:checked"), "Sel B");
  EXPECT_EQ(text_of("#pay-loc option:checked"), "Théo");
  EXPECT_EQ(value_of("#pay-montant"), "730");
  // The lists are filled again after a save; the count shows that no option was added twice or
  // lost.
  EXPECT_EQ(wd().find_all("#pay-bien option").size(), bien_count);
}

// The window sends each view as its changes from the page's last one; what
// the page rebuilds must be the whole view, even when answers cross. (Asking
// for a whole view moves the window's reference, so each step first lets
// the page hold the latest view again.)
TEST_F(SeededWorkspaceTest, ViewsSentAsChangesAreTheWholeView) {
  // A page loaded afresh holds nothing: its first view comes whole.
  const auto whole = [&] {
    wd().refresh();
    return invoke("load_workspace", json::object())["ok"];
  };
  // Both saves are sent before either is answered. Promise.all returns the views in the order of
  // the calls, whichever answer arrives first, so the checks can rely on positions 0 and 1.
  const char* kTwoAtOnce =
      "const [first, second, done] = arguments;"
      "Promise.all([window.verandel.invoke('save_bien', {payload: first}),"
      "             window.verandel.invoke('save_bien', {payload: second})])"
      "  .then((views) => done(views), (e) => done(String(e)));";
  invoke("load_workspace", json::object());
  json crossed = wd().execute_async(
      kTwoAtOnce, json::array({json{{"id", "duo-1"}, {"nom", "Duo — un"}},
                               json{{"id", "duo-2"}, {"nom", "Duo · deux"}}}));
  ASSERT_TRUE(crossed.is_array()) << crossed.dump();
  // The first view holds duo-1 but not yet duo-2, so it is one property shorter: each answer shows
  // the workspace as it stood after its own save.
  EXPECT_EQ(crossed[0]["biens"].size() + 1, crossed[1]["biens"].size());
  EXPECT_EQ(crossed[1], whole());

  // The tenant and the payment belong to duo-1, so deleting it changes several lists in one
  // answer. The closing load_workspace follows another load and covers a view in which nothing has
  // changed.
  const json steps[] = {
      {"save_locataire", {{"payload", {{"id", "t"}, {"bien_id", "duo-1"}, {"nom", "Léa"}}}}},
      {"save_paiement", {{"payload", {{"id", ""}, {"bien_id", "duo-1"}, {"locataire_id", "t"},
                                      {"mois", 2}, {"annee", 2026}, {"montant", 480.5},
                                      {"statut", "paye"}}}}},
      {"save_charge", {{"payload", {{"id", ""}, {"bien_id", "duo-2"}, {"categorie", "autre"},
                                    {"libelle", "Été"}, {"montant", 90}}}}},
      {"delete_bien", {{"id", "duo-1"}}},
      {"load_workspace", json::object()},
  };
  for (const json& step : steps) {
    invoke("load_workspace", json::object());
    json answer = invoke(step[0], step[1]);
    ASSERT_TRUE(answer.contains("ok")) << step[0] << ": " << answer.dump();
    // The answer is taken before whole() reloads the page, which discards the view the changes
    // were applied to.
    EXPECT_EQ(answer["ok"], whole()) << step[0];
  }
}

TEST_F(SeededWorkspaceTest, TheRailSwitchesBetweenTheFiveViews) {
  // Ends with today, the view a page opens on, so that the very first click already has to change
  // something. The inner loop checks all five views after each click: exactly one is shown and has
  // its button marked active.
  for (const std::string view : {"bien", "loyer", "velisse", "sync", "today"}) {
    click("nav button[data-view=" + view + "]");
    for (const std::string other : {"today", "bien", "loyer", "velisse", "sync"}) {
      EXPECT_EQ(shown(other), other == view) << view << " / " << other;
      std::string classes = wd().property(wd().find("nav button[data-view=" + other + "]"),
                                          "className").get<std::string>();
      EXPECT_EQ(classes.find("active") != std::string::npos, other == view) << view;
    }
  }
}

// ---- the program that users launch ----

TEST(DesktopForUsersTest, CannotBeDrivenByWebDriver) {
  if (!XServer::instance->problem().empty()) GTEST_SKIP() << XServer::instance->problem();
  std::string service = find_program("WebKitWebDriver");
  if (service.empty()) GTEST_SKIP() << "WebKitWebDriver introuvable";
  TempDir home;
  int port = free_loopback_port();
  ChildProcess driver({service, "--port=" + std::to_string(port), "--host=127.0.0.1"},
                      desktop_environment(home.path()), XServer::instance->logs() / "refused.log");
  WebDriverClient client("http://127.0.0.1:" + std::to_string(port));
  // The driver needs a moment before it accepts requests; a session asked for too early would fail
  // for that reason and the test would prove nothing.
  ASSERT_TRUE(wait_until([&] { return client.ready(); }));
  // Bounds the wait for a session that is expected not to come about.
  client.set_timeout_seconds(10);
  EXPECT_THROW(client.new_session(kDesktop), WebDriverError);
  EXPECT_FALSE(client.has_session());
  driver.stop();  // the driver's process group holds the program it started
}

TEST(DesktopForUsersTest, ClosingTheWindowEndsWithStatus0AndWritesNothing) {
  if (!XServer::instance->problem().empty()) GTEST_SKIP() << XServer::instance->problem();
  TempDir home;
  // Error output goes to a directory of its own, so that the home directory holds only what the
  // program writes.
  TempDir scratch;
  fs::path data = home.path() / ".verandel-desktop";
  fs::create_directories(data);
  // Unreadable (a property id given as a number): opened on the default workspace.
  const std::string unreadable = R"({"sync": {}, "biens": [{"id": 1, "nom": "T2"}]})";
  verandel::testing::write_file(data / "state.json", unreadable);

  ChildProcess program({kDesktop}, desktop_environment(home.path()), scratch.path() / "err");
  const unsigned long window =
      wait_for_window(XServer::instance->display(), kWindowTitle, program.pid(), kPatience);
  ASSERT_NE(window, 0u) << read_file(scratch.path() / "err");
  ASSERT_TRUE(ask_window_to_close(XServer::instance->display(), window));
  EXPECT_EQ(program.wait_for(kPatience), 0) << read_file(scratch.path() / "err");
  // No record was saved, so the file must keep its exact bytes even though the window showed the
  // default workspace.
  EXPECT_EQ(read_file(data / "state.json"), unreadable);
  // Only the window's size is kept, for the next start.
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(data))
    names.push_back(entry.path().filename().string());
  // A directory iterator gives the entries in no particular order, so they are sorted before the
  // comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"state.json", "window-size"}));
}

// ---- without any display ----

TEST(DesktopWithoutDisplayTest, SaysSoInFrenchAndEndsWithStatus101) {
  TempDir home;
  TempDir scratch;
  EnvChanges env = desktop_environment(home.path());
  // nullopt takes the variable out of the child's environment, which is not the same as setting it
  // to an empty string.
  env["DISPLAY"] = std::nullopt;
  ChildProcess program({kDesktop}, env, scratch.path() / "err");
  ASSERT_EQ(program.wait_for(kPatience), 101);
  // Compares the whole error output, so an extra line from a library would fail the test too.
  EXPECT_EQ(read_file(scratch.path() / "err"),
            "Verandel Desktop: aucun affichage graphique disponible (DISPLAY ou WAYLAND_DISPLAY) : "
            "lancez Verandel Desktop depuis une session de bureau.\n");
  // The program gives up before touching the data directory.
  EXPECT_FALSE(fs::exists(home.path() / ".verandel-desktop"));
}

}  // namespace
}  // namespace verandel::e2e
