// The letters view in the window: the deposit's return of an ended lease,
// with the arrears proposed as its first deduction, its statement written
// and offered; the yearly charges statement shown and written; "Envoyer par
// e-mail" offered only for a tenant with an address. Records are seeded
// through the bridge; the rest is clicks and typing.
#include <gtest/gtest.h>

#include <string>

#include "e2e_fixture.h"

namespace verandel::e2e {
namespace {

using nlohmann::json;

// Each group of tests runs on its own HOME: one group per test here, so that
// each seeds its own workspace once.
template <class Group>
class LettersTest : public SessionTest<Group> {
 protected:
  void seed() {
    for (const auto& [name, args] : std::vector<std::pair<std::string, json>>{
             {"save_bailleur", {{"payload", {{"nom", "Jeanne Dupont"},
                                             {"adresse", "3 rue des Lilas"}, {"ville", "Paris"}}}}},
             {"save_bien", {{"payload", {{"id", "b"}, {"nom", "T2 Gare"}}}}},
             // Left at the end of January 2025 without paying it.
             {"save_locataire", {{"payload", {{"id", "l"}, {"bien_id", "b"}, {"nom", "Parti"},
                                              {"loyer", 700}, {"charges", 100},
                                              {"debut", "2025-01-01"}, {"depot", 1400}}}}},
             {"end_locataire", {{"id", "l"}, {"fin", "2025-01-31"}}},
             {"save_locataire", {{"payload", {{"id", "r"}, {"bien_id", "b"}, {"nom", "Resté"},
                                              {"email", "reste@example.org"}, {"loyer", 700},
                                              {"charges", 100}, {"actif", true},
                                              {"debut", "2025-02-01"}}}}},
             {"save_charge", {{"payload", {{"id", "c"}, {"bien_id", "b"}, {"categorie", "copro"},
                                           {"libelle", "Charges courantes"}, {"montant", 1200},
                                           {"recuperable", 365}}}}},
         }) {
      const json answer = this->invoke(name, args);
      ASSERT_TRUE(answer.contains("ok")) << name << ": " << answer.dump();
    }
    this->wd().navigate("verandel://app/");
    this->wait_ready();
    this->click("nav button[data-view=courriers]");
  }
  bool hidden(const std::string& css) {
    return this->wd().property(this->wd().find(css), "hidden").template get<bool>();
  }
  // Hidden from sight, whatever the element's own display.
  bool out_of_sight(const std::string& css) {
    return this->wd()
               .execute("return getComputedStyle(document.querySelector(arguments[0])).display;",
                        json::array({css}))
               .template get<std::string>() == "none";
  }
};

class DepositTest : public LettersTest<DepositTest> {};
class StatementTest : public LettersTest<StatementTest> {};

TEST_F(DepositTest, TheDepositIsReturnedLessTheArrearsAndItsStatementWritten) {
  seed();
  set_value("#cour-loc", "l");
  EXPECT_NE(content_of("#depot-info").find("À restituer au plus tard le 2025-02-28."),
            std::string::npos)
      << content_of("#depot-info");
  EXPECT_FALSE(hidden("#form-depot"));
  EXPECT_EQ(value_of(".retenue-libelle"), "Loyers et charges impayés");
  EXPECT_EQ(value_of(".retenue-montant"), "800");

  fill("#depot-date", "2025-02-20");
  click("#form-depot-save");
  EXPECT_EQ(wait_status("Restitution du dépôt enregistrée."), "Restitution du dépôt enregistrée.");
  const json view = invoke("load_workspace", json::object());
  EXPECT_EQ(view["ok"]["locataires"][0]["depot_restitution"],
            json({{"date", "2025-02-20"},
                  {"retenues", json::array({{{"libelle", "Loyers et charges impayés"},
                                             {"montant", 800.0}}})}}));
  EXPECT_NE(content_of("#depot-info").find("Restitution enregistrée le 2025-02-20."),
            std::string::npos);

  click("#btn-depot-pdf");
  wait_until([&] { return text_of("#status").rfind("Décompte du dépôt écrit : ", 0) == 0; });
  EXPECT_TRUE(std::filesystem::exists(data_dir() / "exports" / "restitution-depot-l.pdf"));
  EXPECT_FALSE(hidden("#status-files"));
  EXPECT_TRUE(hidden("#btn-mail-file"));  // no address for this tenant
  save_screenshot(std::filesystem::path("e2e-screens") / "courriers-depot.png");
}

TEST_F(StatementTest, TheChargesStatementIsShownThenWrittenAndOfferedByEmail) {
  seed();
  set_value("#cour-loc", "r");
  EXPECT_TRUE(out_of_sight("#form-depot"));  // a lease still running
  fill("#cour-annee", "2025");
  click("#btn-regul");
  EXPECT_EQ(wait_status("Régularisation calculée."), "Régularisation calculée.");
  // February to December 2025: 334 days of 365 of 365 recoverable; nothing
  // paid, no provisions.
  const std::string rows = content_of("#regul-rows");
  EXPECT_NE(rows.find("Copropriété"), std::string::npos) << rows;
  EXPECT_NE(rows.find("334,00"), std::string::npos) << rows;
  const std::string foot = content_of("#regul-foot");
  EXPECT_NE(foot.find("Reste à payer334,00"), std::string::npos) << foot;

  click("#btn-regul-pdf");
  wait_until([&] { return text_of("#status").rfind("Décompte de régularisation écrit : ", 0) == 0; });
  EXPECT_TRUE(std::filesystem::exists(data_dir() / "exports" /
                                      "regularisation-charges-2025-r.pdf"));
  EXPECT_FALSE(hidden("#btn-mail-file"));
  save_screenshot(std::filesystem::path("e2e-screens") / "courriers-regularisation.png");
}

}  // namespace
}  // namespace verandel::e2e
