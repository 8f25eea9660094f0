// Correcting records and ending a tenancy in the real window, as a person
// would: the rows' "Modifier" and "Supprimer", the page's own questions, the
// payment asked twice for one month, and a tenant who leaves. The bridge is
// called directly only to seed records.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "support/temp_dir.h"

namespace verandel::e2e {
namespace {

using nlohmann::json;
using verandel::testing::read_file;

// Drives the records pages of the real window and checks each result twice, in what the page shows
// and in the state.json that was written. A test seeds its records through the bridge, reloads the
// page so that it sees them, then clicks and types as a person would. The tests share one session
// and its workspace, so each uses ids and property names of its own and looks only for its own
// rows. After an action they wait for the status line or the dialog before reading the file, since
// the page works on its own time.
class RecordsWindowTest : public SessionTest<RecordsWindowTest> {
 protected:
  // For the commands that take their record under "payload"; the others, such as end_locataire, go
  // through invoke directly. A failed ASSERT here leaves only this helper, and the test itself
  // goes on.
  void seed(const std::string& name, const json& payload) {
    json answer = invoke(name, {{"payload", payload}});
    ASSERT_TRUE(answer.contains("ok")) << name << ": " << answer.dump();
  }
  // Seeding goes past the page, which keeps what it drew before, so a test reloads after its last
  // seed and before its first click.
  void reload() {
    wd().refresh();
    wait_ready();
  }

  // An empty row is what row_with gives when nothing matches. Exactly one button has to match, so
  // a click can't land on a neighbour's.
  void click_in(const std::string& row, const std::string& css) {
    ASSERT_FALSE(row.empty()) << "ligne introuvable";
    auto buttons = wd().find_all_in(row, css);
    ASSERT_EQ(buttons.size(), 1u) << css;
    wd().click(buttons[0]);
  }

  // Takes the bare id, without "#", and gives the labels in the order shown, not the options'
  // values.
  std::vector<std::string> option_texts(const std::string& select) {
    return wd().execute("return [...document.getElementById(arguments[0]).options]"
                        "  .map(o => o.textContent);",
                        json::array({select}));
  }

  // Also takes a bare id. The "open" property of a dialog element is true only while it is shown.
  bool dialog_open(const std::string& id) {
    return wd().property(wd().find("#" + id), "open") == true;
  }
  // Gives an empty string when the focused element has no id.
  std::string focused() {
    return wd().execute("return document.activeElement.id;").get<std::string>();
  }

  // Reads the file again on every call, so it shows what is on disk at that moment; wait for the
  // page's status first.
  json saved_state() { return json::parse(read_file(data_dir() / "state.json")); }
  // Keeps the file's order and returns copies. The state is const here, and operator[] on a const
  // json creates nothing, so the list must exist in the file, even if empty, and each of its
  // records must hold the key.
  json records(const std::string& list, const std::string& key, const std::string& value) {
    const json state = saved_state();
    json found = json::array();
    for (const json& r : state[list])
      if (r[key] == value) found.push_back(r);
    return found;
  }
};

TEST_F(RecordsWindowTest, APaymentAndAChargeAreCorrectedInPlace) {
  seed("save_bien", {{"id", "gare"}, {"nom", "T2 Gare"}});
  seed("save_locataire", {{"id", "morel"}, {"bien_id", "gare"}, {"nom", "Julien Morel"},
                          {"loyer", 900}, {"charges", 80}});
  // The two mistakes to correct: 2062 for 2026, and 9800 for the 980 due (900 of rent and 80 of
  // charges).
  seed("save_paiement", {{"id", "typo"}, {"bien_id", "gare"}, {"locataire_id", "morel"},
                         {"mois", 3}, {"annee", 2062}, {"montant", 9800}, {"statut", "paye"}});
  seed("save_charge", {{"id", "taxe"}, {"bien_id", "gare"}, {"categorie", "taxe_fonciere"},
                       {"libelle", "Taxe foncière"}, {"montant", 12000}});
  reload();
  click("nav button[data-view=loyer]");

  // Amounts are drawn with a narrow no-break space (U+202F) between thousands and a no-break space
  // (U+00A0) before the euro sign. A row is found only if the text sought uses the same
  // characters.
  click_in(row_with("#pay-list", "03/2062 · T2 Gare · Julien Morel · 9\u202f800,00\u00a0€"),
           "button[data-edit]");
  EXPECT_EQ(value_of("#pay-montant"), "9\u202f800");
  EXPECT_EQ(value_of("#pay-mois"), "3");
  EXPECT_EQ(value_of("#pay-annee"), "2062");
  EXPECT_EQ(text_of("#pay-loc option:checked"), "Julien Morel");
  // The button's label tells which mode the form is in: this one while a record is being
  // corrected, "Marquer payé" for a new payment.
  EXPECT_EQ(text_of("#form-pay button[type=submit]"), "Enregistrer la modification");
  fill("#pay-annee", "2026");
  fill("#pay-montant", "980");
  click("#form-pay button[type=submit]");
  EXPECT_EQ(wait_status("Paiement modifié."), "Paiement modifié.") << page_state();
  EXPECT_EQ(text_of("#form-pay button[type=submit]"), "Marquer payé");
  EXPECT_FALSE(row_with("#pay-list", "03/2026 · T2 Gare · Julien Morel · 980,00\u00a0€").empty());
  // No row may keep the wrong year; one left over would mean that the correction had added a
  // payment beside the old one.
  EXPECT_TRUE(row_with("#pay-list", "2062").empty());
  // The whole record is compared, so a lost, added or renamed member fails too. The id is
  // unchanged, which is what makes this a correction. The order of the members does not matter to
  // json.
  EXPECT_EQ(records("paiements", "id", "typo"),
            json::array({{{"annee", 2026}, {"bien_id", "gare"}, {"id", "typo"},
                          {"locataire_id", "morel"}, {"mois", 3}, {"montant", 980.0},
                          {"statut", "paye"}}}));

  // The label appears twice because the row shows the category's name and then the charge's own
  // wording, and both are the same here.
  click_in(row_with("#ch-list", "T2 Gare · Taxe foncière · Taxe foncière · 12\u202f000,00\u00a0€"),
           "button[data-edit]");
  EXPECT_EQ(value_of("#ch-lib"), "Taxe foncière");
  EXPECT_EQ(text_of("#form-charge button[type=submit]"), "Enregistrer la modification");
  fill("#ch-montant", "1200");
  click("#form-charge button[type=submit]");
  EXPECT_EQ(wait_status("Charge modifiée."), "Charge modifiée.");
  EXPECT_FALSE(
      row_with("#ch-list", "T2 Gare · Taxe foncière · Taxe foncière · 1\u202f200,00\u00a0€").empty());
  // Still one record under this id: the save replaced the charge.
  EXPECT_EQ(records("charges", "id", "taxe").size(), 1u);
  EXPECT_EQ(records("charges", "id", "taxe")[0]["montant"], 1200.0);
}

TEST_F(RecordsWindowTest, DeletingAsksFirstAndAnsweringAnnulerKeepsTheRecord) {
  seed("save_bien", {{"id", "quai"}, {"nom", "Studio Quai"}});
  seed("save_locataire", {{"id", "lina"}, {"bien_id", "quai"}, {"nom", "Lina Roux"}});
  seed("save_paiement", {{"id", "doublon"}, {"bien_id", "quai"}, {"locataire_id", "lina"},
                         {"mois", 5}, {"annee", 2026}, {"montant", 640}, {"statut", "paye"}});
  seed("save_charge", {{"id", "copro"}, {"bien_id", "quai"}, {"categorie", "copro"},
                       {"montant", 480}});
  reload();
  click("nav button[data-view=loyer]");
  // The same payment is written in two ways. Visible text read through WebDriver has plain spaces,
  // as in the question, while the rows are matched with the no-break space.
  const std::string payment = "05/2026 · Studio Quai · Lina Roux · 640,00 €";
  const std::string payment_row = "05/2026 · Studio Quai · Lina Roux · 640,00\u00a0€";
  // The whole file is kept as text, so that any write after "Annuler", even to another record,
  // shows as a difference.
  const std::string before = read_file(data_dir() / "state.json");

  click_in(row_with("#pay-list", payment_row), "button[data-del]");
  ASSERT_TRUE(wait_until([&] { return dialog_open("ask-dialog"); }));
  EXPECT_EQ(text_of("#ask-question"), "Supprimer le paiement " + payment + " ?");
  EXPECT_EQ(text_of("#ask-confirm"), "Supprimer");
  EXPECT_EQ(text_of("#ask-cancel"), "Annuler");
  // The focus starts on the button that changes nothing, so pressing Enter at once does not
  // delete.
  EXPECT_EQ(focused(), "ask-cancel");
  click("#ask-cancel");
  // The dialog has to be seen closed before the row and the file are read, otherwise the check
  // could run before the answer was handled.
  EXPECT_TRUE(wait_until([&] { return !dialog_open("ask-dialog"); }));
  EXPECT_FALSE(row_with("#pay-list", payment_row).empty());
  EXPECT_EQ(read_file(data_dir() / "state.json"), before);

  // The same question again, this time confirmed: the earlier "Annuler" must not have used up the
  // row's button.
  click_in(row_with("#pay-list", payment_row), "button[data-del]");
  ASSERT_TRUE(wait_until([&] { return dialog_open("ask-dialog"); }));
  click("#ask-confirm");
  EXPECT_EQ(wait_status("Paiement supprimé."), "Paiement supprimé.");
  EXPECT_TRUE(row_with("#pay-list", payment_row).empty());
  EXPECT_TRUE(records("paiements", "id", "doublon").empty());

  // The question adds "/ an" after the amount, and the row is sought without it. The charge was
  // seeded with no wording of its own, so only its category is named.
  const std::string charge = "Studio Quai · Copropriété · 480,00 € / an";
  const std::string charge_row = "Studio Quai · Copropriété · 480,00\u00a0€";
  click_in(row_with("#ch-list", charge_row), "button[data-del]");
  ASSERT_TRUE(wait_until([&] { return dialog_open("ask-dialog"); }));
  EXPECT_EQ(text_of("#ask-question"), "Supprimer la charge " + charge + " ?");
  EXPECT_EQ(focused(), "ask-cancel");
  click("#ask-cancel");
  EXPECT_TRUE(wait_until([&] { return !dialog_open("ask-dialog"); }));
  // After "Annuler" the charge is still on disk; the second round confirms and removes it.
  EXPECT_EQ(records("charges", "id", "copro").size(), 1u);
  click_in(row_with("#ch-list", charge_row), "button[data-del]");
  ASSERT_TRUE(wait_until([&] { return dialog_open("ask-dialog"); }));
  click("#ask-confirm");
  EXPECT_EQ(wait_status("Charge supprimée."), "Charge supprimée.");
  EXPECT_TRUE(row_with("#ch-list", charge_row).empty());
  EXPECT_TRUE(records("charges", "id", "copro").empty());
}

TEST_F(RecordsWindowTest, ASecondPaymentForTheSameMonthIsAskedFirst) {
  seed("save_bien", {{"id", "aaa-parc"}, {"nom", "AAA Parc"}});
  seed("save_locataire", {{"id", "morel-2"}, {"bien_id", "aaa-parc"}, {"nom", "Julien Morel"},
                          {"loyer", 900}, {"charges", 80}});
  seed("save_paiement", {{"id", ""}, {"bien_id", "aaa-parc"}, {"locataire_id", "morel-2"},
                         {"mois", 7}, {"annee", 2026}, {"montant", 980}, {"statut", "paye"}});
  reload();
  click("nav button[data-view=loyer]");
  click("#pay-bien option[value=aaa-parc]");
  // Choosing the property has to bring its tenant along, as the test never picks one itself.
  ASSERT_EQ(text_of("#pay-loc option:checked"), "Julien Morel");
  fill("#pay-mois", "7");
  fill("#pay-annee", "2026");
  // Counts from the file at each call, so the same lambda serves before and after the answer.
  const auto count = [&] { return records("paiements", "locataire_id", "morel-2").size(); };

  click("#form-pay button[type=submit]");
  ASSERT_TRUE(wait_until([&] { return dialog_open("ask-dialog"); })) << page_state();
  // The question quotes the payment already recorded: its amount, the tenant and the month, here
  // the seeded 980 for July.
  EXPECT_EQ(text_of("#ask-question"),
            "Un paiement de 980,00 € est déjà enregistré pour Julien Morel en 07/2026. En ajouter un "
            "autre ?");
  EXPECT_EQ(focused(), "ask-cancel");
  click("#ask-cancel");
  EXPECT_TRUE(wait_until([&] { return !dialog_open("ask-dialog"); }));
  EXPECT_EQ(count(), 1u);

  // The form is sent again without being refilled, so it must have kept its month, tenant and
  // amount through the refusal.
  click("#form-pay button[type=submit]");
  ASSERT_TRUE(wait_until([&] { return dialog_open("ask-dialog"); }));
  click("#ask-confirm");
  EXPECT_EQ(wait_status("Paiement enregistré en local."), "Paiement enregistré en local.");
  // Confirming adds a second payment and leaves the first in place.
  EXPECT_EQ(count(), 2u);
}

TEST_F(RecordsWindowTest, ATenantWhoLeavesKeepsItsNameAndThePropertyWaitsForTheNext) {
  seed("save_bien", {{"id", "zzz-canal"}, {"nom", "ZZZ Canal"}});
  seed("save_locataire", {{"id", "morel-3"}, {"bien_id", "zzz-canal"}, {"nom", "Julien Morel"},
                          {"loyer", 900}, {"charges", 80}, {"debut", "2026-06-10"},
                          {"depot", 1800}});
  for (int mois : {6, 7}) {
    // June gets 980 and July only 600 of the 980 due, so one partly paid month is left when the
    // lease ends.
    seed("save_paiement", {{"id", ""}, {"bien_id", "zzz-canal"}, {"locataire_id", "morel-3"},
                           {"mois", mois}, {"annee", 2026}, {"montant", mois == 6 ? 980 : 600},
                           {"statut", "paye"}});
  }
  reload();
  // Cards are picked by the property's name. The loop does not notice when none matches; the check
  // of the "bien" view after it does.
  for (const std::string& card : wd().find_all("#bien-list .card")) {
    if (wd().text(card).find("ZZZ Canal") != std::string::npos) wd().click(card);
  }
  ASSERT_TRUE(shown("bien"));
  EXPECT_EQ(value_of("#loc-nom"), "Julien Morel");
  // The field shows the date as day/month/year, although the record holds 2026-06-10.
  EXPECT_EQ(value_of("#loc-debut"), "10/06/2026");
  EXPECT_EQ(value_of("#loc-depot"), "1\u202f800");
  EXPECT_EQ(text_of("#loc-state"), "");

  click("#btn-end-loc");
  ASSERT_TRUE(wait_until([&] { return dialog_open("prompt-dialog"); }));
  EXPECT_EQ(text_of("#prompt-title"), "Fin de bail");
  EXPECT_EQ(text_of("#prompt-question"), "Le bail de Julien Morel se termine le :");
  // An empty date is refused inside the dialog, which stays open with its message so that the
  // person can answer again.
  set_value("#prompt-input", "");
  click("#prompt-confirm");
  EXPECT_EQ(text_of("#prompt-error"), "Indiquez la date de fin (jj/mm/aaaa).");
  EXPECT_TRUE(dialog_open("prompt-dialog"));
  // The input takes the ISO form, while the status message repeats the date as 31/07/2026.
  set_value("#prompt-input", "2026-07-31");
  click("#prompt-confirm");
  EXPECT_EQ(wait_status("Bail de Julien Morel terminé le 31/07/2026."),
            "Bail de Julien Morel terminé le 31/07/2026.");

  // The property is vacant; the tenant stays with its payments and what it owes.
  EXPECT_EQ(text_of("#loc-state"), "Vacant");
  EXPECT_EQ(value_of("#loc-nom"), "");
  // Saving an ended tenant from the form would make it current again: the
  // form offers the current tenants only.
  EXPECT_EQ(option_texts("loc-pick"), std::vector<std::string>{"Nouveau locataire"});
  // With no current tenant there is no lease to end, so the button goes away.
  EXPECT_EQ(wd().property(wd().find("#btn-end-loc"), "hidden"), true);
  const std::string row = row_with("#loc-list", "Julien Morel");
  ASSERT_FALSE(row.empty());
  EXPECT_EQ(wd().text(wd().find_all_in(row, "span").at(0)), "Julien Morel · bail terminé le 31/07/2026");
  // July: 980 due less 600 received leaves 380, for one month. June was paid and does not appear.
  EXPECT_EQ(wd().property(wd().find_all_in(row, "strong").at(0), "textContent"),
            "Reste dû : 380,00\u00a0€ (1 mois)");
  // Clicking the row unfolds the months still owed.
  wd().click(row);
  EXPECT_EQ(content_of("#loc-list ul"), "07/2026 : partiel, 600,00\u00a0€ reçus sur 980,00\u00a0€");
  json morel = records("locataires", "id", "morel-3");
  ASSERT_EQ(morel.size(), 1u);
  // Ending a lease changes the tenant's record without removing it: it becomes inactive and gains
  // its end date, and both payments still point to it.
  EXPECT_EQ(morel[0]["actif"], false);
  EXPECT_EQ(morel[0]["fin"], "2026-07-31");
  EXPECT_EQ(records("paiements", "locataire_id", "morel-3").size(), 2u);

  click("nav button[data-view=today]");
  std::string alerts = content_of("#today-alerts");
  // The alert covers the whole workspace, where other tests may have left unpaid rents, so only
  // its parts are sought and no total is compared.
  EXPECT_NE(alerts.find("Loyers en retard — "), std::string::npos) << alerts;
  EXPECT_NE(alerts.find("Julien Morel (07/2026 partiel)"), std::string::npos) << alerts;
  EXPECT_NE(alerts.find(" · total dû "), std::string::npos) << alerts;
  EXPECT_NE(alerts.find("ZZZ Canal"), std::string::npos) << alerts;  // among the vacant ones

  // Its late rent can still be received: it is offered for a payment, after
  // the current tenants (there are none).
  click("nav button[data-view=loyer]");
  click("#pay-bien option[value=zzz-canal]");
  // The suffix sets the former tenant apart from a current one in the payment form, while the
  // tenant form above does not offer it at all.
  EXPECT_EQ(option_texts("pay-loc"), std::vector<std::string>{"Julien Morel (bail terminé)"});
  click("nav button[data-view=today]");

  // The next tenant is a record of its own.
  for (const std::string& card : wd().find_all("#bien-list .card")) {
    if (wd().text(card).find("ZZZ Canal") != std::string::npos) wd().click(card);
  }
  click("#btn-loc-nouveau");
  // An empty id makes the next save a new record; the former tenant's id left here would have its
  // record overwritten.
  EXPECT_EQ(value_of("#loc-id"), "");
  fill("#loc-nom", "Zoé Laurent");
  fill("#loc-loyer", "950");
  click("#form-loc button[type=submit]");
  EXPECT_EQ(wait_status("Locataire enregistré."), "Locataire enregistré.");
  EXPECT_EQ(text_of("#loc-state"), "");
  EXPECT_EQ(option_texts("loc-pick"),
            std::vector<std::string>({"Nouveau locataire", "Zoé Laurent"}));
  // Both tenants belong to the property, and the file keeps them in the order they were created,
  // the former one first.
  json tenants = records("locataires", "bien_id", "zzz-canal");
  ASSERT_EQ(tenants.size(), 2u);
  EXPECT_EQ(tenants[0]["nom"], "Julien Morel");
  EXPECT_EQ(tenants[0]["actif"], false);
  EXPECT_EQ(tenants[1]["nom"], "Zoé Laurent");
  EXPECT_EQ(tenants[1]["actif"], true);
}

// The tenant form shows some members only; a save sends back the others
// as they are, so the end of a lease or the last IRL revision never goes.
TEST_F(RecordsWindowTest, SavingTheTenantFormKeepsWhatItDoesNotShow) {
  seed("save_bien", {{"id", "mmm-port"}, {"nom", "MMM Port"}});
  // Holds members that the form does not show, beside the ones it does. The same object serves
  // later as the base of what must be on disk.
  const json tenant = {{"id", "roux"},       {"bien_id", "mmm-port"},     {"nom", "Lina Roux"},
                       {"loyer", 780},       {"charges", 40},             {"debut", "2025-03-01"},
                       {"fin", "2027-02-28"}, {"depot", 1560},             {"irl_reference", 142.06},
                       {"revise_le", "2026-03-01"}};
  seed("save_locataire", tenant);
  reload();
  for (const std::string& card : wd().find_all("#bien-list .card")) {
    if (wd().text(card).find("MMM Port") != std::string::npos) wd().click(card);
  }
  ASSERT_TRUE(shown("bien"));
  ASSERT_EQ(value_of("#loc-nom"), "Lina Roux");
  fill("#loc-charges", "45");
  click("#form-loc button[type=submit]");
  // A change of the charges, corrected for the whole lease.
  ASSERT_TRUE(wait_until([&] { return dialog_open("ask-dialog"); }));
  // Choice 1 corrects the rent and charges for the whole lease, choice 0 would date the change.
  click("#ask-dialog button[data-choice='1']");
  EXPECT_EQ(wait_status("Locataire enregistré."), "Locataire enregistré.");
  json expected = tenant;
  // Two differences are expected from the seed: the charges, and "actif", which was not seeded but
  // is true once saved.
  expected["charges"] = 45.0;
  expected["actif"] = true;
  const json saved = records("locataires", "id", "roux");
  ASSERT_EQ(saved.size(), 1u);
  // Each expected member is compared under its own name, so a failure says which one was lost.
  // Members beyond these are allowed.
  for (const auto& [key, value] : expected.items()) EXPECT_EQ(saved[0][key], value) << key;
}

// A correction stays in its form until it is saved, cancelled, or its
// record deleted; the page drawn again meanwhile does not turn it into a new
// payment.
TEST_F(RecordsWindowTest, ACorrectionStaysUntilSavedCancelledOrDeleted) {
  seed("save_bien", {{"id", "nnn-halle"}, {"nom", "NNN Halle"}});
  seed("save_locataire", {{"id", "blanc"}, {"bien_id", "nnn-halle"}, {"nom", "Rose Blanc"},
                          {"loyer", 500}});
  for (int mois : {1, 2}) {
    // The ids are fixed, halle-1 for January and halle-2 for February, so that each payment can be
    // followed through correction and deletion.
    seed("save_paiement", {{"id", "halle-" + std::to_string(mois)}, {"bien_id", "nnn-halle"},
                           {"locataire_id", "blanc"}, {"mois", mois}, {"annee", 2026},
                           {"montant", 500}, {"statut", "paye"}});
  }
  reload();
  click("nav button[data-view=loyer]");
  // Only this property's rows: the session's other tests left theirs.
  click("#pay-filter-bien option[value=nnn-halle]");
  const std::string january = "01/2026 · NNN Halle · Rose Blanc · 500,00\u00a0€";
  const std::string february = "02/2026 · NNN Halle · Rose Blanc · 500,00\u00a0€";
  // Stands for the form's mode: it reads "Enregistrer la modification" for as long as a correction
  // is in progress.
  const auto submit_text = [&] { return text_of("#form-pay button[type=submit]"); };

  // Another form's save draws the page again: the correction stays.
  click_in(row_with("#pay-list", january), "button[data-edit]");
  EXPECT_EQ(submit_text(), "Enregistrer la modification");
  // The charge form is on the same view, and saving it makes the page redraw while the January
  // payment is still being corrected.
  click("#ch-bien option[value=nnn-halle]");
  fill("#ch-montant", "300");
  click("#form-charge button[type=submit]");
  EXPECT_EQ(wait_status("Charge enregistrée (étalée / 12 dans le cash-flow)."),
            "Charge enregistrée (étalée / 12 dans le cash-flow).");
  EXPECT_EQ(submit_text(), "Enregistrer la modification");
  fill("#pay-montant", "450");
  click("#form-pay button[type=submit]");
  EXPECT_EQ(wait_status("Paiement modifié."), "Paiement modifié.");
  // Two payments as before, with January's amount changed: the redraw did not turn the correction
  // into a third one.
  EXPECT_EQ(records("paiements", "locataire_id", "blanc").size(), 2u);
  EXPECT_EQ(records("paiements", "id", "halle-1")[0]["montant"], 450.0);

  // "Annuler la modification" puts the form back to a new payment.
  click_in(row_with("#pay-list", february), "button[data-edit]");
  EXPECT_EQ(wd().property(wd().find("#form-pay-cancel"), "hidden"), false);
  click("#form-pay-cancel");
  EXPECT_EQ(submit_text(), "Marquer payé");
  // The button to cancel shows only during a correction, so it goes as soon as the form is back to
  // a new payment.
  EXPECT_EQ(wd().property(wd().find("#form-pay-cancel"), "hidden"), true);

  // Deleting the payment being corrected ends its correction.
  click_in(row_with("#pay-list", february), "button[data-edit]");
  // The payment is deleted while the form still holds it; after that the form must no longer refer
  // to a record that is gone.
  click_in(row_with("#pay-list", february), "button[data-del]");
  ASSERT_TRUE(wait_until([&] { return dialog_open("ask-dialog"); }));
  click("#ask-confirm");
  EXPECT_EQ(wait_status("Paiement supprimé."), "Paiement supprimé.");
  EXPECT_EQ(submit_text(), "Marquer payé");
  EXPECT_TRUE(records("paiements", "id", "halle-2").empty());
}

// The month `back` months before this one, as the records hold months
// ("AAAA-MM", its number and year) and as the page names it ("décembre 2026").
struct Month {
  // The records' form, with the month on two digits, such as "2026-07".
  std::string id;
  int mois = 0;
  int annee = 0;
  std::string name;
  // "à partir de décembre 2026", "à partir d'août 2026".
  std::string from() const {
    // French elides before a vowel: avril, août and octobre take "d'", the other months "de ". The
    // name must not be empty, since its first character is read.
    return std::string("à partir ") + (name[0] == 'a' || name[0] == 'o' ? "d'" : "de ") + name;
  }
};
// The tests that date a new rent depend on today's date, so their months are computed at run time
// instead of being written in the test.
Month month_back(int back) {
  static const char* const kNames[] = {"janvier", "février", "mars",      "avril",
                                       "mai",     "juin",    "juillet",   "août",
                                       "septembre", "octobre", "novembre", "décembre"};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Counts months as one number, so going back over a new year needs no special case. In July
  // 2026, tm_mon is 6 and the index is 2026 * 12 + 6 = 24318; 7 months back gives 24311, which is
  // year 2025 with remainder 11, hence December 2025.
  const int index = (local.tm_year + 1900) * 12 + local.tm_mon - back;
  const int year = index / 12;
  const int month = index % 12 + 1;
  return {std::to_string(year) + "-" + (month < 10 ? "0" : "") + std::to_string(month), month,
          year, std::string(kNames[month - 1]) + " " + std::to_string(year)};
}

// This month and the one before.
struct ThisMonth {
  std::string id;
  // The last month of the old rent when a new one starts this month.
  std::string before;
  std::string name;
};
ThisMonth this_month() { return {month_back(0).id, month_back(1).id, month_back(0).name}; }

// After "Modifier", another property brings its own tenants and its own due:
// the form never shows nor sends a tenant of another property.
TEST_F(RecordsWindowTest, ThePaymentFormNeverPairsAPropertyWithAnotherPropertysTenant) {
  // Two properties with one tenant each and different amounts due, 650 and 730, so that a tenant
  // or an amount left from the other property would show.
  seed("save_bien", {{"id", "mix-a"}, {"nom", "Mix Alpha"}});
  seed("save_bien", {{"id", "mix-b"}, {"nom", "Mix Beta"}});
  seed("save_locataire", {{"id", "mix-ana"}, {"bien_id", "mix-a"}, {"nom", "Ana Mix"},
                          {"loyer", 600}, {"charges", 50}});
  seed("save_locataire", {{"id", "mix-bob"}, {"bien_id", "mix-b"}, {"nom", "Bob Mix"},
                          {"loyer", 700}, {"charges", 30}});
  seed("save_paiement", {{"id", "mix-p"}, {"bien_id", "mix-a"}, {"locataire_id", "mix-ana"},
                         {"mois", 4}, {"annee", 2026}, {"montant", 650}, {"statut", "paye"}});
  reload();
  click("nav button[data-view=loyer]");
  click("#pay-filter-bien option[value=mix-a]");
  click_in(row_with("#pay-list", "04/2026 · Mix Alpha · Ana Mix · 650,00\u00a0€"),
           "button[data-edit]");
  EXPECT_EQ(option_texts("pay-loc"), std::vector<std::string>{"Ana Mix"});
  EXPECT_EQ(value_of("#pay-montant"), "650");

  // Another property: its tenants only, and what its tenant owes that month.
  click("#pay-bien option[value=mix-b]");
  EXPECT_EQ(option_texts("pay-loc"), std::vector<std::string>{"Bob Mix"});
  EXPECT_EQ(value_of("#pay-loc"), "mix-bob");
  // The amount may follow the change of property a little later, so it is waited for: 700 of rent
  // and 30 of charges, in place of the 650 loaded with the payment.
  EXPECT_TRUE(wait_until([&] { return value_of("#pay-montant") == "730"; }))
      << value_of("#pay-montant");
  // Back to the first one: its tenant again.
  click("#pay-bien option[value=mix-a]");
  EXPECT_EQ(option_texts("pay-loc"), std::vector<std::string>{"Ana Mix"});
  // Back on the second property for the rest of the test; the switch has to work in both
  // directions, and more than once.
  click("#pay-bien option[value=mix-b]");
  EXPECT_EQ(value_of("#pay-loc"), "mix-bob");

  // A tenant of another property slipped into the selector is refused
  // before anything is sent.
  const std::string before = read_file(data_dir() / "state.json");
  // A script's change of a select's value fires no change event, so the page gets no chance to
  // react before the form is sent, and only the check made at submission can catch the mismatch.
  wd().execute("const s = document.getElementById('pay-loc');"
               "s.add(new Option('Ana Mix', 'mix-ana')); s.value = 'mix-ana';");
  click("#form-pay button[type=submit]");
  EXPECT_EQ(wd().execute("return document.getElementById('pay-loc-error').textContent;"),
            "Ce locataire n'est pas un locataire de ce bien.");
  // The refusal must come before any write: the file is the same to the byte.
  EXPECT_EQ(read_file(data_dir() / "state.json"), before);

  click("#pay-loc option[value=mix-bob]");
  click("#form-pay button[type=submit]");
  EXPECT_EQ(wait_status("Paiement modifié."), "Paiement modifié.");
  const json saved = records("paiements", "id", "mix-p");
  ASSERT_EQ(saved.size(), 1u);
  // The payment keeps its id and moves as a whole: property, tenant and amount are all those of
  // the second property.
  EXPECT_EQ(saved[0]["bien_id"], "mix-b");
  EXPECT_EQ(saved[0]["locataire_id"], "mix-bob");
  EXPECT_EQ(saved[0]["montant"], 730.0);
  for (const json& p : saved_state()["paiements"]) {
    const json tenant = records("locataires", "id", p["locataire_id"].get<std::string>());
    ASSERT_EQ(tenant.size(), 1u);
    EXPECT_EQ(tenant[0]["bien_id"], p["bien_id"]) << p.dump();
  }
}

// The amount starts from what the ledger says is due for the tenant and
// month chosen: a part month at the lease's start, the rent in force that
// month, never the amount typed for another month.
TEST_F(RecordsWindowTest, TheAmountIsWhatIsDueForTheMonthChosen) {
  seed("save_bien", {{"id", "due-b"}, {"nom", "Cour Haute"}});
  seed("save_locataire", {{"id", "due-t"}, {"bien_id", "due-b"}, {"nom", "Aurélie Vidal"},
                          {"loyer", 620}, {"charges", 0}, {"debut", "2026-03-15"}});
  // This command takes its arguments directly, without "payload". The rent is 620 up to May and
  // 650 from June on, which gives the cases below a month on each side of the change.
  const json changed = invoke("changer_loyer", {{"id", "due-t"}, {"loyer", 650}, {"charges", 0},
                                                {"depuis", "2026-06"}});
  ASSERT_TRUE(changed.contains("ok")) << changed.dump();
  reload();
  click("nav button[data-view=loyer]");
  click("#pay-bien option[value=due-b]");
  ASSERT_EQ(value_of("#pay-loc"), "due-t");
  set_value("#pay-annee", "2026");
  struct Case {
    std::string mois;
    std::string montant;
    std::string du;
  };
  // March counts from the 15th to the 31st, 17 days: 620 * 17 / 31 = 340. May is the last month at
  // the old rent and June the first at the new one.
  const Case cases[] = {
      {"3", "340", "Dû pour ce mois : 340,00\u00a0€"},  // 17 days of 31 at 620 €
      {"5", "620", "Dû pour ce mois : 620,00\u00a0€"},
      {"6", "650", "Dû pour ce mois : 650,00\u00a0€"},  // the new rent
  };
  for (const Case& c : cases) {
    set_value("#pay-mois", c.mois);
    // The line with the amount due is waited for first; by then the field must hold the same
    // amount, in the form's shorter writing.
    EXPECT_TRUE(wait_until([&] { return content_of("#pay-du") == c.du; }))
        << c.mois << " " << content_of("#pay-du");
    EXPECT_EQ(value_of("#pay-montant"), c.montant) << c.mois;
  }

  // A mistyped amount is saved for its month only.
  fill("#pay-montant", "679,50");
  click("#form-pay button[type=submit]");
  EXPECT_EQ(wait_status("Paiement enregistré en local."), "Paiement enregistré en local.");
  // Another month has to replace the typed 679,50 with its own 650.
  set_value("#pay-mois", "7");
  EXPECT_TRUE(wait_until([&] { return value_of("#pay-montant") == "650"; }))
      << value_of("#pay-montant");
  // The decimal comma typed in the form is stored as the number 679.5, and later months do not
  // alter the saved payment.
  EXPECT_EQ(records("paiements", "locataire_id", "due-t")[0]["montant"], 679.5);
}

// Changing an existing tenant's rent asks whether it is a new rent from this
// month (the earlier months keep theirs) or a typing mistake to correct.
TEST_F(RecordsWindowTest, ANewRentIsDatedAndACorrectionReplacesIt) {
  seed("save_bien", {{"id", "ren-b"}, {"nom", "RRR Neuve"}});
  seed("save_locataire", {{"id", "ren-t"}, {"bien_id", "ren-b"}, {"nom", "Émile Roy"},
                          {"loyer", 700}, {"charges", 40}});
  reload();
  for (const std::string& card : wd().find_all("#bien-list .card")) {
    if (wd().text(card).find("RRR Neuve") != std::string::npos) wd().click(card);
  }
  ASSERT_TRUE(shown("bien"));
  ASSERT_EQ(value_of("#loc-nom"), "Émile Roy");
  // Taken before the form is used, since the button, the status and the saved term all name this
  // month or the one before.
  const ThisMonth month = this_month();

  fill("#loc-loyer", "720");
  click("#form-loc button[type=submit]");
  ASSERT_TRUE(wait_until([&] { return dialog_open("ask-dialog"); }));
  // Rent and charges are shown before and after, so the question is complete even when only one of
  // them changes.
  EXPECT_EQ(content_of("#ask-question"),
            "Le loyer d'Émile Roy passe de 700,00\u00a0€ + 40,00\u00a0€ à 720,00\u00a0€ + "
            "40,00\u00a0€.");
  // The same elision as in Month::from, written out here because ThisMonth carries only the name.
  const std::string from_month = "Nouveau loyer à partir " +
                                 std::string(month.name[0] == 'a' || month.name[0] == 'o'
                                                 ? "d'" : "de ") +
                                 month.name;
  EXPECT_EQ(text_of("#ask-dialog button[data-choice='0']"), from_month);
  EXPECT_EQ(text_of("#ask-dialog button[data-choice='1']"),
            "Corriger le loyer pour toute la durée du bail");
  EXPECT_EQ(focused(), "");  // the first choice, which has no id
  click("#ask-dialog button[data-choice='0']");
  const std::string dated = "Nouveau loyer d'Émile Roy à partir " +
                            std::string(month.name[0] == 'a' || month.name[0] == 'o' ? "d'" : "de ") +
                            month.name + ".";
  EXPECT_EQ(wait_status(dated), dated);
  json tenant = records("locataires", "id", "ren-t");
  ASSERT_EQ(tenant.size(), 1u);
  EXPECT_EQ(tenant[0]["loyer"], 720.0);
  // The old terms are kept with "jusqu_a", the last month they apply to. In July 2026 this would
  // be "2026-06", and the 720 would count from July.
  EXPECT_EQ(tenant[0]["loyers_anterieurs"],
            json::array({{{"jusqu_a", month.before}, {"loyer", 700.0}, {"charges", 40.0}}}));
  EXPECT_EQ(value_of("#loc-loyer"), "720");

  // A typing mistake: corrected for the whole lease, the earlier term stays.
  fill("#loc-loyer", "725");
  click("#form-loc button[type=submit]");
  ASSERT_TRUE(wait_until([&] { return dialog_open("ask-dialog"); }));
  click("#ask-dialog button[data-choice='1']");
  EXPECT_EQ(wait_status("Locataire enregistré."), "Locataire enregistré.");
  tenant = records("locataires", "id", "ren-t");
  // The correction replaces the current rent only: 720 becomes 725, and the earlier term stays the
  // single one in the list.
  EXPECT_EQ(tenant[0]["loyer"], 725.0);
  EXPECT_EQ(tenant[0]["loyers_anterieurs"].size(), 1u);

  // Closing the question saves nothing.
  const std::string before = read_file(data_dir() / "state.json");
  fill("#loc-loyer", "990");
  click("#form-loc button[type=submit]");
  ASSERT_TRUE(wait_until([&] { return dialog_open("ask-dialog"); }));
  // Closes the dialog without either choice having been made, which must count as giving up.
  wd().execute("document.getElementById('ask-dialog').close();");
  EXPECT_TRUE(wait_until([&] { return !dialog_open("ask-dialog"); }));
  EXPECT_EQ(read_file(data_dir() / "state.json"), before);
}

// A new rent may start in an earlier month, chosen in the question: from
// the lease's first month on, after the last change.
TEST_F(RecordsWindowTest, ANewRentStartsFromTheMonthChosen) {
  // Five months back for the lease's start, two for the new rent, three for the last month at the
  // old one. Run in July 2026, these are February, May and April.
  const Month debut = month_back(5);
  const Month from = month_back(2);
  const Month before = month_back(3);
  seed("save_bien", {{"id", "dat-b"}, {"nom", "DDD Datée"}});
  // The lease starts on the first of its month, so no month of it is a part month and the amounts
  // due below are whole.
  seed("save_locataire", {{"id", "dat-t"}, {"bien_id", "dat-b"}, {"nom", "Paul Vidal"},
                          {"loyer", 700}, {"charges", 40}, {"debut", debut.id + "-01"}});
  reload();
  for (const std::string& card : wd().find_all("#bien-list .card")) {
    if (wd().text(card).find("DDD Datée") != std::string::npos) wd().click(card);
  }
  ASSERT_TRUE(shown("bien"));
  const auto offered = [&] {
    // The values are month ids such as "2026-05", which can be compared directly with Month::id.
    return wd().execute("return [...document.getElementById('ask-month').options].map(o => o.value);")
        .get<std::vector<std::string>>();
  };
  // Returns whether the question appeared in time, so the caller can assert on it; a fatal
  // assertion could not be used in a lambda that returns a value.
  const auto ask_new_rent = [&](const std::string& loyer) {
    fill("#loc-loyer", loyer);
    click("#form-loc button[type=submit]");
    return wait_until([&] { return dialog_open("ask-dialog"); });
  };

  ASSERT_TRUE(ask_new_rent("760"));
  EXPECT_EQ(text_of("#ask-month-label"), "Premier mois du nouveau loyer");
  // This month is proposed first, so accepting the question as it stands gives the same result as
  // a rent that starts now.
  EXPECT_EQ(value_of("#ask-month"), month_back(0).id);
  std::vector<std::string> months = offered();
  // From 0 to 5 months back makes six choices, newest first, so the last one is the month the
  // lease began.
  ASSERT_EQ(months.size(), 6u);  // this month back to the lease's first
  EXPECT_EQ(months.back(), debut.id);
  click("#ask-month option[value='" + from.id + "']");
  // The button's label has to follow the month chosen, since it is what the person agrees to.
  EXPECT_EQ(text_of("#ask-dialog button[data-choice='0']"), "Nouveau loyer " + from.from());
  EXPECT_EQ(text_of("#ask-dialog button[data-choice='1']"),
            "Corriger le loyer pour toute la durée du bail");
  click("#ask-dialog button[data-choice='0']");
  const std::string dated = "Nouveau loyer de Paul Vidal " + from.from() + ".";
  EXPECT_EQ(wait_status(dated), dated);
  const json tenant = records("locataires", "id", "dat-t");
  ASSERT_EQ(tenant.size(), 1u);
  EXPECT_EQ(tenant[0]["loyer"], 760.0);
  EXPECT_EQ(tenant[0]["loyers_anterieurs"],
            json::array({{{"jusqu_a", before.id}, {"loyer", 700.0}, {"charges", 40.0}}}));
  // Asks the bridge itself what is due, so the dates are checked by their effect and not only by
  // how they are stored.
  const auto due = [&](const Month& m) {
    return invoke("du_du_mois", {{"id", "dat-t"}, {"mois", m.mois}, {"annee", m.annee}})["ok"]["total"];
  };
  // The two months on either side of the change: 700 + 40 = 740 for the last old one, 760 + 40 =
  // 800 for the first new one.
  EXPECT_EQ(due(before), 740.0);
  EXPECT_EQ(due(from), 800.0);

  // The next change comes after this one: the months before are not offered.
  ASSERT_TRUE(ask_new_rent("780"));
  months = offered();
  // This month and the two before it. The month in which the last change took effect is still
  // offered, none before it is.
  ASSERT_EQ(months.size(), 3u);
  EXPECT_EQ(months.back(), month_back(2).id);
  wd().execute("document.getElementById('ask-dialog').close();");
  EXPECT_TRUE(wait_until([&] { return !dialog_open("ask-dialog"); }));
}

// Each tenant of the property shows what it owes in all: the sum of its
// months, a partly paid one and an unpaid one, as the backend counts it.
TEST_F(RecordsWindowTest, EachTenantShowsTheTotalItOwes) {
  seed("save_bien", {{"id", "tot-b"}, {"nom", "TTT Total"}});
  seed("save_locataire", {{"id", "tot-t"}, {"bien_id", "tot-b"}, {"nom", "Inès Barre"},
                          {"loyer", 1000}, {"charges", 50}, {"debut", "2026-05-01"}});
  seed("save_locataire", {{"id", "tot-u"}, {"bien_id", "tot-b"}, {"nom", "Yves Net"},
                          {"loyer", 500}, {"charges", 20}, {"debut", "2026-01-01"}});
  // May is paid in full, 1050, June only in part, and July not at all: the three cases the total
  // has to tell apart.
  for (const auto& [mois, montant] : std::vector<std::pair<int, double>>{{5, 1050}, {6, 790.5}}) {
    seed("save_paiement", {{"id", ""}, {"bien_id", "tot-b"}, {"locataire_id", "tot-t"},
                           {"mois", mois}, {"annee", 2026}, {"montant", montant},
                           {"statut", "paye"}});
  }
  // An ended lease stops adding months, so what is owed does not grow with the date on which the
  // test runs.
  ASSERT_TRUE(invoke("end_locataire", {{"id", "tot-t"}, {"fin", "2026-07-31"}}).contains("ok"));
  ASSERT_TRUE(invoke("end_locataire", {{"id", "tot-u"}, {"fin", "2026-01-31"}}).contains("ok"));
  // A payment is accepted after the end of the lease: 500 + 20 settles the only month of this one.
  seed("save_paiement", {{"id", ""}, {"bien_id", "tot-b"}, {"locataire_id", "tot-u"},
                         {"mois", 1}, {"annee", 2026}, {"montant", 520}, {"statut", "paye"}});
  reload();
  for (const std::string& card : wd().find_all("#bien-list .card")) {
    if (wd().text(card).find("TTT Total") != std::string::npos) wd().click(card);
  }
  ASSERT_TRUE(shown("bien"));
  // June: 1 050,00 − 790,50 = 259,50; July: 1 050,00; in all 1 309,50.
  const std::string owing = row_with("#loc-list", "Inès Barre");
  ASSERT_FALSE(owing.empty());
  EXPECT_EQ(wd().property(wd().find_all_in(owing, "strong").at(0), "textContent"),
            "Reste dû : 1\u202f309,50\u00a0€ (2 mois)");
  const std::string paid = row_with("#loc-list", "Yves Net");
  ASSERT_FALSE(paid.empty());
  // A tenant who owes nothing gets these words in the same place where the other's total stands.
  EXPECT_EQ(wd().text(wd().find_all_in(paid, "strong").at(0)), "À jour");
  wd().click(owing);
  // Only the months still owed are listed, oldest first. May is missing because it was paid, and
  // the other tenant adds no line.
  EXPECT_EQ(wd().execute("return [...document.querySelectorAll('#loc-list ul li')]"
                         "  .map(li => li.textContent);"),
            json::array({"06/2026 : partiel, 790,50\u00a0€ reçus sur 1\u202f050,00\u00a0€",
                         "07/2026 : impayé, 0,00\u00a0€ reçus sur 1\u202f050,00\u00a0€"}));
}

}  // namespace
}  // namespace verandel::e2e
