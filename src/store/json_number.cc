// Shortest round-trip digits laid out by hand: std::to_chars gives the digits
// and the exponent, the layout is ours.
#include "store/json_number.h"

#include <cstdint>

#include <charconv>
#include <cmath>

namespace verandel::json_detail {

ShortestDigits shortest_digits(double value) {
  ShortestDigits d;
  char buf[40];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  (void)ec;  // 40 bytes always hold a double's scientific form
  const char* p = buf;
  if (*p == '-') {
    d.negative = true;
    ++p;
  }
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.') d.digits[d.count++] = *p;
  }
  // p is at 'e'; from_chars takes no leading '+'.
  ++p;
  if (*p == '+') ++p;
  std::from_chars(p, end, d.exponent);
  return d;
}

void append_plain(std::string& out, const ShortestDigits& d) {
  if (d.negative) out += '-';
  if (d.exponent >= 0) {
    const int whole = d.exponent + 1;
    if (d.count <= whole) {
      out.append(d.digits, d.count);
      out.append(whole - d.count, '0');
      out += ".0";
    } else {
      out.append(d.digits, whole);
      out += '.';
      out.append(d.digits + whole, d.count - whole);
    }
  } else {
    out += "0.";
    out.append(-d.exponent - 1, '0');
    out.append(d.digits, d.count);
  }
}

std::string display_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string out;
  append_plain(out, shortest_digits(value));
  return out;
}

}  // namespace verandel::json_detail
