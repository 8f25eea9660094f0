// The daily notification's decision: what is owed and what is due, the day,
// and the day of the last notice give a text and a view, or nothing.
#include "shell/daily_notice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace verandel {
namespace {

// Runs daily_notice over a table of arrears, dated items and last notice days, comparing the whole
// optional result, then builds a workspace by hand to check the arrears that overdue_rents derives
// from it. Every case uses this one fixed day, so no result depends on the clock; changing it
// would move each item in or out of the seven days. Amounts are in cents: 214000 reads 2 140,00 €.
constexpr CalendarDate kToday{2026, 12, 16};

// One row of the table. An empty last_notice_day stands for no notice so far, and an expected
// nullopt for no notification.
struct Case {
  const char* what;
  OverdueRents overdue;
  std::vector<DueItem> due;
  const char* last_notice_day;
  std::optional<DailyNotice> expected;
};

TEST(DailyNoticeTest, RentsOverdueAndItemsDueWithinSevenDays) {
  // From the 16th, the 20th is four days ahead, the 23rd exactly seven and still included, the
  // 24th eight and left out, the 15th already past.
  const DueItem lease_end{{2026, 12, 20}, "Fin du bail de Zoé Martin"};
  const DueItem deposit{{2026, 12, 23}, "Dépôt de garantie à restituer"};
  const DueItem too_late{{2026, 12, 24}, "Révision IRL"};
  const DueItem past{{2026, 12, 15}, "Assurance"};
  const std::vector<Case> cases = {
      {"nothing owed, nothing due", {0, 0}, {}, "", std::nullopt},
      {"three rents", {3, 214000}, {}, "",
       DailyNotice{"Loyers en retard", "3 loyers en retard — 2\u202f140,00\u00a0€", "loyer"}},
      {"one rent", {1, 70050}, {}, "2026-12-15",
       DailyNotice{"Loyers en retard", "1 loyer en retard — 700,50\u00a0€", "loyer"}},
      {"already notified today", {3, 214000}, {lease_end}, "2026-12-16", std::nullopt},
      {"one item due", {0, 0}, {lease_end}, "",
       DailyNotice{"À venir cette semaine",
                   "1 échéance dans les 7 jours : Fin du bail de Zoé Martin (le 20/12)", "echeances"}},
      {"items in date order, the eighth day and the past left out", {0, 0},
       {too_late, deposit, past, lease_end}, "",
       DailyNotice{"À venir cette semaine",
                   "2 échéances dans les 7 jours, la première le 20/12 : Fin du bail de Zoé Martin",
                   "echeances"}},
      {"an item due today", {0, 0}, {{kToday, "Assurance"}}, "",
       DailyNotice{"À venir cette semaine", "1 échéance dans les 7 jours : Assurance (le 16/12)",
                   "echeances"}},
      {"both: the rents lead", {2, 150000}, {deposit}, "",
       DailyNotice{"Loyers en retard",
                   "2 loyers en retard — 1\u202f500,00\u00a0€\n"
                   "1 échéance dans les 7 jours : Dépôt de garantie à restituer (le 23/12)",
                   "loyer"}},
      {"only items beyond the week", {0, 0}, {too_late, past}, "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(daily_notice(c.overdue, c.due, kToday, c.last_notice_day), c.expected) << c.what;
  }
}

TEST(DailyNoticeTest, TheOverdueRentsAreTheBackendsArrears) {
  AppState state;
  Bien bien;
  bien.id = "b1";
  bien.nom = "T2";
  state.biens.push_back(bien);
  Locataire zoe;
  zoe.id = "l1";
  zoe.bien_id = "b1";
  zoe.nom = "Zoé";
  zoe.loyer = 700;
  zoe.charges = 50;
  zoe.actif = true;
  zoe.debut = "2026-10-01";
  // Zoé owes 700 + 50 = 750 € a month from October on.
  state.locataires.push_back(zoe);
  Paiement october;
  october.id = "p1";
  october.bien_id = "b1";
  october.locataire_id = "l1";
  october.mois = 10;
  october.annee = 2026;
  october.montant = 750;
  state.paiements.push_back(october);
  // Copied from October's payment, so the id, month and amount must be replaced; 750 − 109.50
  // leaves 640.50 € owed.
  Paiement part_of_november = october;
  part_of_november.id = "p2";
  part_of_november.mois = 11;
  part_of_november.montant = 109.5;
  state.paiements.push_back(part_of_november);
  // November short by 640,50 €, December unpaid: 750 €.
  const OverdueRents overdue = overdue_rents(state, kToday);
  // Months are counted, not tenants: one tenant, two months short. October is paid in full and
  // adds nothing.
  EXPECT_EQ(overdue.count, 2u);
  // 64050 + 75000 cents.
  EXPECT_EQ(overdue.total, 139050);
  EXPECT_TRUE(calendar_items_due(state, kToday).empty());
}

}  // namespace
}  // namespace verandel
