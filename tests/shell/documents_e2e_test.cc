// The landlord's documents from the window: the landlord's form, the PDF
// receipt beside a payment with its file actions on the status line, the
// year's table with its totals and its export, and the IRL revision shown
// before it is applied. Records are seeded through the bridge; the rest is
// clicks and typing.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "e2e_fixture.h"
#include "support/temp_dir.h"

namespace verandel::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using verandel::testing::read_file;

// The page puts a no-break space before the euro sign and a narrow one between thousands, so
// expected texts must hold these exact characters: an ordinary space would make the comparisons
// fail.
constexpr const char* kNbsp = "\u00a0";
constexpr const char* kThin = "\u202f";

// Sends the commands in the order given, so a home must stand before its tenant, and a tenant
// before the payment. A refused command stops the seeding with its name and answer; the fatal
// assertion returns from this helper, not from the calling test.
template <class Test>
void seed(Test& test, const std::vector<std::pair<std::string, json>>& commands) {
  for (const auto& [name, args] : commands) {
    json answer = test.call(name, args);
    ASSERT_TRUE(answer.contains("ok")) << name << ": " << answer.dump();
  }
}

// Group is the concrete test class itself: the static session in SessionTest is then one per
// class, and the tests of one class share a HOME and its records.
template <class Group>
class DocumentsTest : public SessionTest<Group> {
 public:
  // Public, unlike the inherited invoke, because seed is a free function and can't reach protected
  // members.
  json call(const std::string& name, const json& args) { return this->invoke(name, args); }

 protected:
  // The page drawn again from the workspace, as at start.
  void reload() {
    // Records seeded through the bridge are looked for on the page only after this. Navigating
    // alone isn't enough: wait_ready holds the test until the status line reads "Prêt" again.
    this->wd().navigate("verandel://app/");
    this->wait_ready();
  }
  bool files_offered() {
    // Reads the element's live hidden property, so a true result means the file buttons are on
    // offer. The element must exist in the page either way.
    return !this->wd().property(this->wd().find("#status-files"), "hidden").template get<bool>();
  }
};

// ---- the landlord and the PDF receipt ----

class LandlordAndReceiptTest : public DocumentsTest<LandlordAndReceiptTest> {};

// Follows the landlord's record from the typed fields to the workspace, to the file on disk and
// back into the form.
TEST_F(LandlordAndReceiptTest, TheLandlordFormSavesWhatReceiptsPrint) {
  click("nav button[data-view=sync]");
  fill("#bailleur-nom", "Jeanne Dupont");
  fill("#bailleur-adresse", "3 rue des Lilas\uE007" "75011 Paris");  // Enter starts a line
  fill("#bailleur-ville", "Paris");
  click("#form-bailleur button[type=submit]");
  // wait_status gives back the last text seen, so a failure prints what the status line really
  // said. Waiting here also keeps the workspace from being read before the save is done.
  EXPECT_EQ(wait_status("Bailleur enregistré : il figure sur les quittances."),
            "Bailleur enregistré : il figure sur les quittances.");
  json view = invoke("load_workspace", json::object());
  // The whole object is compared, so an extra or missing field fails too. The Enter typed in the
  // address must come back as a newline.
  EXPECT_EQ(view["ok"]["bailleur"],
            json({{"adresse", "3 rue des Lilas\n75011 Paris"}, {"nom", "Jeanne Dupont"},
                  {"ville", "Paris"}}));
  // The workspace answer could come from memory; this looks for the record in the file itself.
  EXPECT_NE(read_file(data_dir() / "state.json").find("\"bailleur\""), std::string::npos);

  reload();
  // After the reload the fields no longer hold what was typed, so these values come from the saved
  // record.
  EXPECT_EQ(value_of("#bailleur-nom"), "Jeanne Dupont");
  EXPECT_EQ(value_of("#bailleur-adresse"), "3 rue des Lilas\n75011 Paris");
  EXPECT_EQ(value_of("#bailleur-ville"), "Paris");
}

TEST_F(LandlordAndReceiptTest, APdfReceiptIsWrittenBesideThePaymentAndOfferedToOpen) {
  // The payment of 830 equals the rent of 780 plus 50 of charges, which makes it paid in full. Its
  // id is fixed so that the name of the PDF can be foretold below.
  seed(*this, {{"save_bailleur", {{"payload", {{"nom", "Jeanne Dupont"},
                                               {"adresse", "3 rue des Lilas"},
                                               {"ville", "Paris"}}}}},
               {"save_bien", {{"payload", {{"id", "b"}, {"nom", "T2 Gare"}}}}},
               {"save_locataire", {{"payload", {{"id", "l"}, {"bien_id", "b"}, {"nom", "Zoé"},
                                                {"loyer", 780}, {"charges", 50}}}}},
               {"save_paiement", {{"payload", {{"id", "1a2b3c4d-pay"}, {"bien_id", "b"},
                                               {"locataire_id", "l"}, {"mois", 7},
                                               {"annee", 2026}, {"montant", 830}}}}}});
  reload();
  // Checked before the click, so that the offer seen later is known to come from writing the
  // receipt.
  EXPECT_FALSE(files_offered());
  click("nav button[data-view=loyer]");
  // The receipt is the PDF only, named after the payment: paid in full, a
  // "Quittance".
  EXPECT_TRUE(wd().find_all("#pay-list button[data-quit]").empty());
  EXPECT_EQ(text_of("#pay-list button[data-quit-pdf]"), "Quittance");
  click("#pay-list button[data-quit-pdf]");
  // The name holds the year, the month on two digits (7 gives 07) and the first eight characters
  // of the payment's id: "1a2b3c4d-pay" gives 1a2b3c4d.
  const fs::path pdf = data_dir() / "exports" / "quittance-2026-07-1a2b3c4d.pdf";
  const std::string written = "Quittance PDF écrite : " + pdf.string();
  EXPECT_EQ(wait_status(written), written);
  // A PDF file opens with this signature; the rest of the content isn't examined here.
  EXPECT_EQ(read_file(pdf).substr(0, 5), "%PDF-");
  EXPECT_TRUE(files_offered());
  EXPECT_EQ(text_of("#btn-open-file"), "Ouvrir");
  EXPECT_EQ(text_of("#btn-show-file"), "Afficher dans le dossier");

  // The window hands the desktop only files of its exports folder.
  json refused = invoke("ouvrir_export", {{"path", "/etc/passwd"}});
  EXPECT_EQ(refused["error"],
            "Seuls les fichiers écrits par Verandel dans son dossier exports s'ouvrent d'ici");
  // This file exists and belongs to the program, yet lies beside the exports folder, not in it:
  // being in the data directory isn't enough.
  refused = invoke("afficher_export", {{"path", (data_dir() / "state.json").string()}});
  EXPECT_TRUE(refused.contains("error")) << refused.dump();

  // Another message on the status line takes the offer away.
  click("nav button[data-view=sync]");
  // The form was filled from the seeded landlord at the reload, so it can be sent without typing.
  click("#form-bailleur button[type=submit]");
  wait_status("Bailleur enregistré : il figure sur les quittances.");
  // Polled rather than read once, as the buttons may be hidden a moment after the text changes.
  EXPECT_TRUE(wait_until([&] { return !files_offered(); }));
}

// ---- the year's table and the IRL revision ----

class YearAndRevisionTest : public DocumentsTest<YearAndRevisionTest> {};

TEST_F(YearAndRevisionTest, TheYearViewShowsTheFiguresWithTheirTotalsAndExportsThem) {
  // For 2026 the payments add up to 750 + 750 + 500; the 2025 payment is there to show that
  // another year stays out of the totals. Only b1 has a loan payment and a property tax.
  seed(*this, {{"save_bien", {{"payload", {{"id", "b1"}, {"nom", "T2 Gare"},
                                           {"credit_mensualite", 100}}}}},
               {"save_bien", {{"payload", {{"id", "b2"}, {"nom", "Studio"}}}}},
               {"save_locataire", {{"payload", {{"id", "l1"}, {"bien_id", "b1"}, {"nom", "Zoé"},
                                                {"loyer", 700}, {"charges", 50}}}}},
               {"save_locataire", {{"payload", {{"id", "l2"}, {"bien_id", "b2"}, {"nom", "Lou"},
                                                {"loyer", 500}, {"charges", 0}}}}},
               {"save_paiement", {{"payload", {{"id", ""}, {"bien_id", "b1"}, {"locataire_id", "l1"},
                                               {"mois", 1}, {"annee", 2026}, {"montant", 750}}}}},
               {"save_paiement", {{"payload", {{"id", ""}, {"bien_id", "b1"}, {"locataire_id", "l1"},
                                               {"mois", 2}, {"annee", 2026}, {"montant", 750}}}}},
               {"save_paiement", {{"payload", {{"id", ""}, {"bien_id", "b2"}, {"locataire_id", "l2"},
                                               {"mois", 1}, {"annee", 2026}, {"montant", 500}}}}},
               {"save_paiement", {{"payload", {{"id", ""}, {"bien_id", "b2"}, {"locataire_id", "l2"},
                                               {"mois", 1}, {"annee", 2025}, {"montant", 500}}}}},
               {"save_charge", {{"payload", {{"id", ""}, {"bien_id", "b1"},
                                             {"categorie", "taxe_fonciere"}, {"libelle", "TF"},
                                             {"montant", 1234.5}}}}}});
  reload();
  click("nav button[data-view=annee]");
  ASSERT_TRUE(shown("annee"));
  fill("#annee-choix", "2026");
  click("#form-annee button[type=submit]");
  // The table is drawn anew for each answer: a cell found may be gone.
  const auto total = [&](const std::string& column) -> std::string {
    // A cell replaced between being found and being read raises an error; the empty text matches
    // no expected total, so wait_until simply tries again.
    try {
      return content_of("#annee-foot td[data-col=" + column + "]");
    } catch (const WebDriverError&) {
      return "";
    }
  };
  // Two payments of 750 less 50 of charges each, plus 500 without charges: 700 + 700 + 500 = 1
  // 900.
  const std::string rents = std::string("1") + kThin + "900,00";  // in euros, as its caption says
  // Once this total is right the 2026 table is drawn, so the cells below are read without waiting.
  EXPECT_TRUE(wait_until([&] { return total("loyers") == rents; })) << total("loyers");
  EXPECT_EQ(total("frais_gestion"), "40,00");  // two properties let
  EXPECT_EQ(total("taxe_fonciere"), std::string("1") + kThin + "234,50");
  // A loan paid monthly but not described: its interest is unknown, and said so.
  EXPECT_EQ(total("interets"), "—");
  // The unknown interest takes nothing off the result.
  EXPECT_EQ(total("resultat"), "625,50");  // 1 900 - 40 - 1 234,50
  EXPECT_EQ(wd().find_all("#annee-body tr").size(), 2u);
  const std::string head = content_of("#annee-head");
  for (const char* line : {"ligne 211", "ligne 222", "ligne 223", "ligne 224", "ligne 227",
                           "ligne 229", "ligne 230", "ligne 250"}) {
    EXPECT_NE(head.find(line), std::string::npos) << line << " in " << head;
  }
  // textContent joins the home's name and the note under it without a space, hence "GareIntérêts".
  EXPECT_EQ(content_of("#annee-body tr:first-child th"),
            "T2 GareIntérêts d'emprunt : renseignez le prêt");
  // Rents under 15 000 €: the micro-foncier figure beside the real regime's.
  EXPECT_EQ(content_of("#annee-notes"),
            "Micro-foncier : 1" + std::string(kThin) + "330,00" + kNbsp +
                "€ imposables (70 % des loyers reçus), au régime réel : 625,50" + kNbsp +
                "€.Intérêts d'emprunt : renseignez le prêt");

  // Another year, another table.
  fill("#annee-choix", "2025");
  click("#form-annee button[type=submit]");
  // Only the 500 paid for January 2025 counts here. Waiting for it also keeps the export click
  // from coming while the 2026 table is still shown.
  const std::string lou = "500,00";
  EXPECT_TRUE(wait_until([&] { return total("loyers") == lou; })) << total("loyers");

  click("#btn-export-annee");
  const fs::path exports = data_dir() / "exports";
  const std::string written =
      "Année 2025 exportée (biens et paiements, CSV) dans " + exports.string();
  EXPECT_EQ(wait_status(written), written);
  // The message is awaited first, so both files must already exist by the time it is shown.
  EXPECT_TRUE(fs::exists(exports / "annee-2025-biens.csv"));
  EXPECT_TRUE(fs::exists(exports / "annee-2025-paiements.csv"));
  EXPECT_TRUE(files_offered());
}

TEST_F(YearAndRevisionTest, TheRevisionShowsItsComputationBeforeItIsApplied) {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  // The first of January of last year, so the lease has run at least a year on whatever day the
  // test runs. tm_year counts from 1900: in 2026 it is 126, which gives 2025-01-01.
  const std::string debut = std::to_string(utc.tm_year + 1900 - 1) + "-01-01";
  seed(*this, {{"save_bien", {{"payload", {{"id", "b9"}, {"nom", "Maison"}}}}},
               {"save_locataire", {{"payload", {{"id", "l9"}, {"bien_id", "b9"}, {"nom", "Camille"},
                                                {"loyer", 780}, {"charges", 40},
                                                {"debut", debut}, {"irl_reference", 142.06}}}}}});
  reload();
  // rfind from position 0 tests for a prefix; the rest of the alert's text is left free.
  EXPECT_EQ(text_of("#irl-alerts .alert").rfind("Révision IRL possible — Camille", 0), 0u)
      << text_of("#irl-alerts");
  click("#irl-alerts button[data-irl=l9]");
  // The quarter of the new index first, then the index.
  EXPECT_TRUE(wait_until([&] { return content_of("#prompt-label").starts_with("Trimestre"); }))
      << content_of("#prompt-label");
  fill("#prompt-input", "T1 2026");
  click("#prompt-confirm");
  EXPECT_TRUE(wait_until([&] { return content_of("#prompt-label") == "Nouvel indice IRL"; }))
      << content_of("#prompt-label");
  fill("#prompt-input", "145,47");
  click("#prompt-confirm");
  // 780 × 145.47 / 142.06 is about 798.723, rounded to 798,72. The charges of 40 play no part.
  const std::string computation = std::string("780,00") + kNbsp + "€ × 145,47 / 142,06 = 798,72" +
                                  kNbsp + "€";
  // The computation must be on screen before the confirming click below, which is what applies it.
  EXPECT_TRUE(wait_until([&] { return content_of("#ask-details") == computation; }))
      << content_of("#ask-details");
  click("#ask-confirm");
  const std::string revised = "Loyer révisé pour Camille : " + computation;
  EXPECT_TRUE(wait_until([&] { return content_of("#status") == revised; })) << content_of("#status");

  json view = invoke("load_workspace", json::object());
  json tenant;
  // If no tenant has this id, tenant stays null and the comparisons below fail.
  for (const json& l : view["ok"]["locataires"])
    if (l["id"] == "l9") tenant = l;
  // The new rent and the index it was computed from are stored together, so 145.47 replaces 142.06
  // as the reference.
  EXPECT_EQ(tenant["loyer"], 798.72);
  EXPECT_EQ(tenant["irl_reference"], 145.47);
  EXPECT_EQ(tenant["irl_trimestre"], "T1 2026");
  EXPECT_EQ(view["ok"]["irl_indices"], json({{"T1 2026", 145.47}}));
  // With the revision applied, none is left in the workspace, and the alert goes from the page.
  EXPECT_EQ(view["ok"]["revisions_irl"], json::array());
  EXPECT_EQ(content_of("#irl-alerts"), "");
}


// ---- the landlord's calendar ----

class CalendarTest : public DocumentsTest<CalendarTest> {};

// "AAAA-MM-JJ" of the UTC day `days` from now.
std::string utc_day(int days) {
  // A negative count gives a past day. UTC has no clock changes, so 86400 seconds always move by
  // one calendar day.
  const std::time_t t = std::time(nullptr) + static_cast<std::time_t>(days) * 86400;
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buffer[16];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &utc);
  return buffer;
}

// A lease ended forty days ago leaves its deposit due since ten days; a G
// home may no longer be let since 2025. The portfolio opens on them, and
// the calendar lists them with the money at stake.
TEST_F(CalendarTest, WhatFallsDueSoonOpensThePortfolioAndTheCalendarListsIt) {
  // The lease must be saved before end_locataire can end it. The end date is relative to today, so
  // the deposit stays ten days late whenever the test runs.
  seed(*this, {{"save_bien", {{"payload", {{"id", "bg"}, {"nom", "T2 Gare"}, {"dpe_classe", "G"},
                                           {"dpe_date", "2023-03-15"}}}}},
               {"save_locataire", {{"payload", {{"id", "lg"}, {"bien_id", "bg"}, {"nom", "Julien Morel"},
                                                {"loyer", 700}, {"charges", 40},
                                                {"debut", "2025-06-01"}}}}},
               {"save_bien", {{"payload", {{"id", "bs"}, {"nom", "Studio"}}}}},
               {"save_locataire", {{"payload", {{"id", "ls"}, {"bien_id", "bs"}, {"nom", "Léa Martin"},
                                                {"loyer", 500}, {"debut", "2023-09-01"},
                                                {"depot", 1000}}}}},
               {"end_locataire", {{"id", "ls"}, {"fin", utc_day(-40)}}}});
  reload();
  // No click comes before this: the view must be the one the page opens on.
  ASSERT_TRUE(shown("today"));
  const std::string soon = content_of("#echeances-soon .alert");
  EXPECT_EQ(soon.rfind("À faire sous 30 jours", 0), 0u) << soon;
  // The amount is twelve rents of 700, without the 40 of charges.
  EXPECT_NE(soon.find("T2 Gare : location interdite dès le 1er janvier 2025 (classe G) · 8" +
                      std::string(kThin) + "400,00" + kNbsp + "€"),
            std::string::npos)
      << soon;
  EXPECT_NE(soon.find("Restituer le dépôt de garantie de Léa Martin · 1" +
                      std::string(kThin) + "000,00" + kNbsp + "€"),
            std::string::npos)
      << soon;

  click("#btn-voir-echeances");
  ASSERT_TRUE(shown("echeances"));
  // Collects each row's type in the order drawn, to be held against the workspace's own list.
  const json rows = wd().execute(
      "return [...document.querySelectorAll('#echeances-body tr')].map((r) => r.dataset.type);");
  json view = invoke("load_workspace", json::object());
  json types = json::array();
  for (const json& item : view["ok"]["echeances"]) types.push_back(item["type"]);
  // Comparing whole arrays checks number and order as well: the page may neither drop, add nor
  // rearrange an entry.
  EXPECT_EQ(rows, types);
  // Looks for the two seeded cases by type, leaving room for other entries in the list.
  EXPECT_NE(std::find(types.begin(), types.end(), "dpe_interdiction"), types.end()) << types;
  EXPECT_NE(std::find(types.begin(), types.end(), "depot"), types.end()) << types;
  EXPECT_NE(text_of("#echeances-body").find("Restituer le dépôt de garantie de Léa Martin"),
            std::string::npos);
  // Gives the picture the same status text whatever message stood there before.
  wd().execute("document.getElementById('status').textContent = 'Prêt';");
  const std::string png = save_screenshot(fs::path(VERANDEL_SCREENSHOT_DIR) / "echeances.png");
  // The eight bytes that open every PNG file.
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

}  // namespace
}  // namespace verandel::e2e
