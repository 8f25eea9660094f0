#pragma once
// Shortest round-trip digits of a double and their plain decimal layout,
// shared by the writer and by the reader's messages.
#include <string>

namespace verandel::json_detail {

struct ShortestDigits {
  bool negative = false;
  char digits[24] = {};  // d1 d2 ... dn, no point
  int count = 0;         // n
  int exponent = 0;      // value = d1.d2...dn * 10^exponent
};

// Finite values only.
ShortestDigits shortest_digits(double value);

// Plain decimal notation; a value without fractional digits gets ".0".
void append_plain(std::string& out, const ShortestDigits& d);

// A double as type errors show it: plain decimal (3.0, 0.00000015,
// 100000000000000000000.0), or NaN, inf, -inf.
std::string display_float(double value);

}  // namespace verandel::json_detail
