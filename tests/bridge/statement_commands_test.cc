// The bank statement through the command table: lire_releve reads and
// matches without changing anything, rapprocher saves the accepted matches.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "bridge/dispatcher.h"
#include "support/json_value.h"
#include "support/workspace_fixture.h"

namespace verandel {
namespace {

using nlohmann::json;
using testing::value_of;

// Built from the source directory set at compile time, so the sample statements are found whatever
// directory the test runs from.
const std::filesystem::path kData = std::filesystem::path(VERANDEL_SOURCE_DIR) / "tests/statements/data";

// Charges are left at their default, so what a tenant owes for a month in these tests is the rent
// alone. The due day matters too: a month counts as owed only once that day has come.
Locataire tenant(std::string id, std::string bien, std::string nom, double loyer, std::string debut,
                 std::uint32_t jour = 1) {
  Locataire l;
  l.id = std::move(id);
  l.bien_id = std::move(bien);
  l.nom = std::move(nom);
  l.loyer = loyer;
  l.actif = true;
  l.debut = std::move(debut);
  l.jour_echeance = jour;
  return l;
}

class StatementCommandsTest : public testing::WorkspaceTest {
 protected:
  // The day is fixed at 10 March 2026, between the two tenants' due days, the 5th and the 15th.
  // The context points to a member, so the clock lives as long as the test using it.
  StatementCommandsTest() : clock_(CalendarDate{2026, 3, 10}) {
    ctx_.clock = &clock_;
    AppState s;
    Bien b;
    b.id = "b1";
    b.nom = "Studio Lyon";
    // Equal to the debit of 812.34 in the sample statement, which is how that line gets recognised
    // as the loan's instalment.
    b.credit_mensualite = 812.34;
    s.biens = {b};
    // Martin owes February and March (650), Dupré-Lefèvre February (800).
    s.locataires = {tenant("l1", "b1", "Paul Martin", 650, "2026-02-01", 5),
                    tenant("l2", "b1", "Sophie Dupré-Lefèvre", 800, "2026-02-01", 15)};
    seed(s);
  }

  CommandResult run(std::string_view name, const json& args) { return dispatch(name, args, ctx_); }

  // Uses EXPECT because ASSERT returns without a value and can't be used in a function that
  // returns one. After a failure the caller gets a null JSON value.
  json read(const std::filesystem::path& path) {
    CommandResult r = run("lire_releve", {{"path", path.string()}});
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? value_of(*r) : json();
  }

  FixedClock clock_;
};

TEST_F(StatementCommandsTest, ReadsMatchesThenSavesOnceAndNeverTwice) {
  const AppState before = memory();
  const json answer = read(kData / "releve-v1.ofx");
  EXPECT_EQ(memory(), before);  // reading changes nothing
  EXPECT_FALSE(std::filesystem::exists(state_file()));
  EXPECT_EQ(answer["format"], "OFX");
  EXPECT_EQ(answer["compte"], "12345678901");
  EXPECT_EQ(answer["debut"], "2026-03-01");
  EXPECT_EQ(answer["fin"], "2026-03-10");
  const json& lignes = answer["lignes"];
  // Must stop the test if it fails, as the lines are indexed from here on.
  ASSERT_EQ(lignes.size(), 3u);

  EXPECT_EQ(lignes[0]["date"], "2026-03-02");
  EXPECT_EQ(lignes[0]["libelle"], "VIR SEPA MARTIN PAUL LOYER MARS");
  EXPECT_EQ(lignes[0]["montant"], 650.0);
  EXPECT_EQ(lignes[0]["montant_texte"], "650,00\u00a0€");
  EXPECT_EQ(lignes[0]["ref"], "OFX0001");
  EXPECT_EQ(lignes[0]["deja_importee"], false);
  EXPECT_EQ(lignes[0]["coche"], true);
  // The label speaks of March, yet the proposal is for February, the older of the two months
  // Martin owes.
  EXPECT_EQ(lignes[0]["proposition"],
            (json{{"locataire_id", "l1"}, {"bien_id", "b1"}, {"nom", "Paul Martin"}, {"mois", 2},
                  {"annee", 2026}, {"montant", 650.0}, {"montant_texte", "650,00\u00a0€"},
                  {"raison", "nom + montant exact"}}));

  // A debit keeps its sign in both the number and the text.
  EXPECT_EQ(lignes[1]["montant"], -812.34);
  EXPECT_EQ(lignes[1]["montant_texte"], "-812,34\u00a0€");
  EXPECT_EQ(lignes[1]["proposition"]["raison"], "mensualité de prêt");
  EXPECT_EQ(lignes[1]["proposition"]["pret"], true);
  // For a loan the name is the property's, not a tenant's. The line is left unticked although its
  // amount matches exactly.
  EXPECT_EQ(lignes[1]["proposition"]["nom"], "Studio Lyon");
  EXPECT_EQ(lignes[1]["coche"], false);

  EXPECT_EQ(lignes[2]["proposition"]["locataire_id"], "l2");
  EXPECT_EQ(lignes[2]["proposition"]["raison"], "montant exact seul");
  // Without the name, an exact amount is enough to propose a tenant but not to tick the line; the
  // user has to accept it.
  EXPECT_EQ(lignes[2]["coche"], false);
  // Dupré-Lefèvre's March falls due on the 15th: not a candidate yet.
  ASSERT_EQ(answer["mois_dus"].size(), 3u);
  // Martin's two months come first, then this one, which makes the three asserted above.
  EXPECT_EQ(answer["mois_dus"][2],
            (json{{"locataire_id", "l2"}, {"bien_id", "b1"}, {"nom", "Sophie Dupré-Lefèvre"},
                  {"mois", 2}, {"annee", 2026}, {"reste", 800.0},
                  {"reste_texte", "800,00\u00a0€"}}));
  // Two tenant months proposed; the loan's instalment is none of the counts.
  EXPECT_EQ(answer["resume"], "2 loyers rapprochés, 0 ligne sans correspondance, 0 déjà importée");

  // The second line pays 300 of the 800 due and leaves out the property, so saving has to work out
  // both the status and the property.
  const json accepted = json::array(
      {{{"ref", "OFX0001"}, {"date", "2026-03-02"}, {"locataire_id", "l1"}, {"bien_id", "b1"},
        {"mois", 2}, {"annee", 2026}, {"montant", 650.0}},
       {{"ref", "OFX0003"}, {"date", "2026-03-05"}, {"locataire_id", "l2"}, {"mois", 2},
        {"annee", 2026}, {"montant", 300.0}}});
  CommandResult saved = run("rapprocher", {{"lignes", accepted}});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_TRUE(saved->is_view());
  // The local result named saved hides the fixture's method of that name, hence the explicit this.
  const std::vector<Paiement>& paid = this->saved().paiements;
  ASSERT_EQ(paid.size(), 2u);
  EXPECT_EQ(paid[0].locataire_id, "l1");
  EXPECT_EQ(paid[0].bien_id, "b1");
  EXPECT_EQ(paid[0].montant, 650.0);
  // 650 received for 650 due settles the month, while the 300 for 800 below is stored as partial.
  EXPECT_EQ(paid[0].statut, "paye");
  // The statement's own reference is stored with the payment; it is what marks the line as already
  // imported when the file is read again.
  EXPECT_EQ(paid[0].ref_banque, "OFX0001");
  EXPECT_EQ(paid[0].date, "2026-03-02");
  EXPECT_FALSE(paid[0].id.empty());
  EXPECT_EQ(paid[1].bien_id, "b1");  // the tenant's
  EXPECT_EQ(paid[1].statut, "partiel");

  // Read again: the saved lines are already imported, the rest moves on.
  const json again = read(kData / "releve-v1.ofx");
  EXPECT_EQ(again["lignes"][0]["deja_importee"], true);
  // A line already imported gets no proposal, so it can't be offered for a second payment.
  EXPECT_EQ(again["lignes"][0]["proposition"], nullptr);
  EXPECT_EQ(again["lignes"][2]["deja_importee"], true);
  EXPECT_EQ(again["resume"], "0 loyer rapproché, 0 ligne sans correspondance, 2 déjà importées");

  // Saving the same line again is refused whole, and changes nothing.
  const AppState after = memory();
  // The lines are sent in reverse order and the error names OFX0003, now the first: the refusal
  // reports the first line that fails.
  CommandResult twice = run("rapprocher", {{"lignes", json::array({accepted[1], accepted[0]})}});
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error(), "Rapprochement refusé : la ligne « OFX0003 » est déjà importée");
  EXPECT_EQ(memory(), after);
}

TEST_F(StatementCommandsTest, RefusesAWholeBatchThatDoesNotHold) {
  // Valid by itself and placed first in the batches built below, so a batch saved line by line
  // would leave a payment behind and fail the check in the loop.
  const json good = {{"ref", "A"}, {"date", "2026-03-02"}, {"locataire_id", "l1"},
                     {"mois", 2}, {"annee", 2026}, {"montant", 650.0}};
  // Renames the copy to "B" before setting the chosen member, so messages point at the bad line
  // and the case without a reference can still overwrite the name.
  const auto with = [&](const char* key, json value) {
    json changed = good;
    changed["ref"] = "B";
    changed[key] = std::move(value);
    return json{{"lignes", json::array({good, changed})}};
  };
  struct Case {
    const char* what;
    json args;
    std::string error;
  };
  // Two layers refuse here. Messages starting with "Commande rapprocher" concern the shape of the
  // arguments, and count elements from 1; the others come from checking the lines against the
  // tenants and the calendar.
  const Case cases[] = {
      {"unknown tenant", with("locataire_id", "l9"), "Rapprochement refusé : locataire « l9 » introuvable"},
      {"another property", with("bien_id", "b7"),
       "Rapprochement refusé : le locataire « Paul Martin » ne loue pas le bien « b7 »"},
      {"bad day", with("date", "2026-02-30"),
       "Rapprochement refusé : date de la ligne « B » invalide : attendu AAAA-MM-JJ"},
      {"bad month", with("mois", 13), "Rapprochement refusé : mois de la ligne « B » invalide"},
      {"no amount", with("montant", 0), "Rapprochement refusé : montant de la ligne « B » invalide"},
      {"no ref", with("ref", " "), "Rapprochement refusé : une ligne n’a pas de référence"},
      {"same month twice", {{"lignes", json::array({good, good})}},
       "Rapprochement refusé : la ligne « A » paie deux fois le même mois"},
      {"not a list", {{"lignes", good}},
       "Commande rapprocher : argument `lignes` invalide : une liste est attendue"},
      {"missing member", {{"lignes", json::array({{{"ref", "A"}}})}},
       "Commande rapprocher : argument `lignes` invalide : élément 1, `date` manquant"},
      {"no lines", json::object(), "Commande rapprocher : argument `lignes` manquant"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandResult r = run("rapprocher", c.args);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
    // Checked after each case, which also guarantees that the next one starts from an empty list.
    EXPECT_TRUE(memory().paiements.empty());
  }
  EXPECT_FALSE(std::filesystem::exists(state_file()));
}

TEST_F(StatementCommandsTest, EveryMalformedOrOddFileIsRefusedWithNothingChanged) {
  testing::write_file(tmp_.path() / "vide.csv", "");
  // The length is given because the content holds zero bytes: built from the bare literal, the
  // string would stop at the first one, after 4 bytes instead of 10.
  testing::write_file(tmp_.path() / "photo.ofx", std::string("\xff\xd8\xff\xe0\0\0JFIF", 10));
  // Cut after 700 bytes, the XML has tags left open. The format is still recognised, so this file
  // gets a parsing error with its line number instead of the general message.
  testing::write_file(tmp_.path() / "coupe.xml", testing::read_file(kData / "releve-camt053.xml").substr(0, 700));
  // A named pipe with no writer: a plain blocking open for reading would wait forever, so the
  // command has to refuse it without hanging.
  ASSERT_EQ(::mkfifo((tmp_.path() / "fifo.ofx").c_str(), 0600), 0);
  const AppState before = memory();
  // The fourth entry is the directory itself, which must be refused like any other path that isn't
  // a regular file.
  const std::pair<std::filesystem::path, std::string> cases[] = {
      {tmp_.path() / "vide.csv", "Format de relevé non reconnu"},
      {tmp_.path() / "photo.ofx", "Format de relevé non reconnu"},
      {tmp_.path() / "fifo.ofx", "Format de relevé non reconnu"},
      {tmp_.path(), "Format de relevé non reconnu"},
      {tmp_.path() / "coupe.xml", "Relevé illisible : ligne 15 : XML mal formé (Start-end tags mismatch)"},
  };
  for (const auto& [path, error] : cases) {
    CommandResult r = run("lire_releve", {{"path", path.string()}});
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_EQ(r.error(), error) << path;
  }
  EXPECT_EQ(memory(), before);
  EXPECT_FALSE(std::filesystem::exists(state_file()));
}

}  // namespace
}  // namespace verandel
