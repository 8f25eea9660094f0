// The page's forms, questions and lists driven through WebDriver in the real
// window: amounts and dates as a French landlord types them, the page's own
// checks and dialogs, forms that edit one record, the full payment list at a
// decade of records, and controls that stay readable.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "fixture.h"
#include "store/json_writer.h"
#include "support/temp_dir.h"

namespace verandel::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using verandel::testing::write_file;

// French formatting groups thousands with a narrow no-break space.
const std::string kNarrowSpace = "\u202f";

// Lays down the state a session starts with, under `home` in .verandel-desktop/state.json. The
// text comes from write_state, so a seed is given as AppState records and not as hand-written
// JSON. The directory is made before the file is written into it.
void seed_state(const fs::path& home, const AppState& state) {
  fs::create_directories(home / ".verandel-desktop");
  write_file(home / ".verandel-desktop" / "state.json", write_state(state));
}

// What the page knows by itself: the question dialog and the field messages.
template <class Group>
class FormTest : public SessionTest<Group> {
 protected:
  using Base = SessionTest<Group>;
  using Base::click;
  using Base::content_of;
  using Base::invoke;
  using Base::wd;
  using Base::first_row;
  using Base::row_lines;
  using Base::value_of;

  // Returns the `ok` part of a second load_workspace; the first answer is thrown away. Tests read
  // records, counts and stored amounts from here and not from what the page shows, so a row drawn
  // in a list is no proof that it was kept.
  json settle() {
    invoke("load_workspace", json::object());
    return invoke("load_workspace", json::object())["ok"];
  }
  bool dialog_open() {
    return wd().execute("return document.getElementById('ask-dialog').open;") == true;
  }
  std::string focused() { return wd().execute("return document.activeElement.id;"); }
  // The page's message under the field `id`, empty when there is none.
  std::string field_error(const std::string& id) {
    return wd().execute("const e = document.getElementById(arguments[0] + '-error');"
                        "return e ? e.textContent : '';",
                        json::array({id}));
  }
  // Clicks the option itself, as a user would, where setting `value` by script would fire no
  // change event. `value` goes into the selector between double quotes and must hold none itself;
  // an empty one picks the option whose value is empty, as the filters' "all" entries.
  void choose(const std::string& select, const std::string& value) {
    click("#" + select + " option[value=\"" + value + "\"]");
  }
  std::vector<std::string> option_texts(const std::string& select) {
    return wd().execute("return [...document.getElementById(arguments[0]).options]"
                        "  .map(o => o.textContent);",
                        json::array({select}));
  }
  // Types `text` into a field emptied first (nothing typed for an empty text).
  void put(const std::string& css, const std::string& text) {
    const std::string field = wd().find(css);
    wd().clear(field);
    if (!text.empty()) wd().type(field, text);
  }
  // Clears the status line, so that the next action's text is the one waited for.
  void clear_status() { wd().execute("document.getElementById('status').textContent = '';"); }
  // A month that has a payment already asks before a second one: the
  // question is answered "Ajouter", as for a rent paid in two parts. Waits
  // for that question or for the status line (cleared before the click).
  void answer_second_payment() {
    // Either result ends the wait, because whether the month already has a payment depends on what
    // was saved before. Text left in the status line by an earlier action would end it too soon,
    // with the question still to come.
    wait_until([&] { return dialog_open() || !content_of("#status").empty(); });
    // rfind with position 0 is a test for the start of the text. Another question, such as the one
    // for an unusual amount, is left open for the test to answer.
    if (dialog_open() && content_of("#ask-question").rfind("Un paiement de ", 0) == 0) {
      click("#ask-confirm");
    }
  }
  // Call clear_status() first: the wait in answer_second_payment() takes any status text for the
  // result of this save.
  void save_payment() {
    click("#form-pay-save");
    answer_second_payment();
  }
};

// ---- one property with an active and a former tenant, another property ----

class FormChecksTest : public FormTest<FormChecksTest> {
 public:
  // The order of the tenants matters: tests read index 1 for Ana and index 2 for Léo. The inactive
  // tenant comes first, so code that took the first tenant of "gare" would pick the wrong one. Ana
  // owes 600 + 50 = 650 a month, the figure behind the limits tested below.
  static void seed_home(const fs::path& home) {
    AppState state;
    state.biens = {Bien{.id = "gare", .nom = "T2 Gare"}, Bien{.id = "sete", .nom = "Maison Sète"}};
    state.locataires = {
        Locataire{.id = "ancien", .bien_id = "gare", .nom = "Ancien Locataire", .loyer = 580,
                  .actif = false},
        Locataire{.id = "ana", .bien_id = "gare", .nom = "Ana Lopez", .loyer = 600, .charges = 50,
                  .actif = true},
        Locataire{.id = "leo", .bien_id = "sete", .nom = "Léo Marty", .loyer = 700, .charges = 30,
                  .actif = true}};
    seed_state(home, state);
  }

 protected:
  // The base SetUp() may have skipped or failed, and then there may be no page to click in.
  // Otherwise each test starts on the payment form with "gare" chosen, whose one active tenant is
  // Ana.
  void SetUp() override {
    FormTest::SetUp();
    if (IsSkipped() || HasFailure()) return;
    click("nav button[data-view=loyer]");
    choose("pay-bien", "gare");
  }
  std::size_t payment_count() { return settle()["paiements"].size(); }
};

// A number field gives the script an empty value when its text is not a number, so "six cents"
// would look like nothing typed. Text fields hand over what was typed, and inputMode still asks
// for a decimal keypad. A form without novalidate would let the engine stop the submit with its
// own bubble.
TEST_F(FormChecksTest, TheEngineChecksNothingAndEveryAmountFieldTakesText) {
  EXPECT_EQ(wd().execute("return document.querySelectorAll('form:not([novalidate])').length;"), 0);
  EXPECT_EQ(wd().execute("return document.querySelectorAll('input[type=number]').length;"), 0);
  const json amounts = wd().execute(
      "return ['bien-surface', 'bien-prix', 'bien-credit', 'loc-loyer', 'loc-charges',"
      "        'pay-montant', 'ch-montant'].map(id => {"
      "  const e = document.getElementById(id); return e.type + ' ' + e.inputMode; });");
  for (const json& field : amounts) EXPECT_EQ(field, "text decimal");
}

TEST_F(FormChecksTest, RefusedValuesAreExplainedNextToTheirFieldAndSendNothing) {
  struct Case {
    std::string field;
    std::string typed;
    std::string message;
  };
  // The messages for the year end before the upper limit, which moves with the current date; the
  // comparison below is therefore on the first message.size() bytes.
  const Case cases[] = {
      {"pay-mois", "", "Le mois va de 1 à 12."},
      {"pay-mois", "0", "Le mois va de 1 à 12."},
      {"pay-annee", "", "Indiquez l'année sur quatre chiffres, de 1900 à "},
      {"pay-annee", "26", "Indiquez l'année sur quatre chiffres, de 1900 à "},
      {"pay-montant", "", "Indiquez le montant reçu."},
      {"pay-montant", "six cents", "Montant invalide : écrivez par exemple 510,50."},
      {"pay-montant", "1.234,56", "Montant invalide : écrivez par exemple 510,50."},
      {"pay-montant", "650,505", "Au plus deux chiffres après la virgule (les centimes)."},
  };
  const std::size_t before = payment_count();
  for (const Case& c : cases) {
    // All three fields are made valid first, so the one typed next is the only cause for refusal
    // and nothing is left over from the case before. For an empty `typed`, put() just empties the
    // field.
    put("#pay-mois", "3");
    put("#pay-annee", "2026");
    put("#pay-montant", "650");
    put("#" + c.field, c.typed);
    click("#form-pay-save");
    const std::string shown_message = field_error(c.field);
    EXPECT_EQ(shown_message.substr(0, c.message.size()), c.message) << c.field << " « " << c.typed << " »";
    EXPECT_EQ(focused(), c.field) << c.typed;
    EXPECT_EQ(wd().execute("return document.getElementById(arguments[0]).getAttribute('aria-invalid');",
                           json::array({c.field})),
              "true")
        << c.typed;
    // Typing again takes the message away.
    wd().type(wd().find("#" + c.field), "1");
    EXPECT_EQ(field_error(c.field), "") << c.typed;
  }
  EXPECT_EQ(payment_count(), before);

  // A month typed over the one the field holds is the month typed: "1"
  // typed after "12" is January, "13" is March.
  for (const auto& [typed, kept] : {std::pair{"1", "1"}, {"3", "3"}}) {
    // Set by script so that the field holds 12 before the key arrives. Keys sent by WebDriver go
    // after the text already there, which would give "121" and "123"; the page has to replace the
    // old month.
    wd().execute("document.getElementById('pay-mois').value = '12';");
    wd().type(wd().find("#pay-mois"), typed);
    EXPECT_EQ(value_of("#pay-mois"), kept) << typed;
  }

  // The other forms: a property without a name, a tenant's bad e-mail and rent.
  click("nav button[data-view=today]");
  click("#btn-new-bien");
  click("#form-bien-save");
  EXPECT_EQ(field_error("bien-nom"), "Indiquez le nom du bien.");
  click("nav button[data-view=today]");
  click("#bien-list .card[data-id=gare]");
  // Two fields are wrong at once: both get their message in one attempt, and the focus goes to the
  // e-mail and not to the last one found.
  fill("#loc-email", "ana.lopez");
  fill("#loc-loyer", "-600");
  click("#form-loc-save");
  EXPECT_EQ(field_error("loc-email"), "Adresse e-mail invalide (par exemple nom@exemple.fr).");
  EXPECT_EQ(field_error("loc-loyer"), "Le montant ne peut pas être négatif.");
  EXPECT_EQ(focused(), "loc-email");
  EXPECT_EQ(settle()["locataires"][1]["email"], "");
}

TEST_F(FormChecksTest, AmountsWithCentsAreKeptExactlyAndShownInFrench) {
  struct Case {
    std::string typed;
    double stored;
    std::string listed;
  };
  // Comma and dot give the same amount, and spaces, narrow no-break spaces and a euro sign are
  // accepted in the typed text. The stored value is compared without tolerance, so it has to be
  // the same double as the literal. The listed texts have two decimals and a no-break space before
  // the sign.
  const Case cases[] = {
      {"510,50", 510.5, "510,50\u00a0€"},
      {"510.50", 510.5, "510,50\u00a0€"},
      {"1 234,56", 1234.56, "1" + kNarrowSpace + "234,56\u00a0€"},
      {"1" + kNarrowSpace + "299,99 €", 1299.99, "1" + kNarrowSpace + "299,99\u00a0€"},
  };
  // Today's period, the form's own: each payment is listed first, the last
  // entered first within a period.
  const std::string month = value_of("#pay-mois");
  // Pads the month as the list does: "3" gives "03/2026", "12" gives "12/2026".
  const std::string period = (month.size() == 1 ? "0" : "") + month + "/" + value_of("#pay-annee");
  for (const Case& c : cases) {
    fill("#pay-montant", c.typed);
    clear_status();
    // The cases share one tenant and one month, so from the second on the page asks about a
    // further payment; save_payment() answers that.
    save_payment();
    ASSERT_EQ(wait_status("Paiement enregistré en local."), "Paiement enregistré en local.")
        << c.typed << " " << field_error("pay-montant");
    EXPECT_EQ(settle()["paiements"].back()["montant"], c.stored) << c.typed;
    // The separator after the amount closes the cell, so a longer figure cannot match. What
    // follows it in the row is not compared.
    const std::string listed = period + " · T2 Gare · Ana Lopez · " + c.listed + " · ";
    EXPECT_EQ(first_row("#pay-rows").substr(0, listed.size()), listed);
  }
  wd().execute("const d = new Date(); document.getElementById('pay-annee').value = d.getFullYear() + 2;");
  click("#form-pay-save");
  EXPECT_NE(field_error("pay-annee"), "");  // later than next year

  // A tenant's rent with cents comes back as typed, in French form.
  click("nav button[data-view=today]");
  click("#bien-list .card[data-id=sete]");
  EXPECT_EQ(value_of("#loc-nom"), "Léo Marty");
  EXPECT_EQ(value_of("#loc-loyer"), "700");
  fill("#loc-loyer", "712.4");
  fill("#loc-charges", "30,05");
  clear_status();
  click("#form-loc-save");
  // A new rent for an existing tenant asks: here, a correction.
  ASSERT_TRUE(wait_until([&] { return dialog_open(); }));
  click("#ask-dialog button[data-choice='1']");
  EXPECT_EQ(wait_status("Locataire enregistré."), "Locataire enregistré.");
  json leo = settle()["locataires"][2];
  EXPECT_EQ(leo["loyer"], 712.4);
  EXPECT_EQ(leo["charges"], 30.05);
  click("nav button[data-view=today]");
  click("#bien-list .card[data-id=sete]");
  EXPECT_EQ(value_of("#loc-loyer"), "712,40");
  EXPECT_EQ(value_of("#loc-charges"), "30,05");
  click("nav button[data-view=loyer]");
  choose("pay-bien", "sete");
  // The form proposes rent plus charges: 712,40 + 30,05 = 742,45.
  EXPECT_EQ(value_of("#pay-montant"), "742,45");
}

TEST_F(FormChecksTest, AnAmountFarFromTheRentAsksFirstInThePagesOwnDialog) {
  // Neither the engine's dialogs nor its confirm() are ever used.
  wd().execute("window.engineDialogs = 0;"
               "window.confirm = window.alert = window.prompt = () => { window.engineDialogs += 1; };");
  const std::size_t before = payment_count();
  // 650 is due, so 1 301 is one euro above double and -20 is below zero. The order counts: the
  // question read after the loop is the one for -20.
  for (const std::string typed : {"1 301", "-20"}) {
    fill("#pay-montant", typed);
    click("#form-pay-save");
    ASSERT_TRUE(dialog_open()) << typed;
    EXPECT_EQ(content_of("#ask-title"), "Montant inhabituel");
    EXPECT_EQ(content_of("#ask-confirm"), "Enregistrer quand même");
    EXPECT_EQ(content_of("#ask-cancel"), "Corriger");
    EXPECT_EQ(focused(), "ask-cancel");
    click("#ask-cancel");
    EXPECT_FALSE(dialog_open());
    EXPECT_EQ(focused(), "pay-montant");
  }
  // The closed dialog keeps its last text, so it can still be read here.
  EXPECT_EQ(content_of("#ask-question"),
            "Le montant -20,00 € est négatif. L'enregistrer quand même ?");
  EXPECT_EQ(payment_count(), before);

  // Twice the rent and charges is still usual; above it, saved once confirmed.
  fill("#pay-montant", "1300");
  clear_status();
  save_payment();
  EXPECT_EQ(wait_status("Paiement enregistré en local."), "Paiement enregistré en local.");
  EXPECT_FALSE(dialog_open());
  fill("#pay-montant", "1 301");
  click("#form-pay-save");
  EXPECT_EQ(content_of("#ask-question"),
            "1" + kNarrowSpace + "301,00 €, c'est plus du double de ce qui est dû ce mois (650,00\u00a0€). "
            "L'enregistrer quand même ?");
  clear_status();
  click("#ask-confirm");
  // The 1300 saved just before makes this at least the month's second payment, so a further
  // question can follow the first.
  answer_second_payment();
  EXPECT_EQ(wait_status("Paiement enregistré en local."), "Paiement enregistré en local.");
  EXPECT_EQ(payment_count(), before + 2);
  EXPECT_EQ(wd().execute("return window.engineDialogs;"), 0);
}

TEST_F(FormChecksTest, OnlyActiveTenantsAreOfferedAndNamedInTheAlerts) {
  EXPECT_EQ(option_texts("pay-loc"), std::vector<std::string>{"Ana Lopez"});
  click("nav button[data-view=today]");
  const json portfolio = settle()["portfolio"];
  std::string alerts = content_of("#today-alerts");
  EXPECT_EQ(alerts.find("Ancien Locataire"), std::string::npos) << alerts;
  // The names come from the program's own list of unpaid rents and not from the test; an empty
  // list leaves nothing to look for.
  for (const json& name : portfolio["unpaid_names"]) {
    EXPECT_NE(alerts.find(name.get<std::string>()), std::string::npos) << alerts;
  }
  // Their payments of the past are still listed, and they can be filtered.
  click("nav button[data-view=loyer]");
  std::vector<std::string> tenants = option_texts("pay-filter-loc");
  EXPECT_EQ(tenants.front(), "Tous les locataires");
  EXPECT_NE(std::find(tenants.begin(), tenants.end(), "Ancien Locataire (bail terminé)"), tenants.end());
}

TEST_F(FormChecksTest, AfterASaveEachFormStaysOnThePropertyWorkedOn) {
  // Another property than the one SetUp() chose, so a form that fell back to its earlier state
  // after saving would be caught.
  choose("pay-bien", "sete");
  EXPECT_EQ(text_of("#pay-loc option:checked"), "Léo Marty");
  fill("#pay-mois", "2");
  fill("#pay-annee", "2026");
  clear_status();
  save_payment();
  EXPECT_EQ(wait_status("Paiement enregistré en local."), "Paiement enregistré en local.");
  EXPECT_EQ(value_of("#pay-bien"), "sete");
  EXPECT_EQ(value_of("#pay-loc"), "leo");
  EXPECT_EQ(value_of("#pay-mois"), "2");

  choose("ch-bien", "sete");
  choose("ch-cat", "taxe_fonciere");
  fill("#ch-lib", "Taxe foncière 2026");
  fill("#ch-montant", "1 200,50");
  clear_status();
  click("#form-charge-save");
  EXPECT_EQ(wait_status("Charge enregistrée (étalée / 12 dans le cash-flow)."),
            "Charge enregistrée (étalée / 12 dans le cash-flow).");
  EXPECT_EQ(value_of("#ch-bien"), "sete");
  choose("ch-cat", "assurance_pno");
  // The second charge has no label. Its row below therefore goes straight from the category to the
  // amount, with no empty part between.
  put("#ch-lib", "");
  fill("#ch-montant", "180");
  // Both saves give the same text. Without this, wait_status could take the first one's message
  // for the second's.
  clear_status();
  click("#form-charge-save");
  EXPECT_EQ(wait_status("Charge enregistrée (étalée / 12 dans le cash-flow)."),
            "Charge enregistrée (étalée / 12 dans le cash-flow).");
  const json charges = settle()["charges"];
  ASSERT_EQ(charges.size(), 2u);
  for (const json& charge : charges) EXPECT_EQ(charge["bien_id"], "sete");
  EXPECT_EQ(charges[0]["montant"], 1200.5);
  EXPECT_EQ(row_lines("#ch-list"),
            std::vector<std::string>(
                {"Chaque année · Maison Sète · Taxe foncière · Taxe foncière 2026 · 1" +
                     kNarrowSpace + "200,50\u00a0€ · —",
                 "Chaque année · Maison Sète · Assurance PNO · 180,00\u00a0€ · —"}));
}

// The new row shows at once while the payment is saved; a save that fails
// takes it away again and says why.
TEST_F(FormChecksTest, APaymentShowsWhileItIsSavedAndGoesIfTheSaveFails) {
  const auto saving_rows = [&] {
    return wd().execute("return window.rowsSeen.filter(t => t.endsWith(' · Enregistrement…'));");
  };
  // The temporary row can be gone before WebDriver could ask for it, so an observer inside the
  // page notes the first row each time the children of #pay-rows change. Cells with buttons are
  // left out, and the others joined with " · " to compare with first_row(). Running it again
  // empties the record and disconnects the old observer, which would otherwise note each change
  // twice.
  const char* kRecordRows =
      "window.rowsSeen = [];"
      "if (window.rowsWatch) window.rowsWatch.disconnect();"
      "window.rowsWatch = new MutationObserver(() => {"
      "  const row = document.querySelector('#pay-rows .table-row');"
      "  if (row) window.rowsSeen.push([...row.children]"
      "    .filter((c) => !c.classList.contains('cell-actions'))"
      "    .map((c) => c.textContent).join(' · '));"
      "});"
      "window.rowsWatch.observe(document.getElementById('pay-rows'), {childList: true});";
  fill("#pay-montant", "640");
  wd().execute(kRecordRows);
  clear_status();
  save_payment();
  EXPECT_EQ(wait_status("Paiement enregistré en local."), "Paiement enregistré en local.");
  const std::string month = value_of("#pay-mois");
  const std::string period = (month.size() == 1 ? "0" : "") + month + "/" + value_of("#pay-annee");
  const std::string saved_row = period + " · T2 Gare · Ana Lopez · 640,00\u00a0€ · ";
  EXPECT_EQ(saving_rows(), json::array({saved_row + "Enregistrement…"}));
  EXPECT_EQ(first_row("#pay-rows").substr(0, saved_row.size()), saved_row);

  // The temporary file cannot be made: the save fails.
  const fs::path blocker = data_dir() / "state.json.tmp";
  // A directory in the place of the temporary file stops it from being opened for writing, and the
  // entry inside keeps the directory from being removed as an empty one.
  fs::create_directories(blocker / "occupé");
  const std::size_t rows_before = settle()["paiements"].size();
  fill("#pay-montant", "641");
  wd().execute(kRecordRows);
  clear_status();
  save_payment();
  std::string status;
  // Waits for any text, not just the expected one, so a save that went through after all shows in
  // the failure message. `status` keeps the very text that ended the wait.
  wait_until([&] { return !(status = content_of("#status")).empty(); });
  EXPECT_EQ(status.rfind("Écriture: ", 0), 0u) << status;
  EXPECT_EQ(saving_rows().size(), 1u);
  EXPECT_EQ(first_row("#pay-rows").substr(0, saved_row.size()), saved_row);
  fs::remove_all(blocker);
  // The payment stays in memory (as every failed save) and is written by the next one.
  EXPECT_EQ(settle()["paiements"].size(), rows_before + 1);
}

// ---- forms that edit one record, on an empty workspace ----

class RecordEditingTest : public FormTest<RecordEditingTest> {
 protected:
  json biens() { return settle()["biens"]; }
};

// The exact counts need a workspace with no records, which holds as this group seeds none and this
// test stands first in it. The next test adds to what is left here and so counts from `before`.
TEST_F(RecordEditingTest, APropertyAndItsTenantAreEachOneRecordHoweverOftenSaved) {
  click("#btn-new-bien");
  fill("#bien-nom", "T3 Canal");
  fill("#bien-surface", "62,5");
  click("#form-bien-save");
  EXPECT_EQ(wait_status("Bien enregistré en local."), "Bien enregistré en local.");
  EXPECT_TRUE(shown("bien"));
  json saved = biens();
  ASSERT_EQ(saved.size(), 1u);
  // The form takes over the id given at the first save. That is what lets the next save change
  // this record instead of adding one.
  EXPECT_EQ(value_of("#bien-id"), saved[0]["id"]);
  EXPECT_EQ(saved[0]["surface"], 62.5);

  // Saved again, changed: the same property.
  fill("#bien-ville", "Toulouse");
  clear_status();
  click("#form-bien-save");
  EXPECT_EQ(wait_status("Bien enregistré en local."), "Bien enregistré en local.");
  saved = biens();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0]["ville"], "Toulouse");
  EXPECT_EQ(saved[0]["nom"], "T3 Canal");

  // Its tenant, right away, saved twice, the second time at once (a double click).
  fill("#loc-nom", "Inès Garnier");
  fill("#loc-loyer", "720");
  clear_status();
  // Both clicks run in one script, so the answer to the first cannot arrive between them and the
  // form has no id yet. If both were sent as new, two tenants would be stored.
  wd().execute("const b = document.getElementById('form-loc-save'); b.click(); b.click();");
  EXPECT_EQ(wait_status("Locataire enregistré."), "Locataire enregistré.");
  json tenants = settle()["locataires"];
  ASSERT_EQ(tenants.size(), 1u);
  EXPECT_EQ(tenants[0]["bien_id"], saved[0]["id"]);
  EXPECT_EQ(value_of("#loc-id"), tenants[0]["id"]);
  fill("#loc-charges", "40");
  clear_status();
  click("#form-loc-save");
  // The tenant exists now, so changed charges bring the question about a correction, as a changed
  // rent does.
  ASSERT_TRUE(wait_until([&] { return dialog_open(); }));
  click("#ask-dialog button[data-choice='1']");
  EXPECT_EQ(wait_status("Locataire enregistré."), "Locataire enregistré.");
  tenants = settle()["locataires"];
  ASSERT_EQ(tenants.size(), 1u);
  EXPECT_EQ(tenants[0]["charges"], 40);
  // 720 of rent and 40 of charges, for the single property.
  EXPECT_EQ(text_of("#cf-total"), "760 € / mois");

  // "Nouveau locataire" starts a second tenant of the same property.
  click("#btn-loc-nouveau");
  EXPECT_EQ(value_of("#loc-id"), "");
  EXPECT_EQ(value_of("#loc-nom"), "");
  fill("#loc-nom", "Paul Garnier");
  clear_status();
  click("#form-loc-save");
  EXPECT_EQ(wait_status("Locataire enregistré."), "Locataire enregistré.");
  tenants = settle()["locataires"];
  ASSERT_EQ(tenants.size(), 2u);
  EXPECT_EQ(tenants[1]["bien_id"], saved[0]["id"]);
  EXPECT_EQ(option_texts("loc-pick"),
            std::vector<std::string>({"Nouveau locataire", "Inès Garnier", "Paul Garnier"}));
  choose("loc-pick", tenants[0]["id"]);
  EXPECT_EQ(value_of("#loc-nom"), "Inès Garnier");
  EXPECT_EQ(value_of("#loc-loyer"), "720");

  // "Nouveau bien" in the sheet starts a second property; a double click saves it once.
  click("#btn-bien-nouveau");
  EXPECT_EQ(value_of("#bien-id"), "");
  EXPECT_EQ(value_of("#bien-nom"), "");
  // A new property also empties the tenant form, so Inès cannot be saved under the wrong property.
  EXPECT_EQ(value_of("#loc-nom"), "");
  fill("#bien-nom", "Studio Capitole");
  clear_status();
  wd().execute("const b = document.getElementById('form-bien-save'); b.click(); b.click();");
  EXPECT_EQ(wait_status("Bien enregistré en local."), "Bien enregistré en local.");
  saved = biens();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[1]["nom"], "Studio Capitole");
  EXPECT_EQ(value_of("#bien-id"), saved[1]["id"]);
}

TEST_F(RecordEditingTest, DeletingAPropertyAsksWithButtonsThatSayWhatTheyDo) {
  wd().execute("window.engineDialogs = 0;"
               "window.confirm = window.alert = window.prompt = () => { window.engineDialogs += 1; };");
  click("#btn-new-bien");
  fill("#bien-nom", "Garage à vendre");
  click("#form-bien-save");
  EXPECT_EQ(wait_status("Bien enregistré en local."), "Bien enregistré en local.");
  const std::size_t before = biens().size();

  click("#btn-del-bien");
  ASSERT_TRUE(dialog_open());
  EXPECT_EQ(content_of("#ask-title"), "Supprimer le bien");
  EXPECT_EQ(content_of("#ask-question"),
            "Supprimer ce bien ainsi que ses locataires, loyers et charges ?");
  EXPECT_EQ(content_of("#ask-details"), "Garage à vendre");
  EXPECT_EQ(content_of("#ask-confirm"), "Supprimer");
  EXPECT_EQ(content_of("#ask-cancel"), "Annuler");
  EXPECT_EQ(focused(), "ask-cancel");
  // Escape is "Annuler".
  wd().type(wd().find("#ask-cancel"), "\xEE\x80\x8C");  // the WebDriver key U+E00C
  wait_until([&] { return !dialog_open(); });
  EXPECT_FALSE(dialog_open());
  EXPECT_EQ(biens().size(), before);

  click("#btn-del-bien");
  clear_status();
  click("#ask-confirm");
  EXPECT_EQ(wait_status("Bien supprimé."), "Bien supprimé.");
  EXPECT_TRUE(shown("today"));
  EXPECT_EQ(biens().size(), before - 1);
  // With the id gone, a later save of the form cannot bring the deleted property back.
  EXPECT_EQ(value_of("#bien-id"), "");
  EXPECT_EQ(wd().execute("return window.engineDialogs;"), 0);
}

// ---- a decade of records ----

class DecadeTest : public FormTest<DecadeTest> {
 public:
  // The figures checked in this group, such as 6000 payments and more than 50 rows in the year's
  // table, rest on this fixture.
  static void seed_home(const fs::path& home) { seed_state(home, bench::make_fixture(1)); }

 protected:
  void SetUp() override {
    FormTest::SetUp();
    if (IsSkipped() || HasFailure()) return;
    click("nav button[data-view=loyer]");
  }
  std::vector<std::string> drawn_rows() {
    return row_lines("#pay-rows");
  }
  // `where` is pasted in as a JavaScript number. The browser limits scrollTop to the end of the
  // list, so "1e9" means the last row.
  void scroll_list_to(const std::string& where) {
    wd().execute("const l = document.getElementById('pay-list'); l.scrollTop = " + where + ";");
  }
  // The period as a row starts with it: mois 3 and annee 2026 give "03/2026", seven characters.
  static std::string period(const json& p) {
    const int mois = p["mois"];
    return (mois < 10 ? "0" : "") + std::to_string(mois) + "/" + std::to_string(p["annee"].get<int>());
  }
  // Turns the first seven characters of a row into a number that grows with time: "03/2026" gives
  // 2026 × 12 + 3 = 24315, and "12/2025" gives 24312, just below "01/2026" at 24313. The row must
  // start with its period, or std::stoi may throw.
  static int period_key(const std::string& row) {
    return std::stoi(row.substr(3, 4)) * 12 + std::stoi(row.substr(0, 2));
  }
};

// One picture of each view at a decade of records, kept in the build
// directory: a change of layout shows there. First of its group, before
// the others add their records.
TEST_F(DecadeTest, EachViewIsPhotographed) {
  const fs::path shots = VERANDEL_SCREENSHOT_DIR;
  // The smallest screen the window is made for.
  wd().set_window_rect(1024, 700);
  for (const std::string view : {"today", "bien", "loyer", "annee", "velisse", "sync"}) {
    if (view == "bien") {
      click("nav button[data-view=today]");
      click("#bien-list .card");
    } else {
      click("nav button[data-view=" + view + "]");
    }
    ASSERT_TRUE(shown(view));
    // The data directory differs at each run; the picture should not.
    wd().execute("document.getElementById('status').textContent = 'Prêt · données dans ~/.verandel-desktop';");
    const std::string png = save_screenshot(shots / ("decade-" + view + ".png"));
    // The size rules out an almost empty file, and the eight bytes below are the signature that a
    // PNG starts with.
    ASSERT_GT(png.size(), 10000u) << view;
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << view;
  }
  // The window is shared with the tests that follow, so its size is put back.
  wd().set_window_rect(1280, 860);
}

// At a decade many months may be owed: the overdue alert names a few months
// per tenant and the properties stay on the first screen.
TEST_F(DecadeTest, TheOverdueAlertStaysShortAndThePropertiesInSight) {
  click("nav button[data-view=today]");
  ASSERT_TRUE(shown("today"));
  const std::string alerts = content_of("#today-alerts");
  // Takes each list in parentheses in turn and counts its slashes, one for each month: "(01/2026,
  // 02/2026)" has two. Four is the most that one list may have.
  for (std::size_t open = alerts.find('('); open != std::string::npos;
       open = alerts.find('(', open + 1)) {
    const std::string months = alerts.substr(open, alerts.find(')', open) - open);
    EXPECT_LE(std::count(months.begin(), months.end(), '/'), 4) << months;
  }
  EXPECT_EQ(wd().execute("return document.getElementById('bien-list').getBoundingClientRect().top"
                         "  < window.innerHeight;"),
            true)
      << alerts;
}

TEST_F(DecadeTest, EveryPaymentIsReachableNewestPeriodFirstWithOnlyTheRowsInSightDrawn) {
  const json view = settle();
  const json& paiements = view["paiements"];
  ASSERT_EQ(paiements.size(), 6000u);
  EXPECT_EQ(content_of("#pay-count"), "6" + kNarrowSpace + "000 paiements");
  std::vector<std::string> rows = drawn_rows();
  // The upper bound shows that the list draws a small part of the 6000, the lower one that it is
  // not nearly empty, which would make the order check below pass for nothing.
  EXPECT_LE(rows.size(), 25u);
  ASSERT_GE(rows.size(), 10u);
  // The newest period first: the months owed up to this one, or the newest
  // payment.
  EXPECT_GE(period_key(rows.front()), period_key(period(paiements.back()))) << rows.front();
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_GE(period_key(rows[i - 1]), period_key(rows[i])) << rows[i];
  }

  // At the end of the list, the oldest period, first entered last.
  scroll_list_to("1e9");
  // The rows for the new position are drawn after the scroll, so the last one is polled until it
  // is of the oldest period. The checks below then tell what differs if that does not come.
  wait_until([&] { return drawn_rows().back().substr(0, 7) == period(paiements.front()); });
  rows = drawn_rows();
  EXPECT_LE(rows.size(), 25u);
  EXPECT_EQ(rows.back().substr(0, 7), period(paiements.front()));
  EXPECT_NE(rows.back().find(" · " + view["locataires"][0]["nom"].get<std::string>() + " · "),
            std::string::npos)
      << rows.back();
  scroll_list_to("0");
}

TEST_F(DecadeTest, TheFiltersNarrowTheListAndOfferEverythingFirst) {
  EXPECT_EQ(option_texts("pay-filter-bien").front(), "Tous les biens");
  EXPECT_EQ(option_texts("pay-filter-loc").front(), "Tous les locataires");
  const json view = settle();
  std::set<int> stored_years;
  // The set removes doubles and sorts upwards; reading it backwards gives the newest year first,
  // after the entry for all years.
  for (const json& p : view["paiements"]) stored_years.insert(p["annee"].get<int>());
  std::vector<std::string> years = option_texts("pay-filter-annee");
  std::vector<std::string> expected = {"Toutes les années"};
  for (auto y = stored_years.rbegin(); y != stored_years.rend(); ++y) expected.push_back(std::to_string(*y));
  EXPECT_EQ(years, expected);

  const json& bien = view["biens"][3];
  const json& tenant = view["locataires"][3];  // a tenant of that property
  // Index 3 in both lists is just a pick; this makes sure that the two belong together, as the
  // tenant filter below is used with the property filter still on.
  ASSERT_EQ(tenant["bien_id"], bien["id"]);
  const auto count = [&](auto keep) {
    return std::count_if(view["paiements"].begin(), view["paiements"].end(), keep);
  };
  // Builds the count as the page writes it: 1250 gives "1 250 paiements sur 6 000", while 48 needs
  // no separator. One is enough below a million.
  const auto count_line = [](long n) {
    std::string digits = std::to_string(n);
    if (digits.size() > 3) digits.insert(digits.size() - 3, kNarrowSpace);
    return digits + " paiements sur 6" + kNarrowSpace + "000";
  };

  choose("pay-filter-bien", bien["id"]);
  const long of_bien = count([&](const json& p) { return p["bien_id"] == bien["id"]; });
  EXPECT_EQ(content_of("#pay-count"), count_line(of_bien));
  for (const std::string& row : drawn_rows()) {
    // The separators on both sides make this a match of the whole cell, so a property whose name
    // contains this one does not pass.
    EXPECT_NE(row.find(" · " + bien["nom"].get<std::string>() + " · "), std::string::npos) << row;
  }
  const std::vector<std::string> tenant_choices = option_texts("pay-filter-loc");
  ASSERT_GT(tenant_choices.size(), 1u);
  for (auto name = tenant_choices.begin() + 1; name != tenant_choices.end(); ++name) {
    bool of_this_bien = false;
    for (const json& l : view["locataires"]) {
      // Compares the start only, since a former tenant's entry has " (bail terminé)" after the
      // name.
      if (l["bien_id"] == bien["id"] && name->rfind(l["nom"].get<std::string>(), 0) == 0) {
        of_this_bien = true;
      }
    }
    EXPECT_TRUE(of_this_bien) << *name;
  }

  choose("pay-filter-loc", tenant["id"]);
  // Index 0 is the entry for all years, so this is the third newest year.
  const std::string year = years[3];
  choose("pay-filter-annee", year);
  const long narrowed = count([&](const json& p) {
    return p["locataire_id"] == tenant["id"] && std::to_string(p["annee"].get<int>()) == year;
  });
  ASSERT_GT(narrowed, 0);
  EXPECT_EQ(content_of("#pay-count"), count_line(narrowed));
  std::vector<std::string> rows = drawn_rows();
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(std::min(narrowed, 20L)));
  for (const std::string& row : rows) {
    EXPECT_EQ(row.substr(3, 4), year) << row;
    EXPECT_NE(row.find(" · " + tenant["nom"].get<std::string>() + " · "), std::string::npos) << row;
  }

  // An old month's receipt is one click away.
  ASSERT_TRUE(invoke("save_bailleur", {{"payload", {{"nom", "Jeanne Dupont"},
                                                    {"adresse", "3 rue des Lilas"},
                                                    {"ville", "Paris"}}}})
                  .contains("ok"));
  const auto buttons = wd().find_all("#pay-rows .table-row button[data-quit-pdf]");
  ASSERT_FALSE(buttons.empty());
  clear_status();
  // The last button belongs to the oldest of the rows drawn that have one. The path after the
  // fixed words changes from run to run, so just the start is compared.
  wd().click(buttons.back());
  std::string status;
  wait_until([&] { return (status = content_of("#status")).rfind("Quittance PDF écrite : ", 0) == 0; });
  EXPECT_EQ(status.rfind("Quittance PDF écrite : ", 0), 0u) << status;

  for (const std::string filter : {"pay-filter-bien", "pay-filter-loc", "pay-filter-annee"}) {
    choose(filter, "");
  }
  EXPECT_EQ(content_of("#pay-count"), "6" + kNarrowSpace + "000 paiements");
}

TEST_F(DecadeTest, LongNamesAreCutWithoutWideningAnythingAndShownWholeOnHover) {
  const std::string long_name =
      "Appartement traversant au troisième étage avec balcon filant sur la place de la "
      "Comédie et vue dégagée sur l'Esplanade Charles-de-Gaulle, Montpellier";
  // size() counts bytes, and an accented letter takes two in UTF-8, so the name has somewhat fewer
  // letters than this.
  ASSERT_GE(long_name.size(), 150u);
  ASSERT_TRUE(invoke("save_bien", {{"payload", {{"id", "long"}, {"nom", long_name}}}}).contains("ok"));
  ASSERT_TRUE(invoke("save_locataire",
                     {{"payload", {{"id", "long-t"}, {"bien_id", "long"}, {"nom", long_name}}}})
                  .contains("ok"));
  // The records were saved past the page's forms, so the page is loaded anew to learn of them.
  // That also drops the view opened by SetUp(), hence the click below.
  wd().refresh();
  wait_ready();
  click("nav button[data-view=loyer]");
  choose("pay-bien", "long");
  const json boxes = wd().execute(
      "const r = (id) => document.getElementById(id).getBoundingClientRect();"
      "const select = document.getElementById('pay-bien');"
      "return {form: r('form-pay').width, select: r('pay-bien').right, loc: r('pay-loc').right,"
      "  save: r('form-pay-save').right, page: document.documentElement.clientWidth,"
      "  pageScroll: document.documentElement.scrollWidth, mainScroll: document.querySelector('main').scrollWidth,"
      "  main: document.querySelector('main').clientWidth, title: select.title,"
      "  cut: select.scrollWidth <= select.clientWidth};");
  EXPECT_LE(boxes["form"].get<double>(), 720.0) << boxes.dump();
  EXPECT_LE(boxes["save"].get<double>(), boxes["page"].get<double>()) << boxes.dump();
  EXPECT_LE(boxes["select"].get<double>(), boxes["page"].get<double>()) << boxes.dump();
  // A scrollWidth equal to the clientWidth means that there is nothing to scroll to sideways.
  EXPECT_EQ(boxes["pageScroll"], boxes["page"]) << boxes.dump();
  EXPECT_EQ(boxes["mainScroll"], boxes["main"]) << boxes.dump();
  EXPECT_EQ(boxes["title"], long_name);
  EXPECT_EQ(wd().property(wd().find("#pay-loc"), "title"), long_name);

  click("nav button[data-view=today]");
  // A scrollWidth above the clientWidth means that the title is longer than its box, so it is
  // really cut and not just given the ellipsis style.
  const json card = wd().execute(
      "const h = document.querySelector('#bien-list .card[data-id=long] h3');"
      "const s = getComputedStyle(h);"
      "return {title: h.title, cut: h.scrollWidth > h.clientWidth, ellipsis: s.textOverflow,"
      "  width: h.closest('.card').getBoundingClientRect().width,"
      "  other: document.querySelector('#bien-list .card').getBoundingClientRect().width};");
  EXPECT_EQ(card["title"], long_name);
  EXPECT_EQ(card["cut"], true);
  EXPECT_EQ(card["ellipsis"], "ellipsis");
  EXPECT_NEAR(card["width"].get<double>(), card["other"].get<double>(), 0.5);  // as wide as the others
}

// The year's table at the smallest screen the window is made for: every
// column in its frame without scrolling, figures on one line, a name on at
// most three (a longer one cut, whole on hover), the total row last.
TEST_F(DecadeTest, TheYearTableFitsASmallScreen) {
  const std::string long_name =
      "Immeuble de rapport avec commerce en rez-de-chaussée et quatre logements, "
      "rue Paul-Bert, Villeurbanne";
  ASSERT_TRUE(invoke("save_bien", {{"payload", {{"id", "long-annee"}, {"nom", long_name}}}})
                  .contains("ok"));
  wd().set_window_rect(1024, 700);
  click("nav button[data-view=annee]");
  ASSERT_TRUE(shown("annee"));
  // The table fills after the click; measuring too early would find few rows or none.
  ASSERT_TRUE(wait_until([&] {
    return wd().execute("return document.querySelectorAll('#annee-body tr').length;")
               .get<int>() > 50;
  }));
  // Counts the lines of a cell by the different tops of its text boxes, rounded so that fractions
  // do not make a second line. The half pixels in the other comparisons are there for the same
  // reason. The wrapped cells and tall names come back as texts, so a failure names them. longCut
  // is null when the long name is not in the table, which fails the check below as well.
  const json fit = wd().execute(R"(
    const frame = document.querySelector('#view-annee .table-wrap');
    const box = frame.getBoundingClientRect();
    const page = document.documentElement;
    const main = document.querySelector('main');
    const lines = (node) => {
      const range = document.createRange();
      range.selectNodeContents(node);
      return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
    };
    const cells = [...document.querySelectorAll('#annee-table td.num')];
    const last = [...document.querySelectorAll('#annee-table td[data-col=resultat]')];
    const names = [...document.querySelectorAll('#annee-table tbody th .nom')];
    const longName = names.find((n) => n.title.startsWith('Immeuble de rapport'));
    return {
      frame: [frame.scrollWidth, frame.clientWidth],
      page: [page.scrollWidth, page.clientWidth],
      main: [main.scrollWidth, main.clientWidth],
      lastOutside: last.filter((c) => c.getBoundingClientRect().right > box.right + 0.5 ||
                                      c.scrollWidth > c.clientWidth).length,
      lastCount: last.length,
      wrapped: cells.filter((c) => lines(c) > 1).map((c) => c.textContent),
      tallNames: names.filter((n) => n.getBoundingClientRect().height >
                                     3 * parseFloat(getComputedStyle(n).lineHeight) + 0.5)
                      .map((n) => n.textContent),
      longCut: longName ? longName.scrollHeight > longName.clientHeight : null,
      total: document.querySelector('#annee-foot tr').className,
    };
  )");
  EXPECT_LE(fit["frame"][0].get<int>(), fit["frame"][1].get<int>()) << fit.dump();
  EXPECT_LE(fit["page"][0].get<int>(), fit["page"][1].get<int>()) << fit.dump();
  EXPECT_LE(fit["main"][0].get<int>(), fit["main"][1].get<int>()) << fit.dump();
  // Without enough cells, the checks for zero offenders would pass on an empty table.
  EXPECT_GT(fit["lastCount"].get<int>(), 50);
  EXPECT_EQ(fit["lastOutside"], 0) << fit.dump();
  EXPECT_EQ(fit["wrapped"], json::array()) << fit.dump();
  EXPECT_EQ(fit["tallNames"], json::array()) << fit.dump();
  EXPECT_EQ(fit["longCut"], true);
  EXPECT_EQ(fit["total"], "total");
  wd().execute("document.getElementById('status').textContent = 'Prêt · données dans ~/.verandel-desktop';");
  save_screenshot(fs::path(VERANDEL_SCREENSHOT_DIR) / "annee-1024.png");
  wd().execute("document.querySelector('#view-annee .table-wrap').scrollIntoView({block: 'end'});");
  save_screenshot(fs::path(VERANDEL_SCREENSHOT_DIR) / "annee-1024-total.png");
  wd().set_window_rect(1280, 860);
}

// Every control, label and text of the page against what is behind it, in
// the page's dark theme: at least 4.5:1 (the WCAG AA level for text).
TEST_F(DecadeTest, EveryControlIsReadableInTheDarkTheme) {
  // Contrast is (lighter + 0.05) / (darker + 0.05) on relative luminance: white on black gives
  // 1.05 / 0.05 = 21, and the grey 119,119,119 on white gives about 4.48, just too little. A node
  // with a gradient behind it is tested once for each stop, so `checked` counts pairs of text and
  // background, not nodes. With nothing painted up to the root, white is assumed. Nodes are not
  // filtered by visibility, so views not open at the moment are tested too.
  const json found = wd().execute(R"(
    const rgb = (text) => (text.match(/[\d.]+/g) || []).map(Number);
    const channel = (c) => { c /= 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; };
    const luminance = ([r, g, b]) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
    const ratio = (a, b) => { const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
                              return (x + 0.05) / (y + 0.05); };
    // The colours behind a node: its own or the first painted ancestor's;
    // every stop of a gradient counts.
    const behind = (node) => {
      for (let n = node; n; n = n.parentElement) {
        const s = getComputedStyle(n);
        const stops = (s.backgroundImage.match(/rgba?\([^)]*\)|#[0-9a-f]{6}/gi) || []);
        if (s.backgroundImage.includes('gradient') && stops.length) return stops.map(rgb);
        const c = rgb(s.backgroundColor);
        if (c.length === 3 || (c.length === 4 && c[3] > 0)) return [c.slice(0, 3)];
      }
      return [[255, 255, 255]];
    };
    const checked = [];
    const poor = [];
    const selector = 'input:not([type=hidden]), select, option, textarea, button, label, .status,' +
                     ' .muted, .alert, .card, .pay-row span, .table-head span, .table-row span,' +
                     ' .table-total, dialog *';
    for (const node of document.querySelectorAll(selector)) {
      const s = getComputedStyle(node);
      const fg = rgb(s.color).slice(0, 3);
      for (const bg of behind(node)) {
        const r = ratio(fg, bg.slice(0, 3));
        checked.push(node.tagName);
        if (r < 4.5) poor.push(`${node.tagName}#${node.id}.${node.className}: ${s.color} on ${bg} = ${r.toFixed(2)}`);
      }
    }
    const selects = [...document.querySelectorAll('select')].map((s) => getComputedStyle(s).appearance);
    return {checked: checked.length, options: checked.filter((t) => t === 'OPTION').length, poor, selects};
  )");
  // Lower bounds against a selector that matches next to nothing and leaves `poor` empty for that
  // reason.
  EXPECT_GT(found["checked"].get<int>(), 100);
  EXPECT_GT(found["options"].get<int>(), 50);
  EXPECT_EQ(found["poor"], json::array()) << found["poor"].dump(1);
  // Drawn by the page, not by the system's light theme.
  for (const json& appearance : found["selects"]) EXPECT_EQ(appearance, "none");
}

}  // namespace
}  // namespace verandel::e2e
