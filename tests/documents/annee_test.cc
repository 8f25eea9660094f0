/*
 * Builds ledgers with known amounts and checks a year's figures along two paths: the CSV files
 * written by export_annee() and the table returned by bilan_annee(), which must give the same
 * sums. Python's csv module reads the files back, so quoting and encoding are judged by a reader
 * other than the program's own. The CSV amounts are compared as whole cents, free of rounding.
 * Further tests cover dated rents, refunds and loan interest, an empty year, a failing write, and
 * amounts too large to count in cents.
 */
#include "documents/annee.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include "commands/record_commands.h"
#include "ledger/loan.h"
#include "store/json_reader.h"
#include "support/json_value.h"
#include "support/workspace_fixture.h"

namespace verandel {
namespace {

using nlohmann::json;

// Two properties a year: rents split between rent and charges, annual
// charges of every category, a loan, and payments of other years, of a
// tenant that is gone and of a property that is gone.
AppState year_fixture() {
  AppState s;
  // The names try the CSV writer: the first needs quoting for its ";" and its quotes, the second
  // begins like a spreadsheet formula. The third property has no tenant, charge or payment and
  // must still get a row, all zeros.
  s.biens = {{.id = "b1", .nom = "T2; \"Gare\"", .credit_mensualite = 450.5},
             {.id = "b2", .nom = "=HYPERLINK(\"x\")"},
             {.id = "b3", .nom = "Garage vide"}};
  // Rent and charges set how a payment is split: Camille's 750 gives 700 and 50, while a third of
  // what Lou pays is rent, 100 out of 300.
  s.locataires = {{.id = "l1", .bien_id = "b1", .nom = "Camille", .loyer = 700, .charges = 50},
                  {.id = "l2", .bien_id = "b2", .nom = "Lou", .loyer = 100, .charges = 200},
                  {.id = "l3", .bien_id = "b2", .nom = "Sans loyer"}};
  // An unknown category falls under other charges. c7 is on a property that does not exist and is
  // counted nowhere, not even in the total.
  s.charges = {{.id = "c1", .bien_id = "b1", .categorie = "taxe_fonciere", .montant = 900},
               {.id = "c2", .bien_id = "b1", .categorie = "copro", .montant = 1200.1},
               {.id = "c3", .bien_id = "b1", .categorie = "travaux", .montant = 350},
               {.id = "c4", .bien_id = "b1", .categorie = "assurance_pno", .montant = 120},
               {.id = "c5", .bien_id = "b1", .categorie = "autre", .montant = 10},
               {.id = "c6", .bien_id = "b2", .categorie = "inconnue", .montant = 5},
               {.id = "c7", .bien_id = "gone", .categorie = "travaux", .montant = 999}};
  const auto pay = [](std::string bien, std::string tenant, std::uint32_t mois, double montant,
                      std::int32_t annee = 2026) {
    return Paiement{.id = "p", .bien_id = std::move(bien), .locataire_id = std::move(tenant),
                    .mois = mois, .annee = annee, .montant = montant, .statut = "paye"};
  };
  // February comes before January here, so the export has to sort. A partial payment is split in
  // proportion: 100 × 700 / 750 = 93.33 of rent, and the remaining 6.67 are charges, so both parts
  // add up to 100.
  s.paiements = {pay("b1", "l1", 2, 750),    pay("b1", "l1", 1, 750),
                 pay("b1", "l1", 3, 100),    // 93,33 + 6,67
                 pay("b2", "l2", 1, 100),    // 33,33 + 66,67
                 pay("b2", "l3", 1, 80),     // no rent nor charges: all rent
                 pay("b2", "ghost", 1, 40),  // tenant gone: all rent
                 pay("gone", "l1", 1, 750),  // property gone: not in any row
                 pay("b1", "l1", 1, 750, 2025)};
  return s;
}

// The files as Python's csv module reads them (";" between fields).
json read_with_python(const std::filesystem::path& biens, const std::filesystem::path& paiements) {
  // utf-8-sig drops the byte order mark, which would otherwise stick to the first header.
  // strict=True makes malformed quoting raise an error instead of being read leniently.
  const std::string script =
      "import csv, json, sys\n"
      "def rows(path):\n"
      "    with open(path, encoding='utf-8-sig', newline='') as f:\n"
      "        return list(csv.reader(f, delimiter=';', strict=True))\n"
      "print(json.dumps([rows(sys.argv[1]), rows(sys.argv[2])]))\n";
  // The script travels in an environment variable, so its quotes and newlines need no shell
  // escaping. The variable must be set before popen(), because the child gets its environment when
  // it starts.
  const std::string command =
      "python3 -c \"$VERANDEL_CSV_SCRIPT\" '" + biens.string() + "' '" + paiements.string() + "'";
  testing::ScopedEnv env("VERANDEL_CSV_SCRIPT", script);
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  // A null answer makes the caller's is_array() check fail, here as when the output does not
  // parse.
  if (pipe == nullptr) return nullptr;
  char buffer[4096];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, count);
  // pclose() returns a wait status, not the exit code, hence the two macros.
  const int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  Result<json> parsed = parse_json(out);
  return parsed ? *parsed : json(nullptr);
}

// "1234,56" as a number of cents.
long long cents(const json& field) {
  std::string text = field.get<std::string>();
  const std::size_t comma = text.find(',');
  EXPECT_NE(comma, std::string::npos) << text;
  // The comma and two digits make three characters: "93,33" has size 5 and its comma at 2. Erasing
  // the comma leaves 9333, and a leading minus sign survives.
  EXPECT_EQ(text.size() - comma, 3u) << text;
  text.erase(comma, 1);
  return std::stoll(text);
}

class ExportAnneeTest : public testing::WorkspaceTest {};

TEST_F(ExportAnneeTest, SpreadsheetFilesReadBackWithTheYearsSums) {
  seed(year_fixture());
  Result<std::string> folder = export_annee(2026, ctx_);
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, (dir() / "exports").string());
  const auto biens_file = dir() / "exports" / "annee-2026-biens.csv";
  const auto paiements_file = dir() / "exports" / "annee-2026-paiements.csv";

  // Both files start with a UTF-8 byte order mark and end their lines with CRLF; the two counts
  // are equal only if there is no bare newline.
  for (const auto& file : {biens_file, paiements_file}) {
    const std::string bytes = testing::read_file(file);
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF") << file;
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << file;
    std::size_t lines = 0, crlf = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] != '\n') continue;
      ++lines;
      if (i > 0 && bytes[i - 1] == '\r') ++crlf;
    }
    EXPECT_EQ(lines, crlf) << file;
  }

  const json files = read_with_python(biens_file, paiements_file);
  ASSERT_TRUE(files.is_array()) << files;
  const json& biens = files[0];
  const json& paiements = files[1];
  ASSERT_EQ(biens.size(), 5u) << biens;  // the header, one row per property, the total
  EXPECT_EQ(biens[0],
            json({"Bien", "Loyers reçus (ligne 211)", "Charges locatives reçues",
                  "Frais de gestion (ligne 222)", "Assurance PNO (ligne 223)", "Travaux (ligne 224)",
                  "Taxe foncière hors TEOM (ligne 227)", "Copropriété (ligne 229)",
                  "Régularisation copropriété (ligne 230)", "Autres charges",
                  "Intérêts d'emprunt (ligne 250)", "Résultat", "Remarque"}));
  // Names come back whole; one a spreadsheet would run as a formula does not.
  EXPECT_EQ(biens[1][0], "T2; \"Gare\"");
  EXPECT_EQ(biens[2][0], "'=HYPERLINK(\"x\")");
  EXPECT_EQ(biens[3][0], "Garage vide");

  // T2: 700 + 700 + 93,33 of rent; 50 + 50 + 6,67 of charges; 20 € of
  // management fees; the loan undescribed, its interest unknown: the result
  // takes none and the row says so.
  const std::vector<long long> t2 = {149333, 10667, 2000, 12000, 35000, 90000, 120010, 0, 1000,
                                     149333 - (2000 + 12000 + 35000 + 90000 + 120010 + 1000)};
  // A third of Lou's payment, plus 80 and 40 kept whole as rent because there is nothing to split
  // them by.
  const std::vector<long long> lou = {3333 + 8000 + 4000, 6667, 2000, 0, 0, 0, 0, 0, 500,
                                      3333 + 8000 + 4000 - 2000 - 500};
  const std::vector<long long> vide(10, 0);
  std::vector<long long> total(10, 0);
  for (const auto* row : {&t2, &lou})
    for (std::size_t col = 0; col < 10; ++col) total[col] += (*row)[col];
  const std::vector<std::vector<long long>> expected = {t2, lou, vide, total};
  for (std::size_t row = 0; row < expected.size(); ++row) {
    ASSERT_EQ(biens[row + 1].size(), 13u) << biens[row + 1];
    // Nine columns line up with the vector. Column 10, the interest, is not in it, so the result
    // is read separately from column 11.
    for (std::size_t col = 0; col < 9; ++col) {
      EXPECT_EQ(cents(biens[row + 1][col + 1]), expected[row][col]) << row << " " << col;
    }
    EXPECT_EQ(cents(biens[row + 1][11]), expected[row][9]) << row;
  }
  EXPECT_EQ(biens[1][10], "") << "no interest without the loan's description";
  EXPECT_EQ(biens[1][12], "Intérêts d'emprunt : renseignez le prêt");
  // No loan gives 0,00, while a loan whose terms are missing gives an empty cell: unknown is not
  // written as zero.
  EXPECT_EQ(biens[2][10], "0,00");
  EXPECT_EQ(biens[4][0], "Total");

  // Every payment of the year, by month; each one's parts add up to it, and
  // each property's parts to its row.
  ASSERT_EQ(paiements.size(), 8u) << paiements;
  EXPECT_EQ(paiements[0], json({"Année", "Mois", "Bien", "Locataire", "Montant", "Dont loyer",
                                "Dont charges", "Statut"}));
  EXPECT_EQ(paiements[1], json({"2026", "1", "T2; \"Gare\"", "Camille", "750,00", "700,00",
                                "50,00", "paye"}));
  // Five payments fall in January, so February's is the sixth row though it was seeded first.
  EXPECT_EQ(paiements[6], json({"2026", "2", "T2; \"Gare\"", "Camille", "750,00", "700,00",
                                "50,00", "paye"}));
  std::map<std::string, std::pair<long long, long long>> parts;
  long long months_seen = 0;
  for (std::size_t i = 1; i < paiements.size(); ++i) {
    const json& p = paiements[i];
    EXPECT_EQ(p[0], "2026");
    EXPECT_LE(months_seen, std::stoll(p[1].get<std::string>()));
    months_seen = std::stoll(p[1].get<std::string>());
    EXPECT_EQ(cents(p[4]), cents(p[5]) + cents(p[6])) << p;
    parts[p[2]].first += cents(p[5]);
    parts[p[2]].second += cents(p[6]);
  }
  EXPECT_EQ(parts["T2; \"Gare\""], std::make_pair(t2[0], t2[1]));
  EXPECT_EQ(parts["'=HYPERLINK(\"x\")"], std::make_pair(lou[0], lou[1]));
  // This payment is listed with an empty property name but enters no row of the other file. Its
  // tenant l1 still exists, so 750 splits into 700 and 50.
  EXPECT_EQ(parts[""], std::make_pair(70000LL, 5000LL)) << "the payment of a property gone";
  EXPECT_FALSE(std::filesystem::exists(state_file()));  // nothing saved
}

TEST_F(ExportAnneeTest, TheWindowsTableHasTheSameFiguresAndTotals) {
  seed(year_fixture());
  CommandResult table = bilan_annee(2026, ctx_);
  ASSERT_TRUE(table) << table.error();
  const json& v = table->value;
  EXPECT_EQ(v["annee"], 2026);
  ASSERT_EQ(v["biens"].size(), 3u);
  EXPECT_EQ(v["biens"][0]["nom"], "T2; \"Gare\"");
  EXPECT_EQ(v["biens"][0]["loyers"], 1493.33);
  // 20 + 120 + 350 + 900 + 1200.10 + 10 = 2600.10. The unknown interest is null here, where the
  // CSV leaves an empty cell.
  EXPECT_EQ(v["biens"][0]["charges_annuelles"], 2600.1);  // with 20 € of management fees
  EXPECT_EQ(v["biens"][0]["interets"], nullptr);
  EXPECT_EQ(v["total"]["loyers"], 1646.66);
  EXPECT_EQ(v["total"]["charges_locatives"], 173.34);
  EXPECT_EQ(v["total"]["autre"], 15.0);
  EXPECT_EQ(v["total"]["charges_annuelles"], 2625.1);
  EXPECT_EQ(v["total"]["resultat"], -978.44);  // 1 646,66 - 2 625,10: the capital is no charge
  EXPECT_EQ(v["micro_foncier"], 1152.66);     // 70 % of 1 646,66
  EXPECT_EQ(v["remarques"], json({"Intérêts d'emprunt : renseignez le prêt"}));
  // Unlike the export, the table is computed without creating the data directory.
  EXPECT_FALSE(std::filesystem::exists(dir()));

  CommandResult empty = bilan_annee(1999, ctx_);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->value["total"]["loyers"], 0.0);
  EXPECT_EQ(empty->value["total"]["frais_gestion"], 0.0);  // let in no month of 1999
}

// The ledger's year: a revision in the middle of the year splits each
// payment at the rent of its own month; a one-off repair counts in its year
// only; the tenants' refunds come off the deductible lines; a described
// loan gives its interest (line 250); a furnished property stays out.
TEST_F(ExportAnneeTest, DatedRentsChargesOfTheYearRecoverablePartsAndTheLoansInterest) {
  AppState s;
  s.biens = {{.id = "b1", .nom = "T2 Gare", .credit_mensualite = 869.94},
             {.id = "b2", .nom = "Studio meublé"}};
  s.biens[0].credit_capital = 150000;
  s.biens[0].credit_taux = 3.5;
  s.biens[0].credit_duree = 240;
  s.biens[0].credit_debut = "2026-01";
  s.biens[1].meuble = true;
  Locataire julien{.id = "l1", .bien_id = "b1", .nom = "Julien Morel", .loyer = 798.72,
                   .charges = 50, .actif = true, .debut = "2024-10-01"};
  // The earlier rent applies up to and including its month: September is paid at 780 + 50 = 830,
  // October at 798.72 + 50 = 848.72.
  julien.loyers_anterieurs = {{"2026-09", 780, 50}};
  s.locataires = {julien, {.id = "l2", .bien_id = "b2", .nom = "Léa", .loyer = 500, .actif = true,
                           .debut = "2025-01-01"}};
  s.charges = {{.id = "c1", .bien_id = "b1", .categorie = "taxe_fonciere", .montant = 1100},
               {.id = "c2", .bien_id = "b1", .categorie = "travaux", .montant = 3450},
               {.id = "c3", .bien_id = "b1", .categorie = "copro", .montant = 1200},
               {.id = "c4", .bien_id = "b2", .categorie = "copro", .montant = 600}};
  s.charges[0].recuperable = 180;  // the household-waste tax
  s.charges[1].annee = 2026;       // the boiler, once
  s.charges[2].recuperable = 400;
  for (std::uint32_t m = 9; m <= 10; ++m)
    s.paiements.push_back({.id = "p", .bien_id = "b1", .locataire_id = "l1", .mois = m,
                           .annee = 2026, .montant = m == 9 ? 830 : 848.72, .statut = "paye"});
  s.paiements.push_back({.id = "p", .bien_id = "b2", .locataire_id = "l2", .mois = 1,
                         .annee = 2026, .montant = 500, .statut = "paye"});
  const BilanAnnee y2026 = bilan_annee(s, 2026);
  const LigneBien& t2 = y2026.biens[0];
  EXPECT_EQ(t2.loyers, 78000 + 79872);          // each month at its own rent
  EXPECT_EQ(t2.charges_locatives, 5000 + 5000);
  // The refund lowers the property tax directly, 1100 - 180 = 920, but the co-ownership charge
  // stays at 1200 and its 400 go on a line of their own as a negative amount.
  EXPECT_EQ(t2.taxe_fonciere, 110000 - 18000);  // without the TEOM
  EXPECT_EQ(t2.travaux, 345000);
  EXPECT_EQ(t2.copropriete, 120000);            // the provisions in full
  EXPECT_EQ(t2.regularisation_copro, -40000);   // last year's refunded part
  EXPECT_EQ(t2.frais_gestion, 2000);
  // The expected interest is summed from loan_schedule() itself, so the equality shows that the
  // months of 2026 alone are counted. The lower bound checks the size apart: 150 000 × 3.5 % / 12
  // = 437.50 for the first month, then slightly less as capital is repaid, so twelve months exceed
  // eleven times that.
  Cents interest = 0;
  const auto schedule = loan_schedule(s.biens[0]);
  ASSERT_TRUE(schedule);
  for (const LoanMonth& m : *schedule)
    if (m.mois.annee == 2026) interest += m.interets;
  EXPECT_EQ(t2.interets, interest);
  EXPECT_GT(interest, 43750 * 11);  // about 437 € a month
  EXPECT_EQ(t2.resultat(), t2.loyers - (2000 + 92000 + 345000 + 120000 - 40000) - interest);
  EXPECT_TRUE(y2026.biens[1].meuble);
  EXPECT_EQ(y2026.total.loyers, t2.loyers) << "the furnished rents stay out of form 2044";
  EXPECT_EQ(y2026.micro_foncier, cents_ratio(t2.loyers, 70, 100));

  const BilanAnnee y2025 = bilan_annee(s, 2025);
  EXPECT_EQ(y2025.biens[0].travaux, 0) << "the 2026 boiler is not a 2025 charge";
  // The loan starts in 2026, so the interest of 2025 is a known zero.
  EXPECT_EQ(y2025.biens[0].interets, 0);

  const json table = bilan_json(y2026);
  EXPECT_EQ(table["meubles"].size(), 1u);
  EXPECT_EQ(table["meubles"][0]["remarque"], "Location meublée : revenus BIC, hors 2044");
  EXPECT_EQ(table["remarques"], json({"Location meublée : revenus BIC, hors 2044"}));
}

TEST_F(ExportAnneeTest, AnEmptyYearStillWritesItsHeadersAndWriteFailuresAreSaid) {
  Result<std::string> folder = export_annee(2030, ctx_);
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(testing::read_file(dir() / "exports" / "annee-2030-paiements.csv"),
            "\xEF\xBB\xBF"
            "Année;Mois;Bien;Locataire;Montant;Dont loyer;Dont charges;Statut\r\n");
  // The files exist from the first call; writing them again must report the failed step and the
  // system's error.
  fs_.fail(testing::FaultyFileSystem::Step::kWrite, ENOSPC);
  EXPECT_EQ(export_annee(2030, ctx_).error(),
            "écriture export: No space left on device (os error 28)");
}


// Amounts near the largest double: the year's figures name the record they
// cannot count to the cent instead of writing empty cells, and the unpaid
// total of the view stays a number.
TEST_F(ExportAnneeTest, AmountsBeyondWholeCentsAreNamedNeverEmptyCells) {
  // Finite, but times 100 it passes the largest double, about 1.8e308, so it has no value in
  // cents.
  const double huge = 1.7e308;
  AppState base;
  base.biens = {{.id = "b", .nom = "T2"}};
  base.locataires = {{.id = "l", .bien_id = "b", .nom = "Zoé", .loyer = 500, .actif = true}};
  base.charges = {{.id = "c1", .bien_id = "b", .categorie = "taxe", .libelle = "Foncière",
                   .montant = 900}};
  base.paiements = {{.id = "p1", .bien_id = "b", .locataire_id = "l", .mois = 3, .annee = 2025,
                     .montant = 500, .statut = "paye"}};
  // Each case changes one field of a fresh copy of base, so the message must name that record. The
  // lambdas capture nothing and can therefore be held as plain function pointers.
  struct Case {
    void (*change)(AppState&, double);
    std::string expected;
  };
  const Case cases[] = {
      {[](AppState& s, double v) { s.paiements[0].montant = v; },
       "Montant trop grand pour être compté au centime : paiement p1 (3/2025)."},
      {[](AppState& s, double v) { s.charges[0].montant = -v; },
       "Montant trop grand pour être compté au centime : charge « Foncière » (c1)."},
      {[](AppState& s, double v) { s.locataires[0].loyer = v; },
       "Montant trop grand pour être compté au centime : loyer du locataire « Zoé »."},
      {[](AppState& s, double v) { s.biens[0].credit_mensualite = v; },
       "Montant trop grand pour être compté au centime : mensualité du bien « T2 »."},
  };
  for (const Case& c : cases) {
    AppState state = base;
    c.change(state, huge);
    seed(state);
    EXPECT_EQ(export_annee(2025, ctx_).error(), c.expected);
    EXPECT_EQ(bilan_annee(2025, ctx_).error(), c.expected);
    // The view still loads with an amount the year's figures refuse. nlohmann writes an infinite
    // double as null, which is_number() would reject.
    CommandResult view = load_workspace(ctx_);
    ASSERT_TRUE(view) << view.error();
    EXPECT_TRUE(testing::value_of(*view)["portfolio"]["impayes_total"].is_number()) << c.expected;
  }
  // The largest amount whole cents hold is still counted.
  AppState state = base;
  // This is 8 × 10^15 cents, below 2^53 (about 9 × 10^15), the range where a double holds each
  // whole number exactly.
  state.paiements[0].montant = 80'000'000'000'000.0;
  seed(state);
  CommandResult figures = bilan_annee(2025, ctx_);
  ASSERT_TRUE(figures) << figures.error();
  EXPECT_EQ(testing::value_of(*figures)["total"]["loyers"], 80'000'000'000'000.0);
}

}  // namespace
}  // namespace verandel
