/*
 * Covers the receipts made for rent payments, from the figures to the finished PDF. The export
 * tests put a variant of lease_fixture in the workspace, call export_quittance_pdf and search the
 * text extracted from the file, with pdfinfo and pdffonts for pages and fonts. The choice between
 * a quittance and a partial receipt is tested on quittance_facts alone, without a file, and the
 * French dates on their own helpers.
 */
#include "documents/quittance_pdf.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <regex>
#include <sstream>
#include <vector>

#include "support/pdf_text.h"
#include "support/workspace_fixture.h"

namespace verandel {
namespace {

using testing::FaultyFileSystem;

using testing::output_of;
using testing::pdf_text;

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The month's due is 1234.56 + 50 = 1284.56. The July payment covers it exactly; the August one of
// 400 leaves 884.56. Tests alter records by position (locataires[0], paiements[1], biens[0]), so
// the order here matters.
AppState lease_fixture() {
  AppState s;
  s.bailleur = {.nom = "Jeanne Dupont", .adresse = "3 rue des Lilas\n75011 Paris", .ville = "Paris"};
  s.biens = {{.id = "b", .nom = "T2 Gare", .adresse = "12 rue de la Gare", .ville = "Lyon",
              .code_postal = "69003"}};
  s.locataires = {{.id = "l", .bien_id = "b", .nom = "Camille Martin", .loyer = 1234.56,
                   .charges = 50, .actif = true},
                  {.id = "other", .bien_id = "b", .nom = "Autre", .loyer = 10, .actif = true}};
  s.paiements = {{.id = "1a2b3c4d-full", .bien_id = "b", .locataire_id = "l", .mois = 7,
                  .annee = 2026, .montant = 1284.56, .statut = "paye"},
                 {.id = "part", .bien_id = "b", .locataire_id = "l", .mois = 8, .annee = 2026,
                  .montant = 400, .statut = "paye"}};
  return s;
}

class QuittancePdfTest : public testing::WorkspaceTest {
 protected:
  std::filesystem::path exports() const { return dir() / "exports"; }
};

TEST_F(QuittancePdfTest, AFullMonthGetsALawfulQuittanceReadableAsText) {
  seed(lease_fixture());
  Result<std::string> path = export_quittance_pdf("1a2b3c4d-full", ctx_);
  ASSERT_TRUE(path) << path.error();
  // The name takes the year, the month on two digits and the first eight characters of the
  // payment's id: "1a2b3c4d-full" gives 1a2b3c4d.
  EXPECT_EQ(*path, (exports() / "quittance-2026-07-1a2b3c4d.pdf").string());

  const std::string text = pdf_text(*path);
  const std::string today = french_date(current_local_date());
  for (const std::string& part : std::vector<std::string>{
           "Quittance de loyer", "Période : du 1er juillet 2026 au 31 juillet 2026", "Jeanne Dupont",
        "3 rue des Lilas\n75011 Paris", "Camille Martin", "12 rue de la Gare\n69003 Lyon",
        "Loyer hors charges 1 234,56 €", "Provision pour charges 50,00 €",
        "Total du mois (loyer et charges) 1 284,56 €", "Montant reçu 1 284,56 €",
        "lui en donne quittance", "Fait à Paris, le " + today, "Signature du bailleur"}) {
    EXPECT_TRUE(has(text, part)) << part << "\n" << text;
  }
  EXPECT_FALSE(has(text, "partiel")) << text;
  EXPECT_FALSE(has(text, "Reste dû")) << text;

  const std::string info = output_of("pdfinfo '" + *path + "'");
  // The line end in the pattern keeps 10 or more pages from passing as 1.
  EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +1\n")) && has(info, "(A4)")) << info;
  // Every font the page uses travels inside the file.
  const std::string fonts = output_of("pdffonts '" + *path + "'");
  std::istringstream lines(fonts);
  std::string line;
  int font_rows = 0;
  while (std::getline(lines, line)) {
    // pdffonts prints two heading lines before its rows.
    if (line.rfind("name", 0) == 0 || line.rfind("----", 0) == 0) continue;
    ++font_rows;
    // The three columns are embedded, subset and Unicode map; the last is what lets the text be
    // extracted as characters.
    EXPECT_TRUE(std::regex_search(line, std::regex(R"(\s+yes\s+yes\s+yes\s+)"))) << line;
  }
  // Without this, an empty listing would pass the loop unchecked.
  EXPECT_GT(font_rows, 0) << fonts;
  EXPECT_FALSE(std::filesystem::exists(state_file()));  // nothing saved
}

TEST_F(QuittancePdfTest, APartialPaymentGetsAReceiptWithWhatIsStillDue) {
  seed(lease_fixture());
  Result<std::string> path = export_quittance_pdf("part", ctx_);
  ASSERT_TRUE(path) << path.error();
  const std::string text = pdf_text(*path);
  for (const char* part :
       {"Reçu de paiement partiel", "du 1er août 2026 au 31 août 2026",
        "Loyer hors charges 1 234,56 €", "Provision pour charges 50,00 €",
        "Montant reçu 400,00 €", "Reste dû pour ce mois 884,56 €", "ne vaut pas quittance"}) {
    EXPECT_TRUE(has(text, part)) << part << "\n" << text;
  }
  // The full title is searched, not the word alone, because a partial receipt also says "ne vaut
  // pas quittance".
  EXPECT_FALSE(has(text, "Quittance de loyer")) << text;
}

// Which title a payment gets: all of the tenant's payments of that month
// and year count, to the cent.
TEST_F(QuittancePdfTest, TheMonthsPaymentsDecideBetweenQuittanceAndPartialReceipt) {
  // The date is passed in, so these cases do not depend on the clock.
  const CivilDate today{2026, 12, 15};
  const auto pay = [](std::string id, std::string tenant, std::uint32_t mois, double montant,
                      std::int32_t annee = 2026) {
    return Paiement{.id = std::move(id), .bien_id = "b", .locataire_id = std::move(tenant),
                    .mois = mois, .annee = annee, .montant = montant};
  };
  // Payment "p" is the one asked for in each case; the others only add to the month or must be
  // ignored. Paying 1300 for 1284.56 leaves 0 due, not -15.44.
  const struct {
    const char* name;
    std::vector<Paiement> paiements;
    bool full;
    double recu, reste;
  } cases[] = {
      {"one payment in full", {pay("p", "l", 7, 1284.56)}, true, 1284.56, 0},
      {"more than due", {pay("p", "l", 7, 1300)}, true, 1300, 0},
      {"two halves", {pay("p", "l", 7, 684.56), pay("q", "l", 7, 600)}, true, 1284.56, 0},
      {"one cent short", {pay("p", "l", 7, 1284.55)}, false, 1284.55, 0.01},
      {"other month, other year, other tenant do not count",
       {pay("p", "l", 7, 400), pay("q", "l", 8, 900), pay("r", "l", 7, 900, 2025),
        pay("s", "other", 7, 900)},
       false, 400, 884.56},
  };
  for (const auto& c : cases) {
    AppState s = lease_fixture();
    s.paiements = c.paiements;
    Result<QuittanceFacts> f = quittance_facts(s, "p", today);
    ASSERT_TRUE(f) << c.name << ": " << f.error();
    EXPECT_EQ(f->paid_in_full, c.full) << c.name;
    // The tolerance absorbs binary rounding, as in 1284.56 - 1284.55, and stays far below a cent.
    EXPECT_NEAR(f->recu_du_mois, c.recu, 1e-9) << c.name;
    EXPECT_NEAR(f->reste_du, c.reste, 1e-9) << c.name;
    // The payment's own amount stays apart from the month's total: with two halves, 684.56 against
    // 1284.56.
    EXPECT_EQ(f->montant, c.paiements[0].montant) << c.name;
  }
  // Sums that fall a hair short in binary are still the full amount.
  AppState s = lease_fixture();
  s.locataires[0].loyer = 0.8;
  s.locataires[0].charges = 0;
  s.paiements = {pay("p", "l", 7, 0.1), pay("q", "l", 7, 0.7)};  // 0.7999999999999999
  // Compared directly, 0.7999999999999999 is below 0.8 and would give a partial receipt; to the
  // cent, both are 80.
  EXPECT_TRUE(quittance_facts(s, "p", today)->paid_in_full);
}

TEST_F(QuittancePdfTest, RefusalsWriteNothing) {
  const struct {
    const char* name;
    std::function<void(AppState&)> change;
    const char* paiement;
    const char* error;
  } cases[] = {
      {"unknown payment", [](AppState&) {}, "nope", "Paiement introuvable"},
      {"no landlord", [](AppState& s) { s.bailleur = {}; }, "part",
       "Renseignez d'abord le bailleur (nom et adresse)"},
      {"blank name", [](AppState& s) { s.bailleur.nom = " \u00a0"; }, "part",
       "Renseignez d'abord le bailleur (nom et adresse)"},
      {"no address", [](AppState& s) { s.bailleur.adresse = ""; }, "part",
       "Renseignez d'abord le bailleur (nom et adresse)"},
      {"tenant gone", [](AppState& s) { s.locataires.clear(); }, "part", "Locataire introuvable"},
      {"month out of range", [](AppState& s) { s.paiements[1].mois = 13; }, "part",
       "Mois du paiement invalide"},
  };
  for (const auto& c : cases) {
    AppState s = lease_fixture();
    c.change(s);
    seed(s);
    EXPECT_EQ(export_quittance_pdf(c.paiement, ctx_).error(), c.error) << c.name;
    // Even the data directory must be absent: the checks come before any folder is created. The
    // cases share one directory, so a folder left by one would fail the next ones too.
    EXPECT_FALSE(std::filesystem::exists(dir())) << c.name;
  }
  seed(lease_fixture());
  // Runs last because this failure comes after the exports folder is made. The folder must then be
  // empty, with no partial or temporary file left behind.
  fs_.fail(FaultyFileSystem::Step::kWrite, ENOSPC);
  EXPECT_EQ(export_quittance_pdf("part", ctx_).error(),
            "écriture quittance: No space left on device (os error 28)");
  EXPECT_TRUE(std::filesystem::is_empty(exports()));
}

// The text with every run of white space (line ends included) as one space:
// a sentence wrapped over lines reads as one.
std::string flowing(const std::string& text) {
  return std::regex_replace(text, std::regex("\\s+"), " ");
}

// A long text wraps over as many lines as it needs, on further pages when
// the first is full: the declaration, with its amount, is always whole.
TEST_F(QuittancePdfTest, LongTextsWrapWholeAndTheDeclarationKeepsItsAmount) {
  std::string long_name;
  while (long_name.size() < 200) long_name += "Jeanne-Marie Dupont de la Tour ";
  // Drops the trailing space, so that the name is directly followed by the comma in the sentence
  // searched below. Seven repeats of 31 characters make 217, hence a name of 216.
  long_name.pop_back();
  std::string address;
  for (int i = 0; i < 60; ++i) address += "Ligne " + std::to_string(i) + " de l'adresse\n";
  const struct {
    std::string nom;
    std::string adresse;
  } cases[] = {{long_name, "3 rue des Lilas"}, {long_name, address}};
  for (const auto& c : cases) {
    AppState s = lease_fixture();
    s.bailleur.nom = c.nom;
    s.bailleur.adresse = c.adresse;
    seed(s);
    Result<std::string> path = export_quittance_pdf("1a2b3c4d-full", ctx_);
    ASSERT_TRUE(path) << path.error();
    const std::string text = flowing(pdf_text(*path));
    EXPECT_TRUE(has(text, "Je soussigné(e) " + long_name + ", bailleur du logement désigné ci"))
        << text;
    EXPECT_TRUE(has(text,
                    "déclare avoir reçu de Camille Martin le loyer et les charges de la période du "
                    "1er juillet 2026 au 31 juillet 2026, soit 1 284,56 €, et lui en donne "
                    "quittance, sous réserve de tous mes droits."))
        << text;
    // An ellipsis would mean that a text was cut instead of wrapped.
    EXPECT_FALSE(has(text, "…")) << text;
    EXPECT_TRUE(has(text, "Fait à Paris")) << text;
    if (c.adresse == address) {
      // The last of the lines numbered 0 to 59 shows that the address was carried through to its
      // end.
      EXPECT_TRUE(has(text, "Ligne 59 de l'adresse")) << text;
      const std::string info = output_of("pdfinfo '" + *path + "'");
      // Sixty lines of address do not fit on one page with the rest.
      EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +[2-9]\n"))) << info;
    }
  }
}

// Control characters in names show as spaces (a NUL does not end the text),
// bytes that are not UTF-8 as U+FFFD.
TEST_F(QuittancePdfTest, ControlCharactersAndBrokenBytesInNamesShowAsSpacesAndReplacements) {
  AppState s = lease_fixture();
  // The length is given (7 + 1 + 6 = 14) because a plain literal would stop at the NUL.
  s.locataires[0].nom = std::string("Camille\0Martin", 14);
  // The literal is split after \x7f, since the D of Dupont is a hexadecimal digit and would be
  // read as part of the escape. The two last bytes are invalid in UTF-8 and give one U+FFFD each.
  s.bailleur.nom = "Jeanne\x01\x1f\x7f" "Dupont \xff\xfe";
  // Two words of 5000 letters offer no space to break at, yet the export must still succeed.
  s.biens[0].adresse = std::string(5000, 'a') + " " + std::string(5000, 'b');
  seed(s);
  Result<std::string> path = export_quittance_pdf("part", ctx_);
  ASSERT_TRUE(path) << path.error();
  const std::string text = flowing(pdf_text(*path));
  EXPECT_TRUE(has(text, "déclare avoir reçu de Camille Martin la somme de 400,00 €")) << text;
  EXPECT_TRUE(has(text, "Je soussigné(e) Jeanne Dupont \uFFFD\uFFFD, bailleur")) << text;
  EXPECT_TRUE(has(text, "Ce reçu ne vaut pas quittance.")) << text;
  // Only 50 letters are searched: the word is broken over lines, and flowing leaves a space at
  // each break.
  EXPECT_TRUE(has(text, std::string(5000, 'a').substr(0, 50))) << text;
}

TEST(QuittanceDates, PeriodsAndDatesInFrench) {
  // February is tried in a leap year and in a common one, and the other months cover ends on the
  // 30th and the 31st.
  const struct {
    std::uint32_t mois;
    std::int32_t annee;
    const char* period;
  } periods[] = {
      {7, 2026, "du 1er juillet 2026 au 31 juillet 2026"},
      {2, 2024, "du 1er février 2024 au 29 février 2024"},
      {2, 2026, "du 1er février 2026 au 28 février 2026"},
      {4, 2026, "du 1er avril 2026 au 30 avril 2026"},
      {12, 2026, "du 1er décembre 2026 au 31 décembre 2026"},
  };
  for (const auto& p : periods) EXPECT_EQ(period_text(p.mois, p.annee), p.period);
  // Only the first of the month takes "er"; other days are plain numbers.
  EXPECT_EQ(french_date({2026, 12, 15}), "15 décembre 2026");
  EXPECT_EQ(french_date({2026, 8, 1}), "1er août 2026");
}

}  // namespace
}  // namespace verandel
