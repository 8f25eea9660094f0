#include "ledger/money.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace verandel {
namespace {

// The shortest decimal form of a finite value without its sign, in fixed
// notation: DBL_MAX has 309 digits, the smallest subnormal 327 characters.
std::string shortest_fixed(double magnitude) {
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

// "1234.5" rounded to `decimals` places, a half up: the digits only.
std::string round_digits(const std::string& text, int decimals) {
  const std::size_t point = text.find('.');
  if (point == std::string::npos || text.size() - point - 1 <= static_cast<std::size_t>(decimals)) {
    return text;
  }
  const bool up = text[point + 1 + decimals] >= '5';
  std::string kept = text.substr(0, decimals == 0 ? point : point + 1 + decimals);
  if (!up) return kept;
  for (std::size_t i = kept.size(); i-- > 0;) {
    if (kept[i] == '.') continue;
    if (kept[i] != '9') {
      ++kept[i];
      return kept;
    }
    kept[i] = '0';
  }
  return "1" + kept;
}

std::string two_decimals(double euros) {
  double rounded = round_to_cent(euros);
  if (rounded == 0) rounded = 0;  // no "-0,00"
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, 2);
  return std::string(buffer, result.ptr);
}

}  // namespace

double round_half_away(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  const std::string rounded = round_digits(shortest_fixed(std::fabs(value)), decimals);
  double magnitude = 0;
  std::from_chars(rounded.data(), rounded.data() + rounded.size(), magnitude);
  return std::copysign(magnitude, value);
}

double to_cents(double euros) { return std::round(round_to_cent(euros) * 100); }

std::string french_amount(double euros) {
  if (!std::isfinite(euros)) return "\u2014";
  // Within whole cents, the one French form of cents; beyond, the same
  // layout from the amount's decimal digits.
  if (fits_cents(euros)) return french_cents(cents_of(euros));
  const std::string plain = two_decimals(euros);
  const std::size_t start = plain[0] == '-' ? 1 : 0;
  const std::size_t point = plain.find('.');
  std::string out(plain, 0, start);
  for (std::size_t i = start; i < point; ++i) {
    if (i > start && (point - i) % 3 == 0) out += "\u202f";
    out += plain[i];
  }
  out += ',';
  out += std::string_view(plain).substr(point + 1);
  out += "\u00a0\u20ac";
  return out;
}

std::string decimal_comma(double euros) {
  if (!std::isfinite(euros)) return "";
  if (fits_cents(euros)) return decimal_comma_cents(cents_of(euros));
  std::string plain = two_decimals(euros);
  plain[plain.find('.')] = ',';
  return plain;
}

bool fits_cents(double euros) {
  return std::isfinite(euros) && std::fabs(euros) * 100 < static_cast<double>(kCentsLimit);
}

Cents cents_of(double euros) {
  if (!fits_cents(euros)) return 0;
  // Far from a half cent, the nearest cent is the product's: only a value
  // within a hair of a half needs its decimal form read, as round_to_cent does.
  const double hundredfold = euros * 100;
  const double fraction = std::fabs(hundredfold - std::trunc(hundredfold));
  if (std::fabs(fraction - 0.5) > 1e-6) return static_cast<Cents>(std::llround(hundredfold));
  return static_cast<Cents>(to_cents(euros));
}

Cents cents_ratio(Cents c, std::int64_t num, std::int64_t den) {
  const __int128 product = static_cast<__int128>(c) * num;
  const __int128 half = den / 2;
  // Division truncates toward zero: adding half the divisor first sends an
  // exact half away from zero.
  return static_cast<Cents>((product >= 0 ? product + half : product - half) / den);
}

std::string french_cents(Cents c) {
  const bool negative = c < 0;
  const unsigned long long magnitude =
      negative ? 0ULL - static_cast<unsigned long long>(c) : static_cast<unsigned long long>(c);
  const std::string whole = std::to_string(magnitude / 100);
  std::string out = negative ? "-" : "";
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) out += "\u202f";
    out += whole[i];
  }
  const unsigned cents = static_cast<unsigned>(magnitude % 100);
  out += ',';
  out += static_cast<char>('0' + cents / 10);
  out += static_cast<char>('0' + cents % 10);
  out += "\u00a0\u20ac";
  return out;
}

std::string decimal_comma_cents(Cents c) {
  const bool negative = c < 0;
  const unsigned long long magnitude =
      negative ? 0ULL - static_cast<unsigned long long>(c) : static_cast<unsigned long long>(c);
  std::string out = negative ? "-" : "";
  out += std::to_string(magnitude / 100);
  out += ',';
  const unsigned cents = static_cast<unsigned>(magnitude % 100);
  out += static_cast<char>('0' + cents / 10);
  out += static_cast<char>('0' + cents % 10);
  return out;
}

}  // namespace verandel
