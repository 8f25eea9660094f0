/*
 * Checks how euro amounts become rounded values, whole cents and French text. Halves round away
 * from zero on the decimal digits the amount reads as, not on its exact binary value, and the
 * cents functions must agree with that. Two text forms are covered: one for display, with grouped
 * thousands and a euro sign, and one for spreadsheets, with a bare decimal comma.
 */
#include "ledger/money.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace verandel {
namespace {

const double kInf = std::numeric_limits<double>::infinity();

TEST(Money, RoundsAHalfAwayFromZeroAsTheAmountReads) {
  // 1.005 is stored slightly below its decimal reading, so multiplying by 100 and rounding would
  // give 1.00 instead of 1.01. The extremes 1e21 and 5e-324 must come through without overflow or
  // a stray digit.
  const struct {
    double value;
    int decimals;
    double expected;
  } cases[] = {
      {798.7160008447135, 2, 798.72}, {1.005, 2, 1.01},  {0.125, 2, 0.13}, {-0.125, 2, -0.13},
      {2.675, 2, 2.68},               {0.124999, 2, 0.12}, {9.995, 2, 10},  {999.999, 2, 1000},
      {12.5, 0, 13},                  {-12.5, 0, -13},     {12.49, 0, 12},  {850, 2, 850},
      {1e21, 2, 1e21},                {5e-324, 2, 0},      {0.005, 2, 0.01},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(round_half_away(c.value, c.decimals), c.expected) << c.value << " " << c.decimals;
  }
  EXPECT_EQ(round_half_away(kInf, 2), kInf);
  EXPECT_TRUE(std::isnan(round_half_away(std::nan(""), 2)));
  EXPECT_EQ(to_cents(798.716), 79872);
  EXPECT_EQ(to_cents(1.005), 101);
}

TEST(Money, FrenchAmountsAndSpreadsheetDecimals) {
  // −0.001 and −0.0 must both lose their sign. Thousands are grouped with U+202F, and U+00A0
  // stands before the euro sign.
  const struct {
    double value;
    const char* french;
    const char* spreadsheet;
  } cases[] = {
      {1234.56, "1\u202f234,56\u00a0\u20ac", "1234,56"},
      {0, "0,00\u00a0\u20ac", "0,00"},
      {-0.001, "0,00\u00a0\u20ac", "0,00"},
      {-0.0, "0,00\u00a0\u20ac", "0,00"},
      {780, "780,00\u00a0\u20ac", "780,00"},
      {-1234567.891, "-1\u202f234\u202f567,89\u00a0\u20ac", "-1234567,89"},
      {1000, "1\u202f000,00\u00a0\u20ac", "1000,00"},
      {999.995, "1\u202f000,00\u00a0\u20ac", "1000,00"},
      {0.125, "0,13\u00a0\u20ac", "0,13"},
      {100000, "100\u202f000,00\u00a0\u20ac", "100000,00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(french_amount(c.value), c.french) << c.value;
    EXPECT_EQ(decimal_comma(c.value), c.spreadsheet) << c.value;
  }
  // Infinity is displayed as a dash, while NaN gives the spreadsheet form no text.
  EXPECT_EQ(french_amount(kInf), "\u2014");
  EXPECT_EQ(decimal_comma(std::nan("")), "");
}

TEST(Money, CentsReadHalfAwayAndPrintFrench) {
  const struct {
    double euros;
    Cents cents;
    const char* french;
    const char* spreadsheet;
  } cases[] = {
      {1.005, 101, "1,01\u00a0\u20ac", "1,01"},
      {-0.125, -13, "-0,13\u00a0\u20ac", "-0,13"},
      {1234567.891, 123456789, "1\u202f234\u202f567,89\u00a0\u20ac", "1234567,89"},
      {798.716, 79872, "798,72\u00a0\u20ac", "798,72"},
      {0, 0, "0,00\u00a0\u20ac", "0,00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cents_of(c.euros), c.cents) << c.euros;
    EXPECT_EQ(french_cents(c.cents), c.french);
    EXPECT_EQ(french_amount(c.euros), c.french) << "one formatter for doubles and cents";
    EXPECT_EQ(decimal_comma_cents(c.cents), c.spreadsheet);
  }
  EXPECT_FALSE(fits_cents(kInf));
  // Finite, but far beyond what Cents can hold: the check covers range as well as infinity.
  EXPECT_FALSE(fits_cents(1e300));
}

TEST(Money, ProportionsRoundToTheCentHalfAway) {
  EXPECT_EQ(cents_ratio(78000, 17, 31), 42774);  // 780 € × 17/31 = 427,741…
  EXPECT_EQ(cents_ratio(5, 1, 2), 3);              // 2,5 cents
  // Mirrors the line above, so a debit and a credit of the same size stay opposite after rounding.
  EXPECT_EQ(cents_ratio(-5, 1, 2), -3);
  EXPECT_EQ(cents_ratio(100, 1, 3), 33);
}

}  // namespace
}  // namespace verandel
