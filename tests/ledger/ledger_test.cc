/*
 * Checks the rent ledger's month arithmetic on hand-built leases: which rent and charges apply in
 * a month, how a partly occupied month is prorated by days, where tracking starts, how many days
 * of a year are occupied, and when a deposit is due back. Leases come from one helper, and the
 * tests override the fields they are about. Amounts go in as euros in doubles and are expected
 * back as whole cents.
 */
#include "ledger/ledger.h"

#include "ledger/deposit.h"

#include <gtest/gtest.h>

namespace verandel {
namespace {

// The rent of 798.72 and charges of 50 are the current term, so tests that leave them alone expect
// 79872 and 5000 cents.
Locataire tenant(const char* debut, const char* fin = "") {
  Locataire l;
  l.id = "l1";
  l.bien_id = "b1";
  l.nom = "Julien Morel";
  l.loyer = 798.72;
  l.charges = 50;
  l.actif = true;
  l.debut = debut;
  l.fin = fin;
  return l;
}

TEST(Ledger, EachMonthTakesTheTermInForceThen) {
  Locataire l = tenant("2024-10-01");
  // Each earlier term carries the last month it covers: September 2025 still costs 780, October
  // passes to 790, and after February 2026 the tenant's own loyer and charges apply.
  l.loyers_anterieurs = {{"2025-09", 780, 50}, {"2026-02", 790, 45}};
  const struct {
    YearMonth month;
    Terme terme;
  } cases[] = {
      {{10, 2024}, {78000, 5000}}, {{9, 2025}, {78000, 5000}}, {{10, 2025}, {79000, 4500}},
      {{2, 2026}, {79000, 4500}},  {{3, 2026}, {79872, 5000}}, {{12, 2030}, {79872, 5000}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(terme_du_mois(l, c.month), c.terme) << iso_month(c.month);
  }
}

TEST(Ledger, MonthsOfStartAndEndAreOwedForTheirDays) {
  // Both end days count: 15 to 31 March is 31 − 15 + 1 = 17 days, and 1 to 10 November is 10.
  Locataire l = tenant("2026-03-15", "2026-11-10");
  l.loyer = 780;
  l.charges = 31;
  const struct {
    YearMonth month;
    Cents loyer, charges;
    std::uint32_t jours;
  } cases[] = {
      {{3, 2026}, 42774, 1700, 17},   // 780 × 17/31 = 427,74; 31 × 17/31 = 17
      {{4, 2026}, 78000, 3100, 30},   // a whole month
      {{11, 2026}, 26000, 1033, 10},  // 780 × 10/30 = 260; 31 × 10/30 = 10,33
  };
  for (const auto& c : cases) {
    const DuDuMois du = du_du_mois(l, c.month);
    EXPECT_EQ(du.loyer, c.loyer) << iso_month(c.month);
    EXPECT_EQ(du.charges, c.charges) << iso_month(c.month);
    EXPECT_EQ(du.jours, c.jours) << iso_month(c.month);
  }
  // Start and end cut the same month: 19 − 10 + 1 = 10 days.
  const Locataire same_month = tenant("2026-02-10", "2026-02-19");
  EXPECT_EQ(du_du_mois(same_month, {2, 2026}).jours, 10u);
}

TEST(Ledger, TrackingStartsAtSuiviDepuis) {
  Locataire l = tenant("2019-05-01");
  EXPECT_EQ(premier_mois_du(l), (YearMonth{5, 2019}));
  // Later than the lease's first month, so it moves the start forward: the later of the two months
  // wins.
  l.suivi_depuis = "2026-11";
  EXPECT_EQ(premier_mois_du(l), (YearMonth{11, 2026}));
  l.suivi_depuis = "2018-01";  // earlier than the lease: the lease decides
  EXPECT_EQ(premier_mois_du(l), (YearMonth{5, 2019}));
  EXPECT_FALSE(premier_mois_du(tenant("")));
}

TEST(Ledger, OccupationOfAYearAndChargesOfAYear) {
  Locataire april = tenant("2025-04-01");
  // 365 days less the 90 of January to March.
  EXPECT_EQ(occupation_annee(april, 2025).jours, 275u);  // 1 April to 31 December
  EXPECT_EQ(occupation_annee(april, 2025).jours_annee, 365u);
  EXPECT_EQ(occupation_annee(april, 2024).jours, 0u);
  // 31 days of January and 29 of February, the leap day included.
  EXPECT_EQ(occupation_annee(tenant("2020-01-01", "2024-02-29"), 2024).jours, 60u);
  // With annee left unset, the charge also counts for 2025; with annee set, it counts for that
  // year and not the one before.
  Charge yearly;
  Charge boiler;
  boiler.annee = 2026;
  EXPECT_TRUE(charge_de_l_annee(yearly, 2025));
  EXPECT_TRUE(charge_de_l_annee(boiler, 2026));
  EXPECT_FALSE(charge_de_l_annee(boiler, 2025));
}

// Lease ended 15 March 2026, rent 780 €: the deposit is due back by 15 April
// (inventories alike) or 15 May; each month of delay begun costs 78 €.
TEST(Deposit, DeadlineAndPenaltyByMonthOfDelayBegun) {
  Locataire l = tenant("2023-04-01", "2026-03-15");
  l.loyer = 780;
  l.depot = 780;
  EXPECT_EQ(depot_echeance(l), (CalendarDate{2026, 4, 15}));
  const struct {
    CalendarDate jour;
    Cents penalite;
  } cases[] = {
      {{2026, 4, 15}, 0},      // on the last day
      {{2026, 4, 16}, 7800},   // one day late: a month begun
      {{2026, 5, 15}, 7800},   // one month late
      {{2026, 5, 16}, 15600},  // one month and a day
      {{2026, 6, 16}, 23400},  // two months and a day
  };
  for (const auto& c : cases) EXPECT_EQ(depot_penalite(l, c.jour), c.penalite) << iso_date(c.jour);
  l.edl_conforme = false;
  EXPECT_EQ(depot_echeance(l), (CalendarDate{2026, 5, 15}));
  l.depot_restitution = {"2026-05-01", {{"Peinture", 120.5}, {"Loyer de mars", 100}}};
  EXPECT_TRUE(depot_restitue(l));
  // The sums kept back, 120.50 + 100 = 220.50 €, come off the 780 € deposit, leaving 55950 cents.
  EXPECT_EQ(depot_rendu(l), 78000 - 22050);
  EXPECT_FALSE(depot_echeance(tenant("2023-04-01")));
}

}  // namespace
}  // namespace verandel
