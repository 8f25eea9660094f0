// Reading a bank statement of 10,000 lines, per format, and matching it
// with a small portfolio's months owed.
#include <benchmark/benchmark.h>

#include <string>

#include "matching/matching.h"
#include "statements/statement.h"

namespace verandel {
namespace {

// Shared by the generators and by the line count check in read_bench, so the two change together.
constexpr int kLines = 10'000;

// At most 27 characters, which fits the 31-character label field of the CFONB record.
std::string label(int i) { return "VIR SEPA LOCATAIRE " + std::to_string(i % 37) + " LOYER"; }

std::string csv_statement() {
  std::string out = "Compte courant;N° 12345678901\nDate;Libellé;Débit;Crédit\n";
  // Day, label and amount repeat together only after 233,100 lines, so no two of the 10,000 are
  // identical.
  for (int i = 0; i < kLines; ++i) {
    const std::string amount = std::to_string(100 + i % 900) + "," + std::to_string(10 + i % 90);
    out += std::to_string(1 + i % 28) + "/03/2026;" + label(i) + ";" + (i % 3 == 0 ? amount + ";" : ";" + amount) + "\n";
  }
  return out;
}

std::string ofx_statement() {
  std::string out =
      "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\nCHARSET:1252\n"
      "COMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n<OFX><SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS>"
      "<DTSERVER>20260331<LANGUAGE>FRA</SONRS></SIGNONMSGSRSV1><BANKMSGSRSV1><STMTTRNRS><TRNUID>0"
      "<STATUS><CODE>0<SEVERITY>INFO</STATUS><STMTRS><CURDEF>EUR<BANKACCTFROM><BANKID>30004"
      "<ACCTID>12345678901<ACCTTYPE>CHECKING</BANKACCTFROM><BANKTRANLIST><DTSTART>20260301"
      "<DTEND>20260331\n";
  for (int i = 0; i < kLines; ++i) {
    // The day needs a zero in front up to the 9th, hence i % 28 < 9: 8 gives "09" and 9 gives
    // "10". Every movement here is a credit, and FITID is unique to each line.
    out += "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>202603" + std::string(i % 28 < 9 ? "0" : "") +
           std::to_string(1 + i % 28) + "<TRNAMT>" + std::to_string(100 + i % 900) + ".50<FITID>F" +
           std::to_string(i) + "<NAME>" + label(i) + "</STMTTRN>\n";
  }
  out += "</BANKTRANLIST><LEDGERBAL><BALAMT>0.00<DTASOF>20260331</LEDGERBAL></STMTRS></STMTTRNRS>"
         "</BANKMSGSRSV1></OFX>\n";
  return out;
}

// Pads to two characters for n from 0 to 99; larger numbers come out at their full length.
std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string camt_statement() {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:"
      "camt.053.001.02\"><BkToCstmrStmt><GrpHdr><MsgId>M</MsgId><CreDtTm>2026-03-31T06:00:00"
      "</CreDtTm></GrpHdr><Stmt><Id>S</Id><Acct><Id><IBAN>FR7630004000011234567890143</IBAN></Id>"
      "</Acct>\n";
  for (int i = 0; i < kLines; ++i) {
    // The amount carries no sign; CdtDbtInd alone tells a debit (every third entry) from a credit.
    out += "<Ntry><Amt Ccy=\"EUR\">" + std::to_string(100 + i % 900) + ".50</Amt><CdtDbtInd>" +
           (i % 3 == 0 ? "DBIT" : "CRDT") + "</CdtDbtInd><Sts>BOOK</Sts><BookgDt><Dt>2026-03-" +
           two_digits(1 + i % 28) + "</Dt></BookgDt><AcctSvcrRef>R" + std::to_string(i) +
           "</AcctSvcrRef><NtryDtls><TxDtls><RmtInf><Ustrd>" + label(i) +
           "</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry>\n";
  }
  return out + "</Stmt></BkToCstmrStmt></Document>\n";
}

// 120-character records: the movements (04) between the old and new
// balances (01, 07), each amount's last digit a letter that carries the sign.
std::string cfonb_statement() {
  const std::string head =
      "0130004000000001EUR2 1234567890105280226  280226            "
      "                     0000001  0000000012345F                ";
  const std::string movement =
      "0430004000000001EUR2 1234567890105020326  020326VIR SEPA MAR"
      "TIN PAUL             0000001  0000000006500{                ";
  const std::string tail =
      "0730004000000001EUR2 1234567890105100326  100326            "
      "                     0000001  0000000010722B                ";
  std::string out = head + "\n";
  for (int i = 0; i < kLines; ++i) {
    // Each replacement below is exactly as long as the field it covers, which keeps the record at
    // 120 characters and the later offsets valid. The label is padded to 31 for that reason, and
    // the date is written at both of its places.
    std::string line = movement;
    std::string name = label(i);
    name.resize(31, ' ');
    line.replace(48, 31, name);
    const std::string day = two_digits(1 + i % 28) + "0326";
    line.replace(34, 6, day);
    line.replace(42, 6, day);
    std::string cents = std::to_string(10000 + i % 90000);
    cents.insert(0, 13 - cents.size(), '0');
    line.replace(90, 14, cents + (i % 3 == 0 ? "}" : "{"));
    out += line + "\n";
  }
  return out + tail + "\n";
}

std::string qif_statement() {
  std::string out = "!Type:Bank\n";
  for (int i = 0; i < kLines; ++i) {
    out += "D" + two_digits(1 + i % 28) + "/03/2026\nT" + (i % 3 == 0 ? "-" : "") +
           std::to_string(100 + i % 900) + ",50\nP" + label(i) + "\n^\n";
  }
  return out;
}

// Times read_statement alone, since the caller has built the text before the loop starts. A reader
// that lost lines would look faster, so a wrong count is reported as an error. The byte total
// gives a throughput that can be compared between formats whose files differ in length.
void read_bench(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    Result<Statement> s = read_statement(bytes);
    if (!s || s->lignes.size() != kLines) state.SkipWithError(s ? "wrong line count" : s.error().c_str());
    benchmark::DoNotOptimize(s);
  }
  state.counters["lines"] = kLines;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_ReadStatementCsv10k(benchmark::State& state) { read_bench(state, csv_statement()); }
void BM_ReadStatementOfx10k(benchmark::State& state) { read_bench(state, ofx_statement()); }
void BM_ReadStatementCamt10k(benchmark::State& state) { read_bench(state, camt_statement()); }
void BM_ReadStatementCfonb10k(benchmark::State& state) { read_bench(state, cfonb_statement()); }
void BM_ReadStatementQif10k(benchmark::State& state) { read_bench(state, qif_statement()); }

// The tenants have no payments recorded, so January 2025 to March 2026 leaves 15 months open for
// each of the 12. Rents are whole euros (500 to 610) while the CSV amounts have cents from 10 to
// 99, so no credit equals a rent exactly. The statement is read once, outside the timed loop.
void BM_MatchStatement10k(benchmark::State& state) {
  AppState portfolio;
  for (int i = 0; i < 12; ++i) {
    Locataire l;
    l.id = "l" + std::to_string(i);
    l.bien_id = "b";
    l.nom = "Prenom" + std::to_string(i) + " LOCATAIRE" + std::to_string(i);
    l.loyer = 500 + i * 10;
    l.actif = true;
    l.debut = "2025-01-01";
    portfolio.locataires.push_back(l);
  }
  const Result<Statement> s = read_statement(csv_statement());
  for (auto _ : state) {
    StatementMatch m = match_statement(portfolio, s->lignes, {2026, 3, 31});
    benchmark::DoNotOptimize(m);
  }
}

BENCHMARK(BM_ReadStatementCsv10k)->Unit(benchmark::kMillisecond);
// Runs exactly three iterations instead of letting the library choose the number.
BENCHMARK(BM_ReadStatementOfx10k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadStatementCamt10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStatementCfonb10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStatementQif10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchStatement10k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace verandel

BENCHMARK_MAIN();
