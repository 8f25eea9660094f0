// CFONB 120: the French banks' statement in records of 120 characters, one
// per line or run together. Record 01 gives the old balance and the account,
// 04 a movement, 05 a complement of the movement before it (appended to its
// label), 07 the new balance. Amounts take 14 characters, the last one a
// letter that carries both the last digit and the sign ('{' and 'A'..'I'
// for +0..+9, '}' and 'J'..'R' for -0..-9), with the number of decimals
// the record states; days are written JJMMAA.
#include "statements/statement_formats.h"

namespace verandel::statement_detail {
namespace {

// Positions as the standard counts them, from 1.
std::string_view field(std::string_view record, std::size_t from, std::size_t length) {
  return record.substr(from - 1, length);
}

std::optional<Cents> record_amount(std::string_view record) {
  const char decimals = record[19];
  if (decimals < '0' || decimals > '9') return std::nullopt;
  const std::string_view digits = field(record, 91, 14);
  Cents value = 0;
  for (std::size_t i = 0; i + 1 < digits.size(); ++i) {
    if (digits[i] < '0' || digits[i] > '9') return std::nullopt;
    value = value * 10 + (digits[i] - '0');
  }
  const char code = digits.back();
  int last = 0;
  bool negative = false;
  if (code == '{') last = 0;
  else if (code == '}') negative = true;
  else if (code >= 'A' && code <= 'I') last = code - 'A' + 1;
  else if (code >= 'J' && code <= 'R') {
    last = code - 'J' + 1;
    negative = true;
  } else return std::nullopt;
  value = value * 10 + last;
  // To cents: more decimals than two must end in zeros.
  int d = decimals - '0';
  for (; d > 2; --d) {
    if (value % 10 != 0) return std::nullopt;
    value /= 10;
  }
  for (; d < 2; ++d) value *= 10;
  return negative ? -value : value;
}

std::optional<std::string> record_day(std::string_view jjmmaa) {
  for (char c : jjmmaa)
    if (c < '0' || c > '9') return std::nullopt;
  const auto n = [&](std::size_t at) { return (jjmmaa[at] - '0') * 10 + (jjmmaa[at + 1] - '0'); };
  return iso_day(2000 + n(4), n(2), n(0));
}

}  // namespace

Result<Statement> read_cfonb120(std::string_view text) {
  // The records, with their line numbers.
  std::vector<std::pair<std::size_t, std::string_view>> records;
  std::size_t line_number = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.size() % 120 != 0)
      return fail(unreadable_line(line_number, "enregistrement de " + std::to_string(line.size()) +
                                                   " caractères au lieu de 120"));
    for (std::size_t r = 0; r < line.size(); r += 120) records.emplace_back(line_number, line.substr(r, 120));
  }

  Statement s;
  s.format = "CFONB 120";
  StatementLine* last_movement = nullptr;
  for (const auto& [number, record] : records) {
    const std::string_view code = field(record, 1, 2);
    if (code == "01" || code == "07") {
      const auto day = record_day(field(record, 35, 6));
      if (!day || !record_amount(record))
        return fail(unreadable_line(number, "solde ou date invalide"));
      if (code == "01") {
        if (s.compte.empty()) s.compte = squeeze_spaces(field(record, 22, 11));
        if (s.debut.empty()) s.debut = *day;
      } else {
        s.fin = *day;
      }
      last_movement = nullptr;
    } else if (code == "04") {
      const auto day = record_day(field(record, 35, 6));
      if (!day) return fail(unreadable_line(number, "date d’opération invalide"));
      const auto amount = record_amount(record);
      if (!amount) return fail(unreadable_line(number, "montant invalide"));
      StatementLine line;
      line.date = *day;
      line.montant = *amount;
      line.libelle = squeeze_spaces(to_utf8(field(record, 49, 31)));
      s.lignes.push_back(std::move(line));
      last_movement = &s.lignes.back();
    } else if (code == "05") {
      if (!last_movement) return fail(unreadable_line(number, "complément sans opération"));
      const std::string more = squeeze_spaces(to_utf8(field(record, 49, 70)));
      if (!more.empty()) last_movement->libelle += (last_movement->libelle.empty() ? "" : " ") + more;
    } else {
      return fail(unreadable_line(number, "code d’enregistrement « " + to_utf8(code) + " » inconnu"));
    }
  }
  return s;
}

}  // namespace verandel::statement_detail
