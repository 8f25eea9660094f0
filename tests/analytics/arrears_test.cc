#include "analytics/arrears.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace verandel {
namespace {

using Owed = std::vector<MonthOwed>;

constexpr YearMonth kAugust2026{8, 2026};

Locataire tenant(std::string id, std::string nom, double loyer, double charges, bool actif,
                 std::string debut = "", std::string fin = "") {
  return {.id = std::move(id), .bien_id = "b", .nom = std::move(nom), .loyer = loyer,
          .charges = charges, .actif = actif, .debut = std::move(debut), .fin = std::move(fin)};
}

Paiement paid(std::string locataire_id, std::uint32_t mois, std::int32_t annee, double montant) {
  return {.id = "", .bien_id = "b", .locataire_id = std::move(locataire_id), .mois = mois,
          .annee = annee, .montant = montant, .statut = "paye"};
}

Owed owed_by(const Arrears& a, std::size_t tenant) {
  const auto months = a.of(tenant);
  return {months.begin(), months.end()};
}

// One small portfolio in August 2026, a tenant per rule.
class ArrearsTest : public ::testing::Test {
 protected:
  ArrearsTest() {
    state_.locataires = {
        // 0: a lease from July, July paid in part, August not at all.
        tenant("julien", "Julien Morel", 900, 80, true, "2026-07-01"),
        // 1: a lease from 15 May: 17/31 of May is owed; June paid in two
        //    halves; a late payment typed for no month.
        tenant("lea", "Léa", 500, 0, true, "2026-05-15"),
        // 2: ended at the end of March: April on is not owed, even unpaid.
        tenant("marc", "Marc", 600, 0, false, "2025-11-01", "2026-03-31"),
        // 3: no lease start: from its earliest payment (June); a double
        //    payment in June does not pay July.
        tenant("nina", "Nina", 650, 50, true),
        // 4: no lease start, no payment: nothing owed.
        tenant("olga", "Olga", 700, 0, true),
        // 5: inactive without an end, from an old file: nothing owed.
        tenant("paul", "Paul", 800, 0, false, "2026-01-01"),
        // 6: a lease that starts next month: nothing owed yet.
        tenant("quentin", "Quentin", 450, 0, true, "2026-09-01"),
        // 7: an unreadable lease start counts as none: from its payment.
        tenant("rose", "Rose", 300, 0, true, "2026-02-30"),
    };
    state_.paiements = {
        paid("julien", 7, 2026, 600),
        paid("lea", 6, 2026, 250),   paid("lea", 7, 2026, 500),
        paid("lea", 6, 2026, 250),   paid("lea", 8, 2026, 500),
        paid("lea", 0, 2026, 500),   paid("lea", 13, 2025, 500),
        paid("marc", 11, 2025, 600), paid("marc", 12, 2025, 600),
        paid("marc", 1, 2026, 600),  paid("marc", 2, 2026, 600),
        paid("marc", 4, 2026, 600),
        paid("nina", 8, 2026, 700),  paid("nina", 6, 2026, 1400),
        paid("nina", 3, 0, 700),     paid("nina", 1, 2062, 700),
        paid("rose", 6, 2026, 300),
        paid("nobody", 1, 2020, 999),
    };
  }
  AppState state_;
};

TEST_F(ArrearsTest, EachTenantOwesTheMonthsOfItsTenancyPaidShort) {
  const Arrears a = arrears(state_, kAugust2026);
  ASSERT_EQ(a.first.size(), state_.locataires.size() + 1);
  EXPECT_EQ(owed_by(a, 0), (Owed{{2026, 7, 98000, 60000}, {2026, 8, 98000, 0}}));
  EXPECT_EQ(owed_by(a, 1), (Owed{{2026, 5, 27419, 0}}));  // 500 × 17/31 = 274,19
  EXPECT_EQ(owed_by(a, 2), (Owed{{2026, 3, 60000, 0}}));
  EXPECT_EQ(owed_by(a, 3), (Owed{{2026, 7, 70000, 0}}));
  EXPECT_EQ(owed_by(a, 7), (Owed{{2026, 7, 30000, 0}, {2026, 8, 30000, 0}}));
  for (std::size_t nothing : {4, 5, 6}) {
    EXPECT_EQ(owed_by(a, nothing), Owed{}) << state_.locataires[nothing].nom;
  }
  EXPECT_EQ(a.total_cents, 38000 + 98000 + 27419 + 60000 + 70000 + 60000);
  EXPECT_DOUBLE_EQ(a.total, 3534.19);
}

TEST_F(ArrearsTest, FollowsTheClockAndTheLeaseDates) {
  // In September Quentin's lease has begun, Marc's has not come back.
  const Arrears september = arrears(state_, {9, 2026});
  EXPECT_EQ(owed_by(september, 6), (Owed{{2026, 9, 45000, 0}}));
  EXPECT_EQ(owed_by(september, 2), (Owed{{2026, 3, 60000, 0}}));
  EXPECT_EQ(owed_by(september, 0).size(), 3u);

  // Across a new year, in calendar order; a lease end later than the
  // current month stops at the current month.
  AppState s;
  s.locataires = {tenant("t", "T", 100, 0, true, "2025-11-30", "2027-01-31")};
  EXPECT_EQ(owed_by(arrears(s, {2, 2026}), 0),
            (Owed{{2025, 11, 333, 0}, {2025, 12, 10000, 0}, {2026, 1, 10000, 0}, {2026, 2, 10000, 0}}));
  // Ended before it began: nothing.
  s.locataires[0].fin = "2025-10-31";
  s.locataires[0].actif = false;
  EXPECT_EQ(owed_by(arrears(s, {2, 2026}), 0), Owed{});
}

TEST_F(ArrearsTest, TenantsSharingAnIdShareItsPaymentsAndTheTotalIsInCents) {
  AppState s;
  s.locataires = {tenant("x", "Avant", 10.004, 0, false, "2026-01-01", "2026-02-28"),
                  tenant("x", "Après", 20, 0, true, "2026-02-01")};
  s.paiements = {paid("x", 2, 2026, 20)};
  const Arrears a = arrears(s, {3, 2026});
  EXPECT_EQ(owed_by(a, 0), (Owed{{2026, 1, 1000, 0}}));  // February's 20 covers it; 10,004 € reads 10,00 €
  EXPECT_EQ(owed_by(a, 1), (Owed{{2026, 3, 2000, 0}}));
  EXPECT_DOUBLE_EQ(a.total, 30.0);

  s.locataires.pop_back();
  s.paiements.clear();
  // Each month's due reads to the cent: 10,00 € + 10,00 €, not 20,008 €.
  EXPECT_DOUBLE_EQ(arrears(s, {3, 2026}).total, 20.0);
  EXPECT_EQ(arrears(AppState{}, kAugust2026).first, std::vector<std::size_t>{0});
}

// The ledger's dated rules: a month takes the rent term in force then, and
// nothing before `suivi_depuis` is owed.
TEST(ArrearsLedger, PastMonthsKeepTheirTermAndTrackingStartsWhenAsked) {
  AppState s;
  Locataire l = tenant("julien", "Julien Morel", 798.72, 50, true, "2024-10-01");
  l.loyers_anterieurs = {{"2026-09", 780, 50}};
  s.locataires = {l};
  // Paid in full at the rent then in force up to September, then at the new one.
  for (std::uint32_t m = 1; m <= 9; ++m) s.paiements.push_back(paid("julien", m, 2026, 830));
  s.paiements.push_back(paid("julien", 10, 2026, 848.72));
  s.paiements.push_back(paid("julien", 11, 2026, 830));  // the old amount, by habit
  const Arrears a = arrears(s, {11, 2026});
  // 2024-10 .. 2025-12 are unpaid at 830 €; November 2026 is 18,72 € short.
  EXPECT_EQ(a.of(0).size(), 15u + 1u);
  EXPECT_EQ(a.of(0).back(), (MonthOwed{2026, 11, 84872, 83000}));
  s.locataires[0].suivi_depuis = "2026-01";
  const Arrears tracked = arrears(s, {11, 2026});
  EXPECT_EQ(owed_by(tracked, 0), (Owed{{2026, 11, 84872, 83000}}));
  EXPECT_EQ(tracked.total_cents, 1872);
}

}  // namespace
}  // namespace verandel
