// The landlord's calendar: the energy rating's rules, the lease's terms and
// IRL window, and the dated items with their money, at chosen days.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "calendar/dpe.h"
#include "calendar/echeances.h"
#include "calendar/lease_terms.h"

namespace verandel {
namespace {

// A text that does not parse fails the test but does not stop it. The default date is returned, so
// later checks in the same test may fail too, and the message naming the text is the one to read
// first.
CalendarDate day(const char* text) {
  const auto d = parse_calendar_date(text);
  EXPECT_TRUE(d) << text;
  return d.value_or(CalendarDate{});
}

// The dash stands for no date, so one string column of a table can hold both a date and its
// absence.
std::string text_of(std::optional<CalendarDate> d) { return d ? iso_date(*d) : "—"; }

// The table sits on both sides of each boundary. Ratings made from 2013 to 2017 end on 2022-12-31,
// and those from 2018 to 2021-06-30 end on 2024-12-31, whatever the day. Outside those years the
// end is the eve of the tenth anniversary. For 2024-02-29 that anniversary falls back to
// 2034-02-28, hence an end on 2034-02-27. An empty, impossible or differently written date gives
// no end at all.
TEST(DpeTest, ValidityEndsTenYearsOnExceptForTheOldMethods) {
  const struct {
    const char* made;
    const char* last_day;
  } cases[] = {
      {"2012-12-31", "2022-12-30"},  // ten years, the day before the tenth anniversary
      {"2013-01-01", "2022-12-31"}, {"2016-05-10", "2022-12-31"}, {"2017-12-31", "2022-12-31"},
      {"2018-01-01", "2024-12-31"}, {"2019-03-15", "2024-12-31"}, {"2021-06-30", "2024-12-31"},
      {"2021-07-01", "2031-06-30"}, {"2023-03-15", "2033-03-14"}, {"2024-02-29", "2034-02-27"},
      {"", "—"},                    {"2023-02-30", "—"},          {"15/03/2023", "—"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_of(dpe_fin_validite(Bien{.dpe_date = c.made})), c.last_day) << c.made;
  }
}

// Each class is tried on the eve of its ban and on the day itself: 2025 for G, 2028 for F, 2034
// for E. The class must be exactly one capital letter, so "g", "FG" and an empty class ban
// nothing, even at a late date.
TEST(DpeTest, LettingIsBannedFromTheClassDate) {
  const struct {
    const char* classe;
    const char* jour;
    bool banned;
  } cases[] = {
      {"G", "2024-12-31", false}, {"G", "2025-01-01", true}, {"G", "2031-06-01", true},
      {"F", "2027-12-31", false}, {"F", "2028-01-01", true}, {"E", "2033-12-31", false},
      {"E", "2034-01-01", true},  {"D", "2040-01-01", false}, {"", "2040-01-01", false},
      {"g", "2030-01-01", false}, {"FG", "2030-01-01", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(location_interdite(Bien{.dpe_classe = c.classe}, day(c.jour)), c.banned)
        << c.classe << " " << c.jour;
  }
}

// What counts is the start of the term running on the given day, not that of the lease. The
// boundary is 2022-08-24, itself included. A G lease from 2022-08-23 is therefore still free on
// 2025-08-22, the last day of its first three-year term, while one begun a day later is frozen at
// once.
TEST(DpeTest, RentIsFrozenForFAndGOnceTheCurrentTermStartedAfterTheFreeze) {
  const struct {
    const char* classe;
    bool meuble;
    const char* debut;
    const char* today;
    bool frozen;
  } cases[] = {
      // An unfurnished F home let since 2020: renewed on 2023-03-01.
      {"F", false, "2020-03-01", "2023-02-28", false},
      {"F", false, "2020-03-01", "2023-03-01", true},
      {"F", false, "2020-03-01", "2026-01-10", true},
      // Furnished, renewed every year: the 2022-03-01 term began before the freeze.
      {"F", true, "2020-03-01", "2022-12-01", false},
      {"F", true, "2020-03-01", "2023-03-01", true},
      {"G", false, "2022-08-24", "2022-08-24", true},
      {"G", false, "2022-08-23", "2025-08-22", false},
      {"G", false, "2026-09-01", "2026-06-01", true},  // a lease not begun yet
      {"E", false, "2023-01-01", "2024-01-01", false},
      {"", false, "2023-01-01", "2024-01-01", false},
      {"F", false, "", "2024-01-01", false},
  };
  for (const auto& c : cases) {
    // The furnished flag belongs to the home and the start date to the tenant. The rule needs
    // both, since the flag decides whether terms last one year or three.
    const Bien b{.meuble = c.meuble, .dpe_classe = c.classe};
    const Locataire l{.debut = c.debut};
    EXPECT_EQ(gel_des_loyers(b, l, day(c.today)), c.frozen)
        << c.classe << (c.meuble ? " meublé " : " ") << c.debut << " on " << c.today;
  }
}

// Terms are counted from the original start, not from the previous term, so a shortened day does
// not stick. A yearly lease from 2020-02-29 has a term starting on 2024-02-29 again, though the
// years between have no such day. A day before the lease gives its first term, and an empty start
// gives neither date.
TEST(LeaseTermsTest, TermsRenewFromTheStartEveryThreeYearsOrEveryYear) {
  const struct {
    const char* debut;
    bool meuble;
    const char* jour;
    const char* term_start;
    const char* term_end;
  } cases[] = {
      {"2020-03-01", false, "2020-01-01", "2020-03-01", "2023-02-28"},
      {"2020-03-01", false, "2023-02-28", "2020-03-01", "2023-02-28"},
      {"2020-03-01", false, "2023-03-01", "2023-03-01", "2026-02-28"},
      {"2020-03-01", true, "2022-12-01", "2022-03-01", "2023-02-28"},
      {"2020-02-29", false, "2023-02-28", "2023-02-28", "2026-02-27"},
      {"2020-02-29", true, "2024-03-01", "2024-02-29", "2025-02-27"},
      {"2021-01-31", true, "2022-01-30", "2021-01-31", "2022-01-30"},
      {"", false, "2023-01-01", "—", "—"},
  };
  for (const auto& c : cases) {
    const Locataire l{.debut = c.debut};
    // Both ends are checked for the same day because they must agree: the end is the eve of the
    // next start, so 2023-02-28 still belongs to the term from 2020-03-01 and 2023-03-01 opens the
    // next one.
    EXPECT_EQ(text_of(debut_periode(l, c.meuble, day(c.jour))), c.term_start) << c.debut << " " << c.jour;
    EXPECT_EQ(text_of(fin_periode(l, c.meuble, day(c.jour))), c.term_end) << c.debut << " " << c.jour;
  }
}

// The answer is the anniversary whose revision can still be claimed, not the day of the claim. A
// revision dated on or after that anniversary uses it up: 2025-07-01 closes the year of
// 2025-06-15, but 2025-06-16 leaves that of 2026-06-15 open.
TEST(LeaseTermsTest, ARevisionMayBeClaimedFromTheAnniversaryForOneYear) {
  const struct {
    const char* today;
    const char* revise_le;
    const char* en_cours;
  } cases[] = {
      {"2026-06-15", "", "2026-06-15"},            // the anniversary today
      {"2026-06-14", "", "2025-06-15"},            // the day before it: last year's still open
      {"2026-05-15", "", "2025-06-15"},            // eleven months after it
      {"2026-05-15", "2025-07-01", "—"},           // revised for that year
      {"2025-07-15", "", "2025-06-15"},
      {"2025-06-14", "", "—"},                     // not a year old yet
      {"2027-07-15", "2027-06-16", "—"},           // revised this year
      {"2026-07-15", "", "2026-06-15"},            // thirteen months after the first
      {"2026-07-15", "2025-06-16", "2026-06-15"},
  };
  for (const auto& c : cases) {
    // The start is the same for all rows, so the first anniversary is 2025-06-15 and the day
    // before it has nothing to claim.
    const Locataire l{.debut = "2024-06-15", .revise_le = c.revise_le};
    EXPECT_EQ(text_of(revision_en_cours(l, day(c.today))), c.en_cours) << c.today;
  }
  // The last day is included, so 2026-06-15 lies in the window of 2025 and also opens that of
  // 2026. The first row of the table shows that the newer anniversary wins on that shared day.
  const Locataire l{.debut = "2024-06-15"};
  EXPECT_TRUE(revision_ouverte(l, day("2025-06-15"), day("2026-06-15")));  // one year after: still
  EXPECT_FALSE(revision_ouverte(l, day("2025-06-15"), day("2026-06-16")));
  EXPECT_FALSE(revision_ouverte(l, day("2025-06-15"), day("2026-07-15")));
}

TEST(LeaseTermsTest, QuartersAreT1ToT4AndAFourDigitYear) {
  EXPECT_EQ(parse_trimestre("T2 2026"), (Trimestre{2, 2026}));
  EXPECT_EQ(parse_trimestre("T4 1999"), (Trimestre{4, 1999}));
  // The form is matched strictly: capital T, a quarter from 1 to 4, one space, four digits and
  // nothing around them. "T2 0999" has four digits but is refused for its leading zero, and the
  // last text has a letter O among its digits.
  for (const char* bad : {"", "T0 2026", "T5 2026", "t2 2026", "T2  2026", "T2-2026", "T2 26",
                          "T2 20266", "T2 2026 ", " T2 2026", "T2 0999", "T2 2O26"}) {
    EXPECT_FALSE(parse_trimestre(bad)) << bad;
  }
  EXPECT_EQ(trimestre_texte({3, 2025}), "T3 2025");
}

// A calendar item as the tests read it.
struct Item {
  // `who` holds the tenant's id, or the home's when the item concerns no tenant.
  std::string date, type, who, titre;
  // Amounts are in cents. No value means that the amount is not known or does not apply, which is
  // different from an amount of 0.
  std::optional<Cents> montant;
  // Memberwise equality lets a whole calendar be compared in one check, its order included.
  bool operator==(const Item&) const = default;
};
// gtest finds this operator through the type's namespace and uses it to print the lists when they
// differ. A missing amount prints as null so that it cannot be mistaken for 0.
std::ostream& operator<<(std::ostream& out, const Item& i) {
  return out << i.date << " " << i.type << " " << i.who << " «" << i.titre << "» "
             << (i.montant ? std::to_string(*i.montant) : "null");
}

// The order given by echeances() is kept without sorting, so tests that compare lists also check
// the order.
std::vector<Item> items(const AppState& state, const char* today) {
  std::vector<Item> out;
  for (const Echeance& e : echeances(state, day(today))) {
    out.push_back({iso_date(e.date), std::string(e.type),
                   e.locataire_id.empty() ? e.bien_id : e.locataire_id, e.titre, e.montant});
  }
  return out;
}

// The match is on a prefix, so "revision" takes both revision_irl and revision_irl_limite, and
// "depot" takes depot_retard as well.
std::vector<Item> of_type(const std::vector<Item>& all, std::string_view prefix) {
  std::vector<Item> out;
  for (const Item& i : all)
    if (i.type.starts_with(prefix)) out.push_back(i);
  return out;
}

// Three homes: an F one let unfurnished since 2021 (its rent frozen), a
// furnished studio whose tenant left with a deposit to return, a house with
// an IRL clause and a typed index a year after the lease's.
AppState portfolio() {
  AppState s;
  s.biens = {{.id = "b1", .nom = "T2 Gare", .dpe_classe = "F", .dpe_date = "2019-03-15"},
             {.id = "b2", .nom = "Studio Croix-Rousse", .meuble = true},
             {.id = "b3", .nom = "Maison \u00c9cully", .dpe_classe = "C", .dpe_date = "2023-03-15"}};
  // Each tenant exercises a different path. The first has an IRL reference but lives in a class F
  // home whose term began after the freeze, so no revision is expected. The second's exit
  // inventory does not match, which gives two months to return the deposit instead of one. The
  // third was revised on 2025-07-01, which closes 2025 and leaves 2026 open.
  s.locataires = {
      {.id = "l1", .bien_id = "b1", .nom = "Julien Morel", .loyer = 800, .charges = 60,
       .actif = true, .debut = "2021-06-15", .irl_reference = 130, .irl_trimestre = "T1 2021"},
      {.id = "l2", .bien_id = "b2", .nom = "L\u00e9a Martin", .loyer = 600, .charges = 30,
       .actif = false, .debut = "2025-09-01", .fin = "2027-02-28", .depot = 1200,
       .edl_conforme = false,
       .depot_restitution = {.retenues = {{"M\u00e9nage", 200}}}},
      {.id = "l3", .bien_id = "b3", .nom = "Paul Girard", .loyer = 800, .charges = 50,
       .actif = true, .debut = "2024-06-15", .irl_reference = 142.06, .revise_le = "2025-07-01",
       .jour_echeance = 5, .irl_trimestre = "T1 2024"},
  };
  s.irl_indices.list = {{"T1 2021", 130}, {"T1 2025", 145.47}};
  return s;
}

TEST(EcheancesTest, TheCalendarOfAPortfolioInDateOrderWithTheMoneyAtStake) {
  // 800 × 145,47 / 142,06 = 819,20: 19,20 € a month, 230,40 € a year.
  const std::string revision = "R\u00e9vision IRL possible \u2014 Paul Girard";
  // The yearly loss shown with this title is twelve times the monthly gain already rounded to the
  // cent: 12 × 19,20 = 230,40. Multiplying the unrounded 19,2032 would give 230,44.
  const std::string limite =
      "Dernier jour pour r\u00e9viser le loyer de Paul Girard (au-del\u00e0, la hausse de cette "
      "ann\u00e9e est perdue)";
  // The expired rating and the open revision stay listed although both are far older than sixty
  // days, and the limit of 2028-06-15 is listed because its anniversary is within the year ahead.
  // The deposit is 1200 less 200 withheld. The second tenant's term ends on the lease's own end
  // date, not on the yearly 2027-08-31. The ban costs twelve rents without charges, 12 × 800 €.
  const std::vector<Item> expected = {
      {"2024-12-31", "dpe_expire", "b1", "Fin de validit\u00e9 du DPE de T2 Gare", std::nullopt},
      {"2026-06-15", "revision_irl", "l3", revision, 1920},
      {"2027-02-28", "fin_bail", "l2", "Fin de la p\u00e9riode du bail de L\u00e9a Martin", std::nullopt},
      {"2027-04-28", "depot", "l2", "Restituer le d\u00e9p\u00f4t de garantie de L\u00e9a Martin", 100000},
      {"2027-05-01", "loyer", "l1", "\u00c9ch\u00e9ance du loyer de Julien Morel", 86000},
      {"2027-05-05", "loyer", "l3", "\u00c9ch\u00e9ance du loyer de Paul Girard", 85000},
      {"2027-06-14", "fin_bail", "l1", "Fin de la p\u00e9riode du bail de Julien Morel", std::nullopt},
      {"2027-06-14", "fin_bail", "l3", "Fin de la p\u00e9riode du bail de Paul Girard", std::nullopt},
      {"2027-06-15", "revision_irl", "l3", revision, 1920},
      {"2027-06-15", "revision_irl_limite", "l3", limite, 23040},
      {"2027-12-31", "regularisation", "l1", "R\u00e9gularisation des charges 2026 de Julien Morel", Cents{0}},
      {"2027-12-31", "regularisation", "l2", "R\u00e9gularisation des charges 2026 de L\u00e9a Martin", Cents{0}},
      {"2027-12-31", "regularisation", "l3", "R\u00e9gularisation des charges 2026 de Paul Girard", Cents{0}},
      {"2028-01-01", "dpe_interdiction", "b1",
       "T2 Gare : location interdite d\u00e8s le 1er janvier 2028 (classe F)", 960000},
      {"2028-06-15", "revision_irl_limite", "l3", limite, 23040},
  };
  EXPECT_EQ(items(portfolio(), "2027-04-10"), expected);
}

TEST(EcheancesTest, IrlItemsFollowTheAnniversaryAndItsYear) {
  AppState s;
  s.biens = {{.id = "b", .nom = "T3"}};
  s.locataires = {{.id = "l", .bien_id = "b", .nom = "Paul Girard", .loyer = 800, .actif = true,
                   .debut = "2024-06-15", .irl_reference = 142.06, .irl_trimestre = "T1 2024"}};
  const std::string revision = "R\u00e9vision IRL possible \u2014 Paul Girard";
  const std::string limite =
      "Dernier jour pour r\u00e9viser le loyer de Paul Girard (au-del\u00e0, la hausse de cette "
      "ann\u00e9e est perdue)";
  // An anniversary yields two items, itself and its last day one year later, and they leave
  // separately. On 2026-07-15 the revision of 2025 is gone, but its limit passed only 30 days ago
  // and still shows. On 2026-09-15 it is 92 days old and has left too.
  const struct {
    const char* today;
    std::vector<Item> irl;
  } cases[] = {
      // The anniversary today, no index typed for T1 2025: no amount.
      {"2025-06-15",
       {{"2025-06-15", "revision_irl", "l", revision, std::nullopt},
        {"2026-06-15", "revision_irl", "l", revision, std::nullopt},
        {"2026-06-15", "revision_irl_limite", "l", limite, std::nullopt},
        {"2027-06-15", "revision_irl_limite", "l", limite, std::nullopt}}},
      // Eleven months after: still open, a month left.
      {"2026-05-15",
       {{"2025-06-15", "revision_irl", "l", revision, std::nullopt},
        {"2026-06-15", "revision_irl", "l", revision, std::nullopt},
        {"2026-06-15", "revision_irl_limite", "l", limite, std::nullopt},
        {"2027-06-15", "revision_irl_limite", "l", limite, std::nullopt}}},
      // Thirteen months after: last year's revision is lost, this year's is open.
      {"2026-07-15",
       {{"2026-06-15", "revision_irl", "l", revision, std::nullopt},
        {"2026-06-15", "revision_irl_limite", "l", limite, std::nullopt},
        {"2027-06-15", "revision_irl", "l", revision, std::nullopt},
        {"2027-06-15", "revision_irl_limite", "l", limite, std::nullopt},
        {"2028-06-15", "revision_irl_limite", "l", limite, std::nullopt}}},
      {"2026-09-15",
       {{"2026-06-15", "revision_irl", "l", revision, std::nullopt},
        {"2027-06-15", "revision_irl", "l", revision, std::nullopt},
        {"2027-06-15", "revision_irl_limite", "l", limite, std::nullopt},
        {"2028-06-15", "revision_irl_limite", "l", limite, std::nullopt}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(of_type(items(s, c.today), "revision"), c.irl) << c.today;
  }

  // The index of the quarter a year after the lease's gives the gain; a
  // revision made closes its year; no clause, no item.
  s.irl_indices.list = {{"T1 2025", 145.47}};
  // Closing 2025 removes both of its items, the revision and the limit on 2026-06-15. The gain
  // uses the quarter one year after the lease's T1 2024, so the items of 2026 find the index typed
  // for T1 2025.
  s.locataires[0].revise_le = "2025-06-20";
  EXPECT_EQ(of_type(items(s, "2026-05-15"), "revision"),
            (std::vector<Item>{{"2026-06-15", "revision_irl", "l", revision, 1920},
                               {"2027-06-15", "revision_irl_limite", "l", limite, 23040}}));
  // A reference of 0 means that the lease has no IRL clause.
  s.locataires[0].irl_reference = 0;
  EXPECT_TRUE(of_type(items(s, "2026-05-15"), "revision").empty());
}

TEST(EcheancesTest, TheDepositIsDueThenLateWithItsPenalty) {
  AppState s;
  // No home is recorded here, which shows that deposit items depend on the tenant alone. One month
  // after 2026-03-31 is 2026-04-30, as April has no 31st, and the penalty starts counting the next
  // day. It is based on the rent without the 40 € of charges.
  s.locataires = {{.id = "l", .bien_id = "b", .nom = "L\u00e9a Martin", .loyer = 700, .charges = 40,
                   .debut = "2023-04-01", .fin = "2026-03-31", .depot = 1200,
                   .depot_restitution = {.retenues = {{"Peinture", 200}}}}};
  const std::string titre = "Restituer le d\u00e9p\u00f4t de garantie de L\u00e9a Martin";
  // The penalty grows with each month begun. By 2027-06-15 thirteen months have passed since
  // 2026-05-01 and a fourteenth has started: 14 × 70 € = 980 €.
  const std::string retard = "P\u00e9nalit\u00e9 de retard sur le d\u00e9p\u00f4t de garantie de L\u00e9a Martin";
  // Returned within a month of the end when the exit inventory matches.
  EXPECT_EQ(of_type(items(s, "2026-04-10"), "depot"),
            (std::vector<Item>{{"2026-04-30", "depot", "l", titre, 100000}}));
  // Six weeks late: two months begun, 10 % of 700 € each.
  EXPECT_EQ(of_type(items(s, "2026-06-15"), "depot"),
            (std::vector<Item>{{"2026-04-30", "depot", "l", titre, 100000},
                               {"2026-05-01", "depot_retard", "l", retard, 14000}}));
  // Still open a year on; gone once returned.
  EXPECT_EQ(of_type(items(s, "2027-06-15"), "depot_retard"),
            (std::vector<Item>{{"2026-05-01", "depot_retard", "l", retard, 98000}}));
  // A return date closes the matter: the due item and the penalty both go, although 2026-04-30 is
  // still within sixty days.
  s.locataires[0].depot_restitution.date = "2026-06-20";
  EXPECT_TRUE(of_type(items(s, "2026-06-25"), "depot").empty());
}

TEST(EcheancesTest, TheWindowKeepsSixtyDaysBackAndAYearAhead) {
  AppState s;
  // The end date is the fixed point from which the four days below are measured: 60 and 61 days
  // after it, then 366 and 365 days before it.
  s.locataires = {{.id = "l", .bien_id = "b", .nom = "A", .loyer = 500, .actif = false,
                   .debut = "2020-01-01", .fin = "2026-03-01"}};
  EXPECT_EQ(of_type(items(s, "2026-04-30"), "fin_bail").size(), 1u);  // 60 days after
  EXPECT_TRUE(of_type(items(s, "2026-05-01"), "fin_bail").empty());
  EXPECT_TRUE(of_type(items(s, "2025-02-28"), "fin_bail").empty());
  EXPECT_EQ(of_type(items(s, "2025-03-01"), "fin_bail").size(), 1u);  // 365 days before
  // The next rent of a lease starting later is its first month's, in proportion.
  s.locataires = {{.id = "l", .bien_id = "b", .nom = "A", .loyer = 620, .actif = true,
                   .debut = "2026-06-16", .jour_echeance = 31}};
  // Day 31 falls back to June's last day, the 30th. The tenant is there from the 16th to the 30th,
  // 15 days of 30, so 620 € becomes 310 €.
  EXPECT_EQ(of_type(items(s, "2026-05-20"), "loyer"),
            (std::vector<Item>{{"2026-06-30", "loyer", "l", "\u00c9ch\u00e9ance du loyer de A", 31000}}));
  EXPECT_EQ(date_en_toutes_lettres({2022, 8, 24}), "24 ao\u00fbt 2022");
}

}  // namespace
}  // namespace verandel
