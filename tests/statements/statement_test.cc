/*
 * Checks the reading of bank statements in several formats into one Statement: format, account,
 * period and lines with a day, label, amount in cents and reference. Sample files go through
 * read_statement_file and inline texts through read_statement, and expect_lines compares the lines
 * one by one. Refused input is compared with its full French sentence, which either says that the
 * format is unknown or names the place of the fault. The last test calls the amount, day and text
 * folding helpers directly.
 */
#include "statements/statement.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "statements/folded_text.h"
#include "statements/statement_formats.h"
#include "support/temp_dir.h"

namespace verandel {
namespace {

using testing::TempDir;
using testing::read_file;
using testing::write_file;

const std::filesystem::path kData = std::filesystem::path(VERANDEL_SOURCE_DIR) / "tests/statements/data";

// A failed read is recorded without ending the test, and an empty Statement is returned, so the
// caller never dereferences an error.
Statement read_sample(const char* name) {
  Result<Statement> s = read_statement_file(kData / name);
  EXPECT_TRUE(s.ok()) << name << ": " << (s.ok() ? "" : s.error());
  return s.ok() ? *s : Statement{};
}

struct Expected {
  std::string date;
  std::string libelle;
  Cents montant;
  std::string ref;  // empty: a fingerprint is expected
};

// The ASSERT on the size keeps the indexing in range. It leaves only this function, so the calling
// test goes on with its next checks.
void expect_lines(const Statement& s, const std::vector<Expected>& expected) {
  ASSERT_EQ(s.lignes.size(), expected.size()) << s.format;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(s.format + " line " + std::to_string(i + 1));
    EXPECT_EQ(s.lignes[i].date, expected[i].date);
    EXPECT_EQ(s.lignes[i].libelle, expected[i].libelle);
    EXPECT_EQ(s.lignes[i].montant, expected[i].montant);
    if (expected[i].ref.empty()) EXPECT_TRUE(s.lignes[i].ref.starts_with("empreinte-")) << s.lignes[i].ref;
    else EXPECT_EQ(s.lignes[i].ref, expected[i].ref);
  }
}

TEST(StatementTest, ReadsEachFormatLineByLine) {
  {
    const Statement s = read_sample("banque-a.csv");
    EXPECT_EQ(s.format, "CSV");
    EXPECT_EQ(s.compte, "12345678901");
    // The period here matches the first and last line dates; the OFX and CAMT samples below expect
    // a wider one, from 1 to 10 March.
    EXPECT_EQ(s.debut, "2026-03-02");
    EXPECT_EQ(s.fin, "2026-03-05");
    expect_lines(s, {{"2026-03-02", "VIR SEPA M PAUL MARTIN LOYER MARS", 65000, ""},
                     {"2026-03-03", "PRLV SEPA CREDIT IMMO; ECHEANCE", -81234, ""},
                     {"2026-03-05", "VIR INST DUPRE-LEFEVRE SOPHIE", 160000, ""},
                     {"2026-03-05", "CB BOULANGERIE", -420, ""},
                     {"2026-03-05", "CB BOULANGERIE", -420, ""}});
    // Identical lines keep apart by their rank.
    EXPECT_NE(s.lignes[3].ref, s.lignes[4].ref);
  }
  {
    const Statement s = read_sample("banque-b.csv");  // Windows-1252, Débit / Crédit
    EXPECT_EQ(s.format, "CSV");
    // Separate debit and credit columns end up as one signed amount: a debit of 63,17 becomes
    // -6317.
    expect_lines(s, {{"2026-03-10", "VIREMENT DE MME CLAIRE PETIT", 52000, ""},
                     {"2026-03-11", "PRÉLÈVEMENT ÉLECTRICITÉ", -6317, ""},
                     {"2026-03-12", "VIR LOYER REF LOC-B12", 26000, ""}});
  }
  {
    const Statement s = read_sample("releve-v1.ofx");
    EXPECT_EQ(s.format, "OFX");
    EXPECT_EQ(s.compte, "12345678901");
    EXPECT_EQ(s.debut, "2026-03-01");
    EXPECT_EQ(s.fin, "2026-03-10");
    // These references are compared exactly, since the statement carries its own identifiers; an
    // empty one in the other tables asks for a fingerprint.
    expect_lines(s, {{"2026-03-02", "VIR SEPA MARTIN PAUL LOYER MARS", 65000, "OFX0001"},
                     {"2026-03-03", "PRET IMMO", -81234, "OFX0002"},
                     {"2026-03-05", "VIR INST 998877", 80000, "OFX0003"}});
  }
  {
    const Statement s = read_sample("releve-v2.ofx");
    EXPECT_EQ(s.format, "OFX");
    EXPECT_EQ(s.compte, "98765432100");
    expect_lines(s, {{"2026-03-06", "VIR MARTIN PAUL LOYERS FEVRIER MARS", 130000, "X-77"},
                     {"2026-03-07", "ASSURANCE PNO", -4590, "X-78"}});
  }
  {
    const Statement s = read_sample("releve-camt053.xml");
    EXPECT_EQ(s.format, "CAMT.053");
    EXPECT_EQ(s.compte, "FR7630004000011234567890143");
    EXPECT_EQ(s.debut, "2026-03-01");
    EXPECT_EQ(s.fin, "2026-03-10");
    expect_lines(s, {{"2026-03-02", "VIR SEPA RECU Paul Martin Loyer mars 2026", 65000,
                      "BQ2026030200017"},
                     {"2026-03-03", "ECHEANCE PRET", -81234, "N-2"}});
  }
  {
    const Statement s = read_sample("releve-cfonb.txt");
    EXPECT_EQ(s.format, "CFONB 120");
    EXPECT_EQ(s.compte, "12345678901");
    EXPECT_EQ(s.debut, "2026-02-28");
    EXPECT_EQ(s.fin, "2026-03-10");
    expect_lines(s, {{"2026-03-02", "VIR SEPA MARTIN PAUL LOYER MARS 2026", 65000, ""},
                     {"2026-03-03", "PRLV CREDIT IMMO", -81234, ""}});
  }
  {
    const Statement s = read_sample("releve.qif");
    EXPECT_EQ(s.format, "QIF");
    expect_lines(s, {{"2026-03-02", "MARTIN PAUL LOYER MARS", 65000, ""},
                     {"2026-03-03", "CREDIT IMMO", -81234, ""}});
  }
}

TEST(StatementTest, TheSameFileGivesTheSameReferences) {
  const Statement a = read_sample("banque-a.csv");
  const Statement b = read_sample("banque-a.csv");
  ASSERT_EQ(a.lignes.size(), b.lignes.size());
  // Fingerprints must not vary between readings. The sample includes two identical bakery lines,
  // so the part that tells them apart has to be repeatable too.
  for (std::size_t i = 0; i < a.lignes.size(); ++i) EXPECT_EQ(a.lignes[i].ref, b.lignes[i].ref);
}

TEST(StatementTest, CsvLayoutsFoundFromTitles) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<Expected> lines;
  };
  // In the first case the amount needs quotes because its decimal comma is also the separator: "1
  // 234,50" gives 123450 cents. In the second, -3,00 under the debit title stays -300: a minus
  // already written is not reversed. In the third, the Total row has no day and is skipped, and 10
  // without decimals gives 1000. The last is Latin-1 in both title and label, and the label comes
  // back as UTF-8.
  const Case cases[] = {
      {"comma, quoted amounts, ISO days, titles in capitals",
       "DATE,LIBELLE,MONTANT\n2026-03-02,Loyer,\"1 234,50\"\n", {{"2026-03-02", "Loyer", 123450, ""}}},
      {"tab, accented titles, two-digit years, debit written negative",
       "Date d'opération\tIntitulé\tDÉBIT\tcrédit\n02/03/26\tFrais\t-3,00\t\n",
       {{"2026-03-02", "Frais", -300, ""}}},
      {"total without a day ignored, value date used when alone",
       "Date de valeur;Libellé;Montant\n01/03/2026;A;10\n;Total;10\n", {{"2026-03-01", "A", 1000, ""}}},
      {"Latin-1 label", std::string("Date;Libell\xe9;Montant\n01/03/2026;Caf\xe9;-2,5\n"),
       {{"2026-03-01", "Café", -250, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result<Statement> s = read_statement(c.text);
    ASSERT_TRUE(s.ok()) << s.error();
    expect_lines(*s, c.lines);
  }
}

TEST(StatementTest, BadInputIsRefusedInOneSentence) {
  // Offset 122 skips one 120-character record and a two-character line ending. The cases below cut
  // or alter this record, replacing its first two characters with 01 to make an opening record.
  const std::string cfonb_04 = read_file(kData / "releve-cfonb.txt").substr(122, 120);
  struct Case {
    const char* what;
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"empty", "", "Format de relevé non reconnu"},
      {"text", "Bonjour,\nvoici mon relevé.\n", "Format de relevé non reconnu"},
      {"other XML", "<?xml version=\"1.0\"?><html><body/></html>", "Format de relevé non reconnu"},
      {"camt.052", "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.052.001.02\"/>",
       "Format de relevé non reconnu"},
      {"QIF investment", "!Type:Invst\nD01/03/2026\n^\n", "Format de relevé non reconnu"},
      {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11), "Format de relevé non reconnu"},
      {"CSV bad day", "Date;Libellé;Montant\n01/03/2026;A;1\n31/02/2026;B;2\n",
       "Relevé illisible : ligne 3 : date « 31/02/2026 » invalide"},
      {"CSV bad amount", "x\nDate;Libellé;Montant\n01/03/2026;A;12,345\n",
       "Relevé illisible : ligne 3 : montant « 12,345 » invalide"},
      {"CSV no amount", "Date;Libellé;Débit;Crédit\n01/03/2026;A;;\n",
       "Relevé illisible : ligne 2 : montant absent"},
      {"CSV open quote", "Date;Libellé;Montant\n01/03/2026;\"A;1\n",
       "Relevé illisible : ligne 2 : guillemets non refermés"},
      {"CSV titles only", "Date;Libellé;Montant\n", "Format de relevé non reconnu"},
      {"QIF bad amount", "!Type:Bank\nD01/03/2026\nTdix\n^\n",
       "Relevé illisible : ligne 3 : montant « dix » invalide"},
      {"QIF unfinished", "!Type:Bank\nD01/03/2026\nT10\n",
       "Relevé illisible : ligne 3 : opération non terminée par « ^ »"},
      {"CFONB short record", cfonb_04.substr(0, 110) + "\n" + cfonb_04 + "\n",
       "Format de relevé non reconnu"},
      {"CFONB bad sign letter",
       std::string("01") + cfonb_04.substr(2) + "\n" + cfonb_04.substr(0, 103) + "X" + cfonb_04.substr(104) + "\n",
       "Relevé illisible : ligne 2 : montant invalide"},
      {"CFONB short second record", std::string("01") + cfonb_04.substr(2) + "\n" + cfonb_04.substr(0, 100) + "\n",
       "Relevé illisible : ligne 2 : enregistrement de 100 caractères au lieu de 120"},
      {"CAMT truncated",
       "<?xml version=\"1.0\"?>\n<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.08\">\n"
       "<BkToCstmrStmt><Stmt>\n<Ntry><Amt>1</Amt>\n",
       "Relevé illisible : ligne 4 : XML mal formé (Start-end tags mismatch)"},
      {"CAMT bad side",
       "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.04\"><BkToCstmrStmt><Stmt>"
       "<Ntry><Amt>1.00</Amt><CdtDbtInd>X</CdtDbtInd></Ntry></Stmt></BkToCstmrStmt></Document>",
       "Relevé illisible : élément Ntry n° 1 : sens (CdtDbtInd) invalide"},
      {"OFX truncated",
       read_file(kData / "releve-v1.ofx").substr(0, 900),
       "Relevé illisible : élément OFX : structure incomplète ou mal formée"},
      {"OFX without an amount, which its DTD requires",
       "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\n\n<OFX><BANKMSGSRSV1><STMTTRNRS><TRNUID>0<STATUS><CODE>0"
       "<SEVERITY>INFO</STATUS><STMTRS><CURDEF>EUR<BANKACCTFROM><BANKID>1<ACCTID>2<ACCTTYPE>CHECKING"
       "</BANKACCTFROM><BANKTRANLIST><DTSTART>20260301<DTEND>20260302<STMTTRN><TRNTYPE>CREDIT"
       "<DTPOSTED>20260302<FITID>A</STMTTRN></BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n",
       "Relevé illisible : élément OFX : structure incomplète ou mal formée"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result<Statement> s = read_statement(c.text);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), c.error);
  }
}

TEST(StatementTest, OnlyRegularFilesOfAtMostTwentyMegabytes) {
  TempDir tmp;
  // The .csv name shows that the refusal comes from the kind of file, not from its extension.
  const auto fifo = tmp.path() / "releve.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO without a writer would block a plain open: it is refused at once.
  EXPECT_EQ(read_statement_file(fifo).error(), "Format de relevé non reconnu");
  EXPECT_EQ(read_statement_file(tmp.path()).error(), "Format de relevé non reconnu");
  EXPECT_EQ(read_statement_file(tmp.path() / "absent.ofx").error(), "Format de relevé non reconnu");
  EXPECT_EQ(read_statement_file("/dev/zero").error(), "Format de relevé non reconnu");

  // Each row is valid and 24 bytes long, so the text ends at most 24 bytes over the limit and size
  // is the only reason to refuse it.
  std::string big = "Date;Libellé;Montant\n";
  while (big.size() <= kMaxStatementBytes) big += "01/03/2026;Loyer;650,00\n";
  write_file(tmp.path() / "gros.csv", big);
  EXPECT_EQ(read_statement_file(tmp.path() / "gros.csv").error(),
            "Relevé trop volumineux (20 Mo au plus)");
  EXPECT_EQ(read_statement(big).error(), "Relevé trop volumineux (20 Mo au plus)");
}

TEST(StatementTest, AmountsAndDaysAsBanksWriteThem) {
  using statement_detail::parse_amount;
  using statement_detail::parse_french_day;
  // With both a point and a comma, the last one marks the decimals, so 1.234,56 and 1,234.56 both
  // give 123456. A lone comma is decimal: 3,100 gives 310 because the extra digit is zero, while
  // 3,101 is refused rather than rounded. The minus may come before or after, but not twice. The
  // twenty nines do not fit in 64 bits and must give no value instead of a wrapped one.
  const std::pair<const char*, std::optional<Cents>> amounts[] = {
      {"650", 65000},          {"650,5", 65050},      {"-1 234,56", -123456},
      {"1.234,56", 123456},    {"1,234.56", 123456},  {"+12.30", 1230},
      {"12,00-", -1200},       {"1\u202f000,00\u00a0€", 100000}, {"3,100", 310},
      {"3,101", std::nullopt}, {"12,", std::nullopt},  {"", std::nullopt},
      {"1,2,3", std::nullopt}, {"abc", std::nullopt},  {"--1", std::nullopt},
      {"99999999999999999999", std::nullopt}};
  for (const auto& [text, cents] : amounts) EXPECT_EQ(parse_amount(text), cents) << text;
  EXPECT_EQ(parse_french_day("05/03/2026"), "2026-03-05");
  // Single digits are padded and year 26 is read as 2026.
  EXPECT_EQ(parse_french_day("5/3/26"), "2026-03-05");
  EXPECT_EQ(parse_french_day("2026-03-05"), "2026-03-05");
  // 2026 is not a leap year, so the day is refused, not moved to 1 March.
  EXPECT_EQ(parse_french_day("29/02/2026"), std::nullopt);
  EXPECT_EQ(parse_french_day("05/03/2026 12:00"), "2026-03-05");
  EXPECT_EQ(fold_text("  Débit (EUR) "), "debit eur");
  // The hyphen and the double space each become one space, and the ligature becomes two letters.
  EXPECT_EQ(fold_text("MARTIN-Dupré  Œuvre"), "martin dupre oeuvre");
}

}  // namespace
}  // namespace verandel
