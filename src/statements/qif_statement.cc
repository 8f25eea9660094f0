// QIF, bank type: "!Type:Bank", then one record per transaction, a field a
// line by its first letter (D day, T amount, P payee, M memo), "^" ending
// the record. Days are read as French banks write them, day first.
#include "statements/statement_formats.h"
#include "store/text.h"

namespace verandel::statement_detail {

Result<Statement> read_qif(std::string_view bytes) {
  const std::string text = to_utf8(bytes);
  Statement s;
  s.format = "QIF";
  struct Pending {
    std::optional<std::string> date;
    std::optional<Cents> amount;
    std::string payee, memo;
    bool any = false;
    std::size_t first_line = 0;
  } record;
  std::size_t line_number = 0;
  std::size_t last_written = 0;  // the last line that was not blank
  bool header = true;
  // Turns the pending fields into a line at "^". A "^" with no field before it adds nothing. The
  // record is reset afterwards, so a date or amount missing from the next record is reported
  // instead of being inherited from this one.
  const auto finish = [&](std::size_t number) -> Status {
    if (!record.any) return Status::success();
    if (!record.date) return fail(unreadable_line(number, "date (D) absente"));
    if (!record.amount) return fail(unreadable_line(number, "montant (T) absent"));
    StatementLine line;
    line.date = *record.date;
    line.montant = *record.amount;
    line.libelle = record.payee;
    // The memo is added only when the payee does not already contain it: "LOYER MARTIN" with memo
    // "MARTIN" stays as it is.
    if (!record.memo.empty() && line.libelle.find(record.memo) == std::string::npos)
      line.libelle += (line.libelle.empty() ? "" : " ") + record.memo;
    s.lignes.push_back(std::move(line));
    record = Pending{};
    return Status::success();
  };
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line = std::string_view(text).substr(at, end - at);
    at = end + 1;
    ++line_number;
    line = trim(line);
    if (line.empty()) continue;
    last_written = line_number;
    if (header) {
      header = false;
      // Skips the six characters of "!Type:", which read_statement has already matched at the
      // start of the text; a shorter first line would make substr throw.
      std::string type(line.substr(6));
      for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (type != "bank") return fail(kUnknownFormat);
      continue;
    }
    const std::string_view value = trim(line.substr(1));
    switch (line[0]) {
      case '^':
        if (Status done = finish(line_number); !done) return fail(done.error());
        break;
      case 'D': {
        // "05/01/2026", "05/01'26", "5/1/26".
        std::string day(value);
        // "05/01'26" becomes "05/01/26", which parse_french_day reads as 2026-01-05.
        for (char& c : day)
          if (c == '\'') c = '/';
        record.date = parse_french_day(day);
        if (!record.date) return fail(unreadable_line(line_number, "date « " + day + " » invalide"));
        break;
      }
      case 'T':
      case 'U':
        // T and U fill the same field, so when a record has both, the later one stands.
        record.amount = parse_amount(value);
        if (!record.amount)
          return fail(unreadable_line(line_number, "montant « " + std::string(value) + " » invalide"));
        break;
      case 'P': record.payee = squeeze_spaces(value); break;
      case 'M': record.memo = squeeze_spaces(value); break;
      case '!': return fail(unreadable_line(line_number, "section non bancaire"));
      default: break;  // number, category, address, cleared state: not needed
    }
    if (line[0] != '^') {
      if (!record.any) record.first_line = line_number;
      record.any = true;
    }
  }
  // A last record without its "^" fails the whole file rather than being silently lost. The line
  // reported is the last one with text, since trailing blank lines are counted too.
  if (record.any) return fail(unreadable_line(last_written, "opération non terminée par « ^ »"));
  return s;
}

}  // namespace verandel::statement_detail
