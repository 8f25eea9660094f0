// A bank statement imported in the real window: "Importer un relevé…" asks
// the desktop for the file, the review shows what each line pays and why,
// and the ticked lines become payments in one save; the same file read again
// adds nothing. The bridge is called directly only to seed the portfolio.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "support/temp_dir.h"
#include "x11_window.h"

namespace verandel::e2e {
namespace {

using nlohmann::json;
using verandel::testing::read_file;

constexpr const char* kChooserTitle = "Importer un relevé bancaire";

struct Month {
  int mois;
  int annee;
};

// This month and the one before, in local time as the window counts them.
Month this_month() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_mon + 1, local.tm_year + 1900};
}
Month month_before(Month m) { return m.mois == 1 ? Month{12, m.annee - 1} : Month{m.mois - 1, m.annee}; }
std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

class StatementWindowTest : public SessionTest<StatementWindowTest> {
 protected:
  void seed(const std::string& name, const json& payload) {
    json answer = invoke(name, {{"payload", payload}});
    ASSERT_TRUE(answer.contains("ok")) << name << ": " << answer.dump();
  }

  // What the rows of the review show, cell by cell ("" for a cell holding a
  // selector: its chosen option's text instead).
  std::vector<std::vector<std::string>> review_rows() {
    return wd().execute(
        "return [...document.querySelectorAll('#releve-rows tr')].map(tr => [...tr.cells].map(td => {"
        "  const s = td.querySelector('select');"
        "  const c = td.querySelector('input[type=checkbox]');"
        "  if (s) return s.options[s.selectedIndex].textContent;"
        "  if (c) return (c.checked ? 'coché' : 'non coché') + (c.disabled ? ' (inactif)' : '');"
        "  return td.textContent; }));");
  }

  json review(const std::filesystem::path& file) {
    return wd().execute(
        "return import('./views/releve.js').then(m => m.reviewStatement(arguments[0]))"
        "  .then(() => true);",
        json::array({file.string()}));
  }

  json payments() { return json::parse(read_file(data_dir() / "state.json"))["paiements"]; }
};

// Two tenants owe last month; the statement pays one by name, the other by
// amount alone (proposed, left unticked) and holds a debit that pays nothing.
TEST_F(StatementWindowTest, TheStatementIsReviewedThenSavedOnceAndNeverTwice) {
  const Month now = this_month();
  const Month last = month_before(now);
  const std::string debut = std::to_string(last.annee) + "-" + two(last.mois) + "-01";
  seed("save_bien", {{"id", "gare"}, {"nom", "T2 Gare"}});
  // Due on the 28th: this month is not owed yet, whatever today's day.
  seed("save_locataire", {{"id", "martin"}, {"bien_id", "gare"}, {"nom", "Paul Martin"},
                          {"loyer", 600}, {"charges", 50}, {"debut", debut},
                          {"jour_echeance", 28}});
  seed("save_locataire", {{"id", "dupre"}, {"bien_id", "gare"}, {"nom", "Sophie Dupré"},
                          {"loyer", 800}, {"debut", debut}, {"jour_echeance", 28}});

  const testing::TempDir folder;
  const std::filesystem::path file = folder.path() / "releve.csv";
  const std::string day = "05/" + two(now.mois) + "/" + std::to_string(now.annee);
  std::ofstream(file) << "Compte courant n° 0001\n\n"
                         "Date;Libellé;Débit;Crédit\n" +
                             day + ";VIR SEPA MARTIN PAUL LOYER;;650,00\n" +
                             day + ";VIR SEPA M OU MME X;;800,00\n" +
                             day + ";PRLV EAU DU GRAND LYON;45,10;\n";

  wd().refresh();
  wait_ready();
  click("nav button[data-view=loyer]");
  EXPECT_TRUE(wd().execute("return document.getElementById('releve').hidden;").get<bool>());

  // The desktop's chooser opens; closed without a file, nothing happens.
  const std::string saved = read_file(data_dir() / "state.json");
  click("#btn-releve");
  const unsigned long chooser =
      wait_for_window(XServer::instance->display(), kChooserTitle, std::nullopt, kPatience);
  ASSERT_NE(chooser, 0u) << "pas de sélecteur de fichier";
  ASSERT_TRUE(ask_window_to_close(XServer::instance->display(), chooser));
  ASSERT_TRUE(wait_until([&] {
    return !wd().execute("return document.getElementById('btn-releve').disabled;").get<bool>();
  }));
  EXPECT_TRUE(wd().execute("return document.getElementById('releve').hidden;").get<bool>());
  EXPECT_EQ(read_file(data_dir() / "state.json"), saved);

  // The file as the chooser would have given it.
  ASSERT_EQ(review(file), true);
  const std::string owed = two(last.mois) + "/" + std::to_string(last.annee);
  const std::string period = "05/" + two(now.mois) + "/" + std::to_string(now.annee);
  EXPECT_EQ(content_of("#releve-resume"),
            "2 loyers rapprochés, 1 ligne sans correspondance, 0 déjà importée");
  EXPECT_EQ(content_of("#status"),
            "Relevé lu : 2 loyers rapprochés, 1 ligne sans correspondance, 0 déjà importée.");
  EXPECT_EQ(review_rows(),
            (std::vector<std::vector<std::string>>{
                {period, "VIR SEPA MARTIN PAUL LOYER", "650,00\u00a0€", "Paul Martin · " + owed,
                 "nom + montant exact", "coché"},
                {period, "VIR SEPA M OU MME X", "800,00\u00a0€", "Sophie Dupré · " + owed,
                 "montant exact seul", "non coché"},
                {period, "PRLV EAU DU GRAND LYON", "-45,10\u00a0€", "—", "", ""}}));
  EXPECT_EQ(text_of("#releve-save"), "Enregistrer 1 paiement");
  save_screenshot(VERANDEL_SCREENSHOT_DIR "/releve-review.png");

  // Ticking the amount-only line; then picking none for it unticks it; the
  // proposal again, ticked.
  click("#releve-rows tr[data-line='1'] input[type=checkbox]");
  EXPECT_EQ(text_of("#releve-save"), "Enregistrer 2 paiements");
  click("#releve-rows tr[data-line='1'] option[value='']");
  EXPECT_EQ(review_rows()[1][5], "non coché (inactif)");
  EXPECT_EQ(review_rows()[1][4], "");
  EXPECT_EQ(text_of("#releve-save"), "Enregistrer 1 paiement");
  click("#releve-rows tr[data-line='1'] option[value='p']");
  EXPECT_EQ(review_rows()[1][5], "coché");
  EXPECT_EQ(text_of("#releve-save"), "Enregistrer 2 paiements");

  click("#releve-save");
  EXPECT_EQ(wait_status("2 paiements enregistrés depuis le relevé."),
            "2 paiements enregistrés depuis le relevé.");
  EXPECT_TRUE(wd().execute("return document.getElementById('releve').hidden;").get<bool>());
  const json paid = payments();
  ASSERT_EQ(paid.size(), 2u);
  for (const json& p : paid) {
    EXPECT_EQ(p["mois"], last.mois);
    EXPECT_EQ(p["annee"], last.annee);
    EXPECT_EQ(p["statut"], "paye");
    EXPECT_EQ(p["date"], std::to_string(now.annee) + "-" + two(now.mois) + "-05");
    EXPECT_FALSE(p["ref_banque"].get<std::string>().empty());
  }
  EXPECT_EQ(paid[0]["locataire_id"], "martin");
  EXPECT_EQ(paid[0]["montant"], 650);
  EXPECT_EQ(paid[1]["locataire_id"], "dupre");
  EXPECT_EQ(paid[1]["montant"], 800);

  // The same file again: nothing left to save.
  const std::string after = read_file(data_dir() / "state.json");
  ASSERT_EQ(review(file), true);
  EXPECT_EQ(content_of("#releve-resume"),
            "0 loyer rapproché, 1 ligne sans correspondance, 2 déjà importées");
  EXPECT_EQ(review_rows()[0][3], "Déjà importée");
  EXPECT_EQ(review_rows()[1][3], "Déjà importée");
  EXPECT_EQ(text_of("#releve-save"), "Enregistrer 0 paiement");
  EXPECT_TRUE(wd().execute("return document.getElementById('releve-save').disabled;").get<bool>());
  click("#releve-close");
  EXPECT_TRUE(wd().execute("return document.getElementById('releve').hidden;").get<bool>());
  EXPECT_EQ(read_file(data_dir() / "state.json"), after);
}

}  // namespace
}  // namespace verandel::e2e
