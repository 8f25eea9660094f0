/*
 * Checks the loan schedule against figures worked by hand: each month's split between interest and
 * capital, the yearly interest and remaining capital, and the loans that have no schedule. A
 * helper builds a property with its credit fields, so the tests vary only the terms. Amounts are
 * compared in whole cents.
 */
#include "ledger/loan.h"

#include <gtest/gtest.h>

namespace verandel {
namespace {

Bien loan(double capital, double taux, std::uint32_t duree, const char* debut) {
  Bien b;
  b.id = "b1";
  b.nom = "T2 Gare";
  b.credit_capital = capital;
  b.credit_taux = taux;
  b.credit_duree = duree;
  b.credit_debut = debut;
  return b;
}

// 150 000 € at 3,5 % over 240 months: t = 0,035 / 12; instalment
// 150 000 × t / (1 − (1 + t)^−240) = 869,94 €; first interest 150 000 × t =
// 437,50 €, so 432,44 € of capital and 149 567,56 € remaining.
TEST(LoanSchedule, MatchesTheHandComputedLoan) {
  const auto schedule = loan_schedule(loan(150000, 3.5, 240, "2024-01"));
  ASSERT_TRUE(schedule);
  ASSERT_EQ(schedule->size(), 240u);
  const LoanMonth& first = schedule->front();
  EXPECT_EQ(first.mois, (YearMonth{1, 2024}));
  EXPECT_EQ(first.echeance, 86994);
  EXPECT_EQ(first.interets, 43750);
  EXPECT_EQ(first.capital, 43244);
  EXPECT_EQ(first.restant, 14956756);
  // Second month: 149 567,56 × t = 436,24 €.
  EXPECT_EQ((*schedule)[1].interets, 43624);
  EXPECT_EQ(schedule->back().restant, 0);
  // Month 1 is January 2024, so month 240 is December 2043.
  EXPECT_EQ(schedule->back().mois, (YearMonth{12, 2043}));
  Cents repaid = 0;
  for (const LoanMonth& m : *schedule) {
    repaid += m.capital;
    // Holds to the cent in every month, the last included, although interest is rounded.
    EXPECT_EQ(m.echeance, m.interets + m.capital);
  }
  EXPECT_EQ(repaid, 15000000);
  // The last instalment repays what is left: within a few cents of the others.
  EXPECT_NEAR(static_cast<double>(schedule->back().echeance), 86994, 300);
}

TEST(LoanSchedule, YearsInterestAndRemainingCapital) {
  const Bien b = loan(150000, 3.5, 240, "2024-07");
  const auto schedule = *loan_schedule(b);
  Cents first_year = 0;
  // Starting in July, the loan has six instalments in 2024.
  for (int i = 0; i < 6; ++i) first_year += schedule[i].interets;
  EXPECT_EQ(*loan_interest(b, 2024), first_year);
  // A year before the loan starts gives zero, not an absent value.
  EXPECT_EQ(*loan_interest(b, 2023), 0);
  // Before the first instalment the whole capital remains; long after the last, nothing does.
  EXPECT_EQ(*loan_remaining(b, {6, 2024}), 15000000);
  EXPECT_EQ(*loan_remaining(b, {7, 2024}), schedule[0].restant);
  EXPECT_EQ(*loan_remaining(b, {1, 2050}), 0);
}

TEST(LoanSchedule, NotDescribedOrZeroRate) {
  EXPECT_FALSE(loan_schedule(loan(150000, 3.5, 240, "")));
  EXPECT_FALSE(loan_schedule(loan(0, 3.5, 240, "2024-01")));
  EXPECT_FALSE(loan_schedule(loan(150000, 3.5, 0, "2024-01")));
  EXPECT_FALSE(loan_interest(loan(150000, -1, 240, "2024-01"), 2024));
  // At rate zero the instalment formula above would be 0 / 0, so the capital is simply divided:
  // 1200 / 12 = 100 € a month.
  const auto free = loan_schedule(loan(1200, 0, 12, "2026-01"));
  ASSERT_TRUE(free);
  for (const LoanMonth& m : *free) {
    EXPECT_EQ(m.interets, 0);
    EXPECT_EQ(m.capital, 10000);
  }
}

}  // namespace
}  // namespace verandel
