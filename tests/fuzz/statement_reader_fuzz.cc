// Any bytes as a bank statement: the reader gives lines with a day, a
// reference and an amount in range, or fails with one of its sentences.
// Inputs recognised as OFX are left to libofx's own testing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "statements/statement.h"
#include "store/calendar_date.h"

namespace {

[[noreturn]] void fault(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
  std::abort();
}

bool is_ofx(std::string_view text) {
  return text.find("OFX") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (is_ofx(text)) return 0;
  verandel::Result<verandel::Statement> s = verandel::read_statement(text);
  if (!s) {
    const std::string& e = s.error();
    if (e != verandel::kUnknownFormat && e != verandel::kTooLarge &&
        !e.starts_with("Relevé illisible : "))
      fault("unexpected error", e);
    return 0;
  }
  for (const verandel::StatementLine& line : s->lignes) {
    if (!verandel::parse_calendar_date(line.date)) fault("line without a day", line.date);
    if (line.ref.empty()) fault("line without a reference", line.libelle);
    if (line.montant > verandel::kCentsLimit || line.montant < -verandel::kCentsLimit)
      fault("amount out of range", std::to_string(line.montant));
  }
  return 0;
}
