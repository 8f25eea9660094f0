#pragma once
// The readers of each statement format, and what they share: the text of
// amounts and days, the charset, the fingerprint of lines without a bank id.
// Internal to the statements room.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "statements/statement.h"

namespace verandel::statement_detail {

// Each reader takes bytes whose format was recognised by read_statement.
Result<Statement> read_ofx(std::string_view bytes);
Result<Statement> read_camt053(std::string_view bytes);
Result<Statement> read_cfonb120(std::string_view bytes);
Result<Statement> read_qif(std::string_view bytes);
// Fails with kUnknownFormat when no row of column titles is found.
Result<Statement> read_csv_statement(std::string_view bytes);

// The text as UTF-8: without a byte order mark; text that is not UTF-8 is
// read as Windows-1252 (which Latin-1's printable characters share).
std::string to_utf8(std::string_view bytes);

// An amount written by a bank: an optional sign ("+", "-", or a trailing
// "-"), digits with thousands separated by spaces, no-break spaces or
// points, and at most two decimals after a comma or a point ("1 234,56",
// "-1234.5", "1.234,56", "12"). A currency word or sign around it is
// ignored. Nothing when it is not one.
std::optional<Cents> parse_amount(std::string_view text);

// "AAAA-MM-JJ" when the day exists.
std::optional<std::string> iso_day(int annee, int mois, int jour);
// "JJ/MM/AAAA", "JJ/MM/AA", "JJ-MM-AAAA", "JJ.MM.AAAA" or "AAAA-MM-JJ".
std::optional<std::string> parse_french_day(std::string_view text);

// Single spaces between words, none at either end.
std::string squeeze_spaces(std::string_view text);

// Gives every line without a bank id its fingerprint, and the statement
// its first and last day when the file gave none.
void complete_statement(Statement& statement);

}  // namespace verandel::statement_detail
