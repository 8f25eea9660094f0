// CSV as French banks write it: ";" or "," between cells (or a tab), a
// decimal comma, days "JJ/MM/AAAA", one signed amount column or separate
// debit and credit columns, UTF-8 with or without a byte order mark or
// Windows-1252, and a few lines (the account, the balance) before the row
// of column titles. The columns are found from their titles, whatever
// their case and accents. Cells are split by libcsv.
#include <csv.h>

#include <algorithm>

#include "statements/folded_text.h"
#include "statements/statement_formats.h"
#include "store/text.h"

namespace verandel::statement_detail {
namespace {

struct Row {
  std::size_t line = 0;  // the file's line where the row ends
  std::vector<std::string> cells;
};

struct Rows {
  std::vector<Row> rows;
  std::vector<std::string> cells;
  std::size_t line = 1;
};

void on_cell(void* text, std::size_t length, void* data) {
  static_cast<Rows*>(data)->cells.emplace_back(static_cast<const char*>(text), length);
}

void on_row_end(int, void* data) {
  auto& rows = *static_cast<Rows*>(data);
  rows.rows.push_back({rows.line, std::move(rows.cells)});
  rows.cells.clear();
}

// The rows of the first `max_lines` lines (all when 0), or the line where
// the quoting breaks.
Result<std::vector<Row>> split_rows(std::string_view text, unsigned char delimiter,
                                    std::size_t max_lines) {
  csv_parser parser;
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) return fail(kUnknownFormat);
  struct Free {
    csv_parser* p;
    ~Free() { csv_free(p); }
  } free_parser{&parser};
  csv_set_delim(&parser, delimiter);
  Rows rows;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view piece = text.substr(at, end - at);
    if (csv_parse(&parser, piece.data(), piece.size(), on_cell, on_row_end, &rows) != piece.size())
      return fail(unreadable_line(rows.line, "guillemets mal placés"));
    at = end;
    if (max_lines != 0 && rows.line >= max_lines) return std::move(rows.rows);
    if (end <= text.size() && text[end - 1] == '\n') ++rows.line;
  }
  // The first lines only look for the titles: a quote left open further
  // on is the full read's to report.
  if (max_lines != 0) return std::move(rows.rows);
  // The open quote is on the line after the last whole row.
  if (csv_fini(&parser, on_cell, on_row_end, &rows) != 0)
    return fail(unreadable_line(rows.rows.empty() ? 1 : rows.rows.back().line + 1,
                                "guillemets non refermés"));
  return std::move(rows.rows);
}

enum class Column { None, Date, ValueDate, Label, Amount, Debit, Credit };

Column column_of(std::string_view title) {
  const std::string t = fold_text(title);
  const auto has = [&](std::string_view word) { return t.find(word) != std::string::npos; };
  if (has("debit")) return Column::Debit;
  if (has("credit")) return Column::Credit;
  if (has("date")) return has("valeur") ? Column::ValueDate : Column::Date;
  if (has("montant")) return Column::Amount;
  if (has("libelle") || has("description") || has("intitule") || has("detail") ||
      t == "operation" || t == "nature de l operation" || t == "nature" || t == "tiers" ||
      t == "beneficiaire" || t == "motif")
    return Column::Label;
  return Column::None;
}

struct Layout {
  std::ptrdiff_t date = -1;
  std::ptrdiff_t amount = -1;
  std::ptrdiff_t debit = -1;
  std::ptrdiff_t credit = -1;
  std::vector<std::size_t> labels;
  bool usable() const { return date >= 0 && (amount >= 0 || (debit >= 0 && credit >= 0)); }
};

Layout layout_of(const Row& row) {
  Layout l;
  std::ptrdiff_t value_date = -1;
  for (std::size_t i = 0; i < row.cells.size(); ++i) {
    const auto at = static_cast<std::ptrdiff_t>(i);
    switch (column_of(row.cells[i])) {
      case Column::Date: if (l.date < 0) l.date = at; break;
      case Column::ValueDate: if (value_date < 0) value_date = at; break;
      case Column::Amount: if (l.amount < 0) l.amount = at; break;
      case Column::Debit: if (l.debit < 0) l.debit = at; break;
      case Column::Credit: if (l.credit < 0) l.credit = at; break;
      case Column::Label: l.labels.push_back(i); break;
      case Column::None: break;
    }
  }
  if (l.date < 0) l.date = value_date;
  return l;
}

std::string_view cell(const Row& row, std::ptrdiff_t at) {
  if (at < 0 || static_cast<std::size_t>(at) >= row.cells.size()) return {};
  return trim(row.cells[static_cast<std::size_t>(at)]);
}

// An account number on the lines before the titles: the first word of eight
// characters or more holding at least five digits, on a line that speaks
// of an account.
std::string account_of(const std::vector<Row>& rows, std::size_t header) {
  for (std::size_t r = 0; r < header; ++r) {
    std::string line;
    for (const std::string& c : rows[r].cells) line += c + ' ';
    const std::string folded = fold_text(line);
    if (folded.find("compte") == std::string::npos && folded.find("iban") == std::string::npos)
      continue;
    std::size_t at = 0;
    while (at < line.size()) {
      const std::size_t end = std::min(line.find_first_of(" \t:;", at), line.size());
      const std::string_view word = std::string_view(line).substr(at, end - at);
      at = end + 1;
      if (word.size() < 8) continue;
      if (std::count_if(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }) >= 5)
        return std::string(word);
    }
  }
  return {};
}

}  // namespace

Result<Statement> read_csv_statement(std::string_view bytes) {
  const std::string text = to_utf8(bytes);
  // The delimiter whose rows, among the first lines, hold a row of titles.
  constexpr std::size_t kHeaderLines = 40;
  unsigned char delimiter = 0;
  for (unsigned char candidate : {';', ',', '\t'}) {
    Result<std::vector<Row>> first = split_rows(text, candidate, kHeaderLines);
    if (!first) continue;
    if (std::any_of(first->begin(), first->end(), [](const Row& r) { return layout_of(r).usable(); })) {
      delimiter = candidate;
      break;
    }
  }
  if (delimiter == 0) return fail(kUnknownFormat);
  Result<std::vector<Row>> rows = split_rows(text, delimiter, 0);
  if (!rows) return fail(rows.error());

  std::size_t header = 0;
  while (!layout_of((*rows)[header]).usable()) ++header;
  const Layout layout = layout_of((*rows)[header]);

  Statement s;
  s.format = "CSV";
  s.compte = account_of(*rows, header);
  for (std::size_t r = header + 1; r < rows->size(); ++r) {
    const Row& row = (*rows)[r];
    const std::string_view day_text = cell(row, layout.date);
    if (day_text.empty()) continue;  // a blank line, a total without a day
    const std::optional<std::string> day = parse_french_day(day_text);
    if (!day) return fail(unreadable_line(row.line, "date « " + std::string(day_text) + " » invalide"));
    Cents amount = 0;
    if (layout.amount >= 0) {
      const std::string_view t = cell(row, layout.amount);
      const std::optional<Cents> a = parse_amount(t);
      if (!a) return fail(unreadable_line(row.line, "montant « " + std::string(t) + " » invalide"));
      amount = *a;
    } else {
      const std::string_view debit = cell(row, layout.debit);
      const std::string_view credit = cell(row, layout.credit);
      const std::optional<Cents> d = debit.empty() ? std::optional<Cents>(0) : parse_amount(debit);
      const std::optional<Cents> c = credit.empty() ? std::optional<Cents>(0) : parse_amount(credit);
      if (!d) return fail(unreadable_line(row.line, "débit « " + std::string(debit) + " » invalide"));
      if (!c) return fail(unreadable_line(row.line, "crédit « " + std::string(credit) + " » invalide"));
      if (*d != 0 && *c != 0) return fail(unreadable_line(row.line, "débit et crédit à la fois"));
      if (debit.empty() && credit.empty()) return fail(unreadable_line(row.line, "montant absent"));
      amount = *d != 0 ? -(*d < 0 ? -*d : *d) : (*c < 0 ? -*c : *c);
    }
    StatementLine line;
    line.date = *day;
    line.montant = amount;
    for (std::size_t at : layout.labels) {
      const std::string part = squeeze_spaces(cell(row, static_cast<std::ptrdiff_t>(at)));
      if (part.empty() || line.libelle.find(part) != std::string::npos) continue;
      line.libelle += (line.libelle.empty() ? "" : " ") + part;
    }
    s.lignes.push_back(std::move(line));
  }
  return s;
}

}  // namespace verandel::statement_detail
