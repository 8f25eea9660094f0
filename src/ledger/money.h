#pragma once
// Amounts to the cent, as the documents and the rent revision give them.
#include <cstdint>
#include <string>

namespace verandel {

// `value` rounded to `decimals` places (0 to 6), a half away from zero. The
// half is judged on the shortest decimal form of the double, the one the
// state file and the page show: 1.005 becomes 1.01, 0.125 becomes 0.13.
// Non-finite values come back as they are.
double round_half_away(double value, int decimals);
inline double round_to_cent(double value) { return round_half_away(value, 2); }

// A whole number of cents, rounded as round_to_cent.
double to_cents(double euros);

// "1 234,56 €" as French documents print amounts: the thousands separated by
// a narrow no-break space (U+202F), a no-break space (U+00A0) before the
// euro sign, as the page's own French formatting does; rounded to the cent
// as round_to_cent; never "-0,00". "—" for a value that is not finite.
std::string french_amount(double euros);

// Money as the ledger counts it: whole cents. Every amount computed beyond
// a stored figure (arrears, receipts, the year's lines, the letters) is a
// sum of Cents, so columns add up to their totals.
using Cents = std::int64_t;

// The largest amount whole cents hold here with room for sums: ±9·10^15
// cents (90 000 milliards d'euros).
inline constexpr Cents kCentsLimit = 9'000'000'000'000'000;

// A stored amount to the nearest cent, a half away from zero (as
// round_to_cent); a value that is not finite or lies beyond kCentsLimit
// gives nothing.
bool fits_cents(double euros);
Cents cents_of(double euros);  // 0 when !fits_cents
inline double euros_of(Cents c) { return static_cast<double>(c) / 100; }

// `c` × num / den, to the cent, a half away from zero (den > 0).
Cents cents_ratio(Cents c, std::int64_t num, std::int64_t den);

// French text of whole cents: "1 234,56 €" (as french_amount) and
// "1234,56" (as decimal_comma).
std::string french_cents(Cents c);
std::string decimal_comma_cents(Cents c);

// "1234,56": two decimals after a comma, no thousands separator, for French
// spreadsheets; rounded as round_to_cent; never "-0,00".
std::string decimal_comma(double euros);

}  // namespace verandel
