// Reading a bank statement of 10,000 lines, per format, and matching it
// with a small portfolio's months owed.
#include <benchmark/benchmark.h>

#include <string>

#include "matching/matching.h"
#include "statements/statement.h"

namespace verandel {
namespace {

constexpr int kLines = 10'000;

std::string label(int i) { return "VIR SEPA LOCATAIRE " + std::to_string(i % 37) + " LOYER"; }

std::string csv_statement() {
  std::string out = "Compte courant;N° 12345678901\nDate;Libellé;Débit;Crédit\n";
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
    out += "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>202603" + std::string(i % 28 < 9 ? "0" : "") +
           std::to_string(1 + i % 28) + "<TRNAMT>" + std::to_string(100 + i % 900) + ".50<FITID>F" +
           std::to_string(i) + "<NAME>" + label(i) + "</STMTTRN>\n";
  }
  out += "</BANKTRANLIST><LEDGERBAL><BALAMT>0.00<DTASOF>20260331</LEDGERBAL></STMTRS></STMTTRNRS>"
         "</BANKMSGSRSV1></OFX>\n";
  return out;
}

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
BENCHMARK(BM_ReadStatementOfx10k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MatchStatement10k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace verandel

BENCHMARK_MAIN();
