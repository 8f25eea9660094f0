#pragma once
// Shortest round-trip digits of a double and their plain decimal layout,
// shared by the writer and by the reader's messages.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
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

// Whole amounts, the usual case: below 2^53 their shortest digits are the
// integer's own, written plainly ("750.0"). Not finite is never whole.
inline bool is_plain_whole(double value) {
  return std::fabs(value) < 9007199254740992.0 && value == std::trunc(value);
}
inline constexpr std::size_t kWholeMax = 24;  // sign, 16 digits, ".0", with room to spare
inline char* write_whole(char* p, double value) {
  if (std::signbit(value)) *p++ = '-';
  p = std::to_chars(p, p + 20, static_cast<std::uint64_t>(std::fabs(value))).ptr;
  *p++ = '.';
  *p++ = '0';
  return p;
}

}  // namespace verandel::json_detail
