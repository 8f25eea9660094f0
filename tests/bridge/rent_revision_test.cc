// The rent revision through the dispatcher, on a fixed day: the freeze of a
// home rated F or G, the index kept by quarter, and the quarter's checks.
#include <gtest/gtest.h>

#include "bridge/dispatcher.h"
#include "support/json_value.h"
#include "support/workspace_fixture.h"

namespace verandel {
namespace {

using nlohmann::json;
using testing::value_of;

// Expected from both commands that can raise a rent, reviser_loyer and changer_loyer.
const std::string kFrozen = "R\u00e9vision interdite : logement class\u00e9 F ou G (DPE)";

class RentRevisionTest : public testing::WorkspaceTest {
 protected:
  // Runs one command as if on the given day. The text must be a valid date, since the parsed
  // result is dereferenced without a check.
  CommandResult run_on(const char* today, std::string_view name, const json& args) {
    const FixedClock clock(*parse_calendar_date(today));
    ctx_.clock = &clock;
    CommandResult r = dispatch(name, args, ctx_);
    // The fixed clock is local to this call, so the context must point back to the system clock
    // before returning; otherwise ctx_ would keep a pointer to a destroyed object.
    ctx_.clock = &system_clock();
    return r;
  }

  // An unfurnished home rated F let since 2020-03-01: renewed on 2023-03-01.
  static AppState f_home() {
    AppState s;
    s.biens = {{.id = "b", .nom = "T2 Gare", .dpe_classe = "F", .dpe_date = "2021-09-01"}};
    // Rent and charges are kept apart: the freeze concerns the 780, while the 50 of charges may
    // move. The reference index 142.06 is the divisor in the revision below.
    s.locataires = {{.id = "l", .bien_id = "b", .nom = "Julien Morel", .loyer = 780,
                     .charges = 50, .actif = true, .debut = "2020-03-01",
                     .irl_reference = 142.06, .irl_trimestre = "T1 2022"}};
    return s;
  }
};

TEST_F(RentRevisionTest, AFrozenRentIsRefusedAndNothingChanges) {
  const AppState before = f_home();
  seed(before);
  // The same arguments serve on each date in this test, so only the day, and then the furnished
  // flag, can change the outcome.
  const json args = {{"id", "l"}, {"irl_nouveau", 145.47}, {"trimestre", "T1 2023"}};
  // The renewal day itself already counts as frozen.
  CommandResult refused = run_on("2023-03-01", "reviser_loyer", args);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kFrozen);
  EXPECT_EQ(memory(), before);
  EXPECT_FALSE(std::filesystem::exists(state_file()));

  // The day before the renewal the term still began in 2020: revised, and
  // the index kept under its quarter.
  CommandResult revised = run_on("2023-02-28", "reviser_loyer", args);
  ASSERT_TRUE(revised) << revised.error();
  const AppState after = memory();
  // 780 x 145.47 / 142.06 = 798.723..., rounded to the cent.
  EXPECT_EQ(after.locataires[0].loyer, 798.72);
  EXPECT_EQ(after.locataires[0].revise_le, "2023-02-28");
  // The tenant's reference quarter moves on with the revision, and the index is also kept in the
  // workspace's own list.
  EXPECT_EQ(after.locataires[0].irl_trimestre, "T1 2023");
  EXPECT_EQ(after.irl_indices.list, (std::vector<IrlIndice>{{"T1 2023", 145.47}}));
  EXPECT_EQ(saved(), after);
  // In the view the indices form an object keyed by quarter, whereas the state holds a list.
  EXPECT_EQ(value_of(*revised)["irl_indices"], json({{"T1 2023", 145.47}}));

  // A furnished home's term renews each year.
  AppState furnished = f_home();
  furnished.biens[0].meuble = true;
  seed(furnished);
  // With yearly terms the current one began on 2022-03-01 and the rent may still be revised. The
  // next begins on 2023-03-01 and is frozen.
  EXPECT_TRUE(run_on("2022-12-01", "reviser_loyer", args));
  // Seeded again because the revision that just succeeded changed the rent and the reference.
  seed(furnished);
  EXPECT_EQ(run_on("2023-03-01", "reviser_loyer", args).error(), kFrozen);
}

TEST_F(RentRevisionTest, AFrozenRentMayNotRiseButMayStayOrFall) {
  const AppState before = f_home();
  // Only the two amounts vary; the day and the month of effect are both well after the renewal of
  // 2023.
  const auto change = [&](double loyer, double charges) {
    return run_on("2024-01-15", "changer_loyer",
                  {{"id", "l"}, {"loyer", loyer}, {"charges", charges}, {"depuis", "2024-02"}});
  };
  seed(before);
  CommandResult raised = change(790, 50);
  ASSERT_FALSE(raised);
  EXPECT_EQ(raised.error(), kFrozen);
  EXPECT_EQ(memory(), before);
  // The first pair raises the total from 830 to 850 through the charges alone and is accepted:
  // it's the rent that is compared, not the sum. The second lowers the rent.
  for (const auto& [loyer, charges] : {std::pair{780.0, 70.0}, std::pair{700.0, 50.0}}) {
    seed(before);
    CommandResult changed = change(loyer, charges);
    ASSERT_TRUE(changed) << loyer << " " << changed.error();
    EXPECT_EQ(memory().locataires[0].loyer, loyer);
    EXPECT_EQ(memory().locataires[0].charges, charges);
  }
  // Before the renewal of 2023 the rent could still rise.
  seed(before);
  // The same 790 that was refused above, now with both the day and the month of effect before the
  // renewal.
  EXPECT_TRUE(run_on("2022-12-15", "changer_loyer",
                     {{"id", "l"}, {"loyer", 790}, {"charges", 50}, {"depuis", "2023-01"}}));
}

TEST_F(RentRevisionTest, TheQuarterIsCheckedAndEachQuarterKeptOnce) {
  AppState s = f_home();
  // Class D lifts the freeze, so a refusal below can only be due to the quarter.
  s.biens[0].dpe_classe = "D";
  // T1 2023 is already there with another value, to show that a revision replaces it and adds no
  // second entry.
  s.irl_indices.list = {{"T4 2022", 140.59}, {"T1 2023", 140}};
  seed(s);
  // A fifth quarter, a year of two digits, a quarter in words and a bare number: each must be
  // refused before the rent or the list is touched.
  for (const json& bad : {json("T5 2023"), json("T1 23"), json("1er trimestre 2023"), json(2023)}) {
    CommandResult r = run_on("2023-06-01", "reviser_loyer",
                             {{"id", "l"}, {"irl_nouveau", 145.47}, {"trimestre", bad}});
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(memory(), s) << bad;
  }
  ASSERT_TRUE(run_on("2023-06-01", "reviser_loyer",
                     {{"id", "l"}, {"irl_nouveau", 145.47}, {"trimestre", "T1 2023"}}));
  // The entry is replaced in its place: still two quarters, in the same order.
  EXPECT_EQ(memory().irl_indices.list,
            (std::vector<IrlIndice>{{"T4 2022", 140.59}, {"T1 2023", 145.47}}));

  // Without a quarter (or null) the revision is as it always was.
  seed(s);
  ASSERT_TRUE(run_on("2023-06-01", "reviser_loyer", {{"id", "l"}, {"irl_nouveau", 145.47}}));
  EXPECT_EQ(memory().irl_indices, s.irl_indices);
  // With no quarter given, the tenant keeps the former one and the list isn't touched; null is
  // treated the same way below.
  EXPECT_EQ(memory().locataires[0].irl_trimestre, "T1 2022");
  seed(s);
  ASSERT_TRUE(run_on("2023-06-01", "reviser_loyer",
                     {{"id", "l"}, {"irl_nouveau", 145.47}, {"trimestre", nullptr}}));
  EXPECT_EQ(memory().irl_indices, s.irl_indices);
}

TEST_F(RentRevisionTest, TheViewCarriesTheCalendarOfTheDay) {
  seed(f_home());
  CommandResult view = run_on("2027-04-10", "load_workspace", json::object());
  ASSERT_TRUE(view) << view.error();
  const json whole = value_of(*view);
  const json& items = whole["echeances"];
  ASSERT_TRUE(items.is_array());
  // Amounts here are in cents: a year of rent without charges, 780 x 12 = 9360, gives 936000.
  const json interdiction = {{"bien_id", "b"},
                             {"date", "2028-01-01"},
                             {"locataire_id", ""},
                             {"montant", 936000},
                             {"titre", "T2 Gare : location interdite d\u00e8s le 1er janvier 2028 (classe F)"},
                             {"type", "dpe_interdiction"}};
  EXPECT_NE(std::find(items.begin(), items.end(), interdiction), items.end()) << items;
  // The next rent after 10 April falls on 1 May and includes the charges: 780 + 50 = 830, so 83000
  // cents.
  const json rent = {{"bien_id", "b"},
                     {"date", "2027-05-01"},
                     {"locataire_id", "l"},
                     {"montant", 83000},
                     {"titre", "\u00c9ch\u00e9ance du loyer de Julien Morel"},
                     {"type", "loyer"}};
  EXPECT_NE(std::find(items.begin(), items.end(), rent), items.end()) << items;
  // Dates written year first sort correctly as text. Equal dates may follow one another, and
  // starting at 1 gives each item a predecessor.
  for (std::size_t i = 1; i < items.size(); ++i)
    EXPECT_LE(items[i - 1]["date"].get<std::string>(), items[i]["date"].get<std::string>());
}

}  // namespace
}  // namespace verandel
