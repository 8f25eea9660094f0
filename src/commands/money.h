#pragma once
// Amounts to the cent, as the documents and the rent revision give them.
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

// "1234,56": two decimals after a comma, no thousands separator, for French
// spreadsheets; rounded as round_to_cent; never "-0,00".
std::string decimal_comma(double euros);

}  // namespace verandel
