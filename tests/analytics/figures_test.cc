/*
 * Checks the portfolio figures (cash flow, vacant and unpaid names, suggested action, summary and
 * brief) against values worked out by hand, then against plain scans over random workspaces. Small
 * builders make the records and fill in what a case does not care about; the tests then hand a
 * whole state to the functions under test. Tests that need payments take the month from the clock,
 * because the summary, the action and the brief are given no month. Later tests cover calendar
 * dates and the rent revisions due, which are given the day.
 */
#include "analytics/figures.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace verandel {
namespace {

using Names = std::vector<std::string>;

// Closes each expected brief. It starts with the full stop that ends the list of unpaid names, so
// brief_of() adds none.
const std::string kBriefTail =
    ". Je n'ai pas de carte Hoguet. Le cr\u00e9dit, c'est Orlane Vestrac (ORIAS 31847062).";

// Computed here from the C library, apart from the code under test.
YearMonth this_month() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  // tm_mon counts from 0 and tm_year from 1900: August 2026 is held as 7 and 126.
  return {static_cast<std::uint32_t>(tm.tm_mon + 1), tm.tm_year + 1900};
}

// With no tenant or charge the cash flow is minus `credit`, so a negative loan gives a test any
// positive flow it wants: -412.5 yields 412.5.
Bien bien(std::string id, std::string nom, double credit = 0.0) {
  return {std::move(id), std::move(nom), "Appartement", "", "", "", 0.0, 0.0, credit, ""};
}

Locataire tenant(std::string id, std::string bien_id, std::string nom, double loyer = 500.0,
                 double charges = 0.0, bool actif = true) {
  return {std::move(id), std::move(bien_id), std::move(nom), "", loyer, charges, actif};
}

// The payment's own property stays empty: a payment is matched by tenant, month and year, and the
// tests would fail if the property counted too.
Paiement payment(std::string locataire_id, YearMonth month, std::string statut = "paye",
                 double montant = 500.0) {
  return {"", "", std::move(locataire_id), month.mois, month.annee, montant, std::move(statut)};
}

// `montant` is a yearly amount; the cash flow takes a twelfth of it each month.
Charge charge(std::string bien_id, double montant) {
  return {"", std::move(bien_id), "Taxe", "", montant};
}

AppState workspace(std::vector<Bien> biens, std::vector<Locataire> locataires = {},
                   std::vector<Paiement> paiements = {}) {
  AppState state;
  state.biens = std::move(biens);
  state.locataires = std::move(locataires);
  state.paiements = std::move(paiements);
  return state;
}

// `flow` is passed as text already rounded, so a case states the exact characters expected, "-0"
// and "inf" included.
std::string brief_of(const std::string& count, const std::string& flow, const std::string& vacant,
                     const std::string& unpaid) {
  return "Je lis le poste : " + count + " bien(s), cash-flow " + flow +
         " \u20ac/mois. Vacants : " + vacant + ". Loyers du mois non saisis : " + unpaid + kBriefTail;
}

// Ties go to the even neighbour: 12.5 gives 12 and 13.5 gives 14. 0.49999999999999994 is the
// double just below 0.5, which adding 0.5 and cutting would turn into 1. 4503599627370497 is 2^52
// + 1, where adding 0.5 would already round up to the next whole number. 1e20 does not fit a
// 64-bit integer, so a conversion through one would fail here.
TEST(RoundEuros, WholeEurosHalfToEvenWithSignKept) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},          {0.5, "0"},           {1.5, "2"},
      {2.5, "2"},          {12.5, "12"},         {13.5, "14"},
      {412.3, "412"},      {412.5, "412"},       {413.5, "414"},
      {70.0, "70"},        {-0.2, "-0"},         {-0.3, "-0"},
      {-0.4, "-0"},        {-0.5, "-0"},         {-1.5, "-2"},
      {-2.5, "-2"},        {-2.6, "-3"},         {0.49999999999999994, "0"},
      {2.5000000000000004, "3"}, {-1234567.5, "-1234568"}, {1e20, "100000000000000000000"},
      {4503599627370497.0, "4503599627370497"},  {inf, "inf"},
      {-inf, "-inf"},      {std::nan(""), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(round_euros(c.value), c.text) << c.value;
}

TEST(CurrentUtcMonth, MatchesTheCalendarDateInUtc) {
  const YearMonth expected = this_month();
  const YearMonth month = current_utc_month();
  EXPECT_EQ(month.mois, expected.mois);
  EXPECT_EQ(month.annee, expected.annee);
}

// Exact comparison is sound here because each step is a whole number. For "b2", 320 + 205 = 525;
// for "nulle-part", 101 less 120 / 12 = 91; "B1" has only its charge, 1200 / 12 = 100, taken from
// nothing.
TEST(Cashflow, RentMinusLoanMinusTwelfthsOfCharges) {
  AppState state;
  state.biens = {bien("b1", "T2 Gare", 600.0), bien("b1", "Doublon", 9999.0), bien("b2", "Studio")};
  state.locataires = {tenant("l1", "b1", "Alice", 700.0, 50.0),
                      tenant("l2", "b1", "Ancien", 400.0, 10.0, false),
                      tenant("l3", "b2", "Bruno", 300.0, 20.0),
                      tenant("l4", "b2", "Chloé", 200.0, 5.0),
                      tenant("l5", "nulle-part", "Orphelin", 100.0, 1.0)};
  state.charges = {charge("b1", 960.0), charge("B1", 1200.0), charge("nulle-part", 120.0)};

  const struct {
    const char* id;
    double expected;
  } cases[] = {
      {"b1", 70.0},          // 700 + 50 - 600 - 80; inactive tenant and the duplicate ignored
      {"b2", 525.0},         // two active tenants both count
      {"nulle-part", 91.0},  // no property: loan 0, its own tenants and charges
      {"B1", -100.0},        // ids compare byte for byte
      {"absent", 0.0},
  };
  for (const auto& c : cases) EXPECT_EQ(cashflow(state, c.id), c.expected) << c.id;
}

TEST(PortfolioResume, EmptyWorkspace) {
  // The whole object is compared, so a key added to the summary or dropped from it fails here as
  // well as a changed value.
  const nlohmann::json expected = {
      {"cashflow_mensuel", 0.0}, {"nb_biens", 0u},
      {"next_action", "ajouter_premier_bien"}, {"resume", ""},
      {"unpaid_names", nlohmann::json::array()}, {"vacant_names", nlohmann::json::array()},
      {"vacants", 0u}};
  EXPECT_EQ(portfolio_resume(AppState{}), expected);
}

TEST(PortfolioResume, FiguresOfALetAndAVacantProperty) {
  const YearMonth month = this_month();
  AppState state;
  state.biens = {bien("b1", "T2 Gare", 600.0), bien("b2", "Studio")};
  state.locataires = {tenant("l1", "b1", "Alice", 700.0, 50.0)};
  state.paiements = {payment("l1", month)};
  // The second charge belongs to no listed property. Were it counted, the total would lose 5000 /
  // 12, about 417, and the 70 below would not hold.
  state.charges = {charge("b1", 960.0), charge("ailleurs", 5000.0)};

  const nlohmann::json summary = portfolio_resume(state);
  EXPECT_EQ(summary["cashflow_mensuel"], 70.0);  // the orphan charge counts nowhere
  EXPECT_EQ(summary["nb_biens"], 2u);
  EXPECT_EQ(summary["vacants"], 1u);
  EXPECT_EQ(summary["vacant_names"], nlohmann::json::array({"Studio"}));
  EXPECT_EQ(summary["unpaid_names"], nlohmann::json::array());
  // Nobody is unpaid, but Studio has no tenant, and that alone decides the action.
  EXPECT_EQ(summary["next_action"], "relancer_vacants");
  EXPECT_EQ(summary["resume"], "T2 Gare (70 \u20ac/mois CF) \u00b7 Studio (0 \u20ac/mois CF)");
}

TEST(PortfolioResume, ResumePiecesRoundHalfToEvenAndKeepMinusZero) {
  AppState state;
  // The flows are 12.5, 13.5 and -0.3, so the text shows a tie going down, a tie going up and a
  // negative amount that rounds to zero but keeps its sign.
  state.biens = {bien("a", "A"), bien("b", "B"), bien("c", "C", 0.3)};
  state.locataires = {tenant("la", "a", "La", 12.5), tenant("lb", "b", "Lb", 13.5)};
  EXPECT_EQ(portfolio_resume(state)["resume"],
            "A (12 \u20ac/mois CF) \u00b7 B (14 \u20ac/mois CF) \u00b7 C (-0 \u20ac/mois CF)");
}

TEST(PortfolioResume, NonFiniteTotalIsNull) {
  AppState state;
  state.biens = {bien("b1", "Tour")};
  // Rent plus charges is 2e308, beyond the largest double (about 1.8e308), so the sum becomes
  // infinity. JSON has no such number: the figure must be null, while the texts still say "inf".
  state.locataires = {tenant("l1", "b1", "Riche", 1e308, 1e308)};
  const nlohmann::json summary = portfolio_resume(state);
  EXPECT_TRUE(summary["cashflow_mensuel"].is_null());
  EXPECT_EQ(summary["resume"], "Tour (inf \u20ac/mois CF)");
  EXPECT_EQ(local_brief(state), brief_of("1", "inf", "aucun", "Riche"));
}

TEST(VacantAndUnpaid, WhoCountsAsVacantOrUnpaid) {
  const YearMonth month = this_month();
  const YearMonth last_year{month.mois, month.annee - 1};
  // The next month of the same year, with December going to January: 12 % 12 + 1 = 1. It differs
  // from `month` whatever the day the test runs.
  const YearMonth other_month{month.mois % 12 + 1, month.annee};
  AppState state;
  state.biens = {bien("b1", "Maison"), bien("b2", "Loft"), bien("b3", "Cave")};
  state.locataires = {tenant("l1", "b1", "Parti", 500.0, 0.0, false),
                      tenant("l2", "b2", "Payé impayé", 500.0),
                      tenant("l3", "b2", "Montant nul", 500.0),
                      tenant("l4", "b2", "Année passée", 500.0),
                      tenant("l5", "b3", "Autre mois", 500.0),
                      tenant("l6", "b3", "Autre bien", 500.0)};
  // Paid for the right month but under another property; it still counts, so "Autre bien" is not
  // among the unpaid for `month`.
  Paiement elsewhere = payment("l6", month);
  elsewhere.bien_id = "ailleurs";
  state.paiements = {payment("l1", last_year),       payment("l2", month, "impaye"),
                     payment("l3", month, "paye", 0.0), payment("l4", last_year),
                     payment("l5", other_month),     elsewhere};

  // Its only tenant has left, and an inactive tenant does not occupy a property.
  EXPECT_EQ(vacant_names(state), Names{"Maison"});
  // A recorded payment is enough, whatever its status or amount: "impaye" and 0.0 both clear their
  // tenant. The right month of another year does not, nor does another month of this year.
  EXPECT_EQ(unpaid_names(state, month), (Names{"Année passée", "Autre mois"}));
  // Only the tenant paid for last year drops out. "Parti" has such a payment too, but is left out
  // for being inactive.
  EXPECT_EQ(unpaid_names(state, last_year),
            (Names{"Payé impayé", "Montant nul", "Autre mois", "Autre bien"}));
  // Without properties or payments, each active tenant is still listed, in the order of the
  // tenants: being unpaid does not depend on the property existing.
  EXPECT_EQ(unpaid_names(workspace({}, state.locataires), month),
            (Names{"Payé impayé", "Montant nul", "Année passée", "Autre mois", "Autre bien"}));
}

TEST(VacantAndUnpaid, EveryPropertyIsVacantWithoutTenants) {
  AppState state;
  // Two properties share an id and both are listed: each entry is judged separately, and names are
  // not merged by id.
  state.biens = {bien("b1", "A"), bien("b2", "B"), bien("b1", "A bis")};
  EXPECT_EQ(vacant_names(state), (Names{"A", "B", "A bis"}));
}

// The order is no property, then a vacancy, then an unpaid rent, then nothing pressing. The
// "vacant and unpaid" case meets two conditions at once and must answer with the earlier one.
TEST(SuggestedNext, FirstApplicableActionWins) {
  const YearMonth month = this_month();
  const std::vector<Bien> two = {bien("b1", "Un"), bien("b2", "Deux")};
  const std::vector<Locataire> both_let = {tenant("l1", "b1", "Alice"), tenant("l2", "b2", "Bruno")};
  const struct {
    const char* name;
    AppState state;
    const char* code;
  } cases[] = {
      {"empty", AppState{}, "ajouter_premier_bien"},
      {"tenant without property", workspace({}, {tenant("l1", "x", "A")}), "ajouter_premier_bien"},
      {"one property, no tenant", workspace({bien("b1", "Un")}), "relancer_vacants"},
      {"vacant and unpaid", workspace(two, {tenant("l1", "b1", "Alice")}), "relancer_vacants"},
      {"one unpaid", workspace(two, both_let, {payment("l1", month)}), "encaisser_loyers_du_mois"},
      {"all paid, any statut",
       workspace(two, both_let, {payment("l1", month, "retard"), payment("l2", month, "", 0.0)}),
       "rien_de_bloquant"},
  };
  for (const auto& c : cases) {
    // Both ways to the action must agree, since the summary carries the same code as the direct
    // call.
    EXPECT_EQ(suggested_next(c.state), c.code) << c.name;
    EXPECT_EQ(portfolio_resume(c.state)["next_action"], c.code) << c.name;
  }
}

// In "one unpaid" the flow is 750 - 100 for the first property plus 300 for the second, 950. The
// last three cases go through the rounding with loans chosen to give 412.5, 413.5 and -0.2.
TEST(LocalBrief, ReadsTheFigures) {
  const YearMonth month = this_month();
  const struct {
    const char* name;
    AppState state;
    std::string brief;
  } cases[] = {
      {"empty", AppState{}, brief_of("0", "0", "aucun", "aucun")},
      {"one vacant", workspace({bien("b1", "T2 Gare")}), brief_of("1", "0", "T2 Gare", "aucun")},
      {"one unpaid",
       workspace({bien("b1", "Un", 100.0), bien("b2", "Deux")},
                 {tenant("l1", "b1", "Alice", 700.0, 50.0), tenant("l2", "b2", "Bruno", 300.0)},
                 {payment("l2", month)}),
       brief_of("2", "950", "aucun", "Alice")},
      {"three vacant in order", workspace({bien("a", "A"), bien("b", "B"), bien("c", "C")}),
       brief_of("3", "0", "A, B, C", "aucun")},
      {"412.5", workspace({bien("a", "A", -412.5)}), brief_of("1", "412", "A", "aucun")},
      {"413.5", workspace({bien("a", "A", -413.5)}), brief_of("1", "414", "A", "aucun")},
      {"-0.2", workspace({bien("a", "A", 0.2)}), brief_of("1", "-0", "A", "aucun")},
  };
  for (const auto& c : cases) EXPECT_EQ(local_brief(c.state), c.brief) << c.name;
}

// The figures as the plain description goes: one scan of each list per
// property, with no lookup table.
double scanned_cashflow(const AppState& state, const std::string& id) {
  // Rent and charges are added per tenant before joining the sum. Doubles are not associative, so
  // another grouping could change the last bit, which the random test compares.
  double rent = 0.0;
  for (const Locataire& l : state.locataires)
    if (l.bien_id == id && l.actif) rent += l.loyer + l.charges;
  // The first property with the id gives the loan and the scan stops there, so later duplicates
  // add nothing. An unknown id leaves it at 0.
  double loan = 0.0;
  for (const Bien& b : state.biens)
    if (b.id == id) {
      loan = b.credit_mensualite;
      break;
    }
  // Each charge is divided before it is added; dividing the sum once could round differently.
  double twelfths = 0.0;
  for (const Charge& c : state.charges)
    if (c.bien_id == id) twelfths += c.montant / 12;
  return (rent - loan) - twelfths;
}

Names scanned_vacant(const AppState& state) {
  Names names;
  for (const Bien& b : state.biens) {
    // An inactive tenant does not end a vacancy, and one active tenant is enough.
    bool let = false;
    for (const Locataire& l : state.locataires) let = let || (l.actif && l.bien_id == b.id);
    if (!let) names.push_back(b.nom);
  }
  return names;
}

Names scanned_unpaid(const AppState& state, YearMonth month) {
  Names names;
  for (const Locataire& l : state.locataires) {
    if (!l.actif) continue;
    bool paid = false;
    // Year and month must both match; status and amount are not looked at.
    for (const Paiement& p : state.paiements)
      paid = paid || (p.locataire_id == l.id && p.mois == month.mois && p.annee == month.annee);
    if (!paid) names.push_back(l.nom);
  }
  return names;
}

std::string joined(const Names& names) {
  // The brief writes "aucun" for an empty list, where the summary has an empty array.
  if (names.empty()) return "aucun";
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
  return text;
}

// Duplicate ids, links to nothing, inactive tenants, payments of nearby months.
AppState random_workspace(std::mt19937& rng, YearMonth month) {
  // Gives 0 to n - 1, so pick(4) != 0 is true about three times in four.
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  std::uniform_real_distribution<double> amount(-3000.0, 3000.0);
  // Only the first entry counts as paid now; the others differ by the year alone or the month
  // alone, to catch a comparison that forgets one of them.
  const YearMonth months[] = {month, {month.mois, month.annee + 1}, {month.mois % 12 + 1, month.annee}};
  AppState state;
  // At least one property, up to 12, with ids from b0 to b7 only, so duplicates are common.
  // Tenants and charges draw from b0 to b10, which leaves b8 to b10 pointing at no property.
  for (int i = 0, n = 1 + pick(12); i < n; ++i)
    state.biens.push_back(bien("b" + std::to_string(pick(8)), "Bien " + std::to_string(i), amount(rng)));
  for (int i = 0, n = pick(30); i < n; ++i)
    state.locataires.push_back(tenant("l" + std::to_string(pick(20)), "b" + std::to_string(pick(11)),
                                      "Locataire " + std::to_string(i), amount(rng), amount(rng) / 7,
                                      pick(4) != 0));
  // Tenant ids stop at l19 while payments go up to l23, so some payments belong to nobody.
  for (int i = 0, n = pick(40); i < n; ++i)
    state.paiements.push_back(payment("l" + std::to_string(pick(24)), months[pick(3)]));
  for (int i = 0, n = pick(25); i < n; ++i)
    state.charges.push_back(charge("b" + std::to_string(pick(11)), amount(rng) * 3.7));
  return state;
}

// Compares doubles by their bits: == would take -0.0 and 0.0 as equal, though they print as "-0"
// and "0".
std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

TEST(IndexedFigures, EqualScansOnRandomWorkspaces) {
  const YearMonth month = this_month();
  // A fixed seed, so a round that fails draws the same amounts and links when the same build is
  // run again.
  std::mt19937 rng(20260815);
  for (int round = 0; round < 300; ++round) {
    const AppState state = random_workspace(rng, month);
    SCOPED_TRACE(round);

    double total = 0.0;
    std::string resume;
    for (const Bien& b : state.biens) {
      const double flow = scanned_cashflow(state, b.id);
      EXPECT_EQ(bits(cashflow(state, b.id)), bits(flow));
      // Added in the order of the properties, duplicates included: two entries with one id each
      // add the full flow of that id. A different order could change the last bits of the total.
      total += flow;
      resume += (resume.empty() ? "" : " \u00b7 ") + b.nom + " (" + round_euros(flow) + " \u20ac/mois CF)";
    }
    // Ids that no property has, though tenants and charges may refer to them: the loan is 0 and
    // the rest still counts.
    for (const char* orphan : {"b8", "b9", "b10"})
      EXPECT_EQ(bits(cashflow(state, orphan)), bits(scanned_cashflow(state, orphan)));

    const Names vacant = scanned_vacant(state);
    const Names unpaid = scanned_unpaid(state, month);
    EXPECT_EQ(vacant_names(state), vacant);
    EXPECT_EQ(unpaid_names(state, month), unpaid);

    const nlohmann::json summary = portfolio_resume(state);
    EXPECT_EQ(bits(summary["cashflow_mensuel"].get<double>()), bits(total));
    EXPECT_EQ(summary["resume"], resume);
    EXPECT_EQ(summary["vacant_names"], nlohmann::json(vacant));
    EXPECT_EQ(summary["unpaid_names"], nlohmann::json(unpaid));
    EXPECT_EQ(summary["vacants"], vacant.size());
    EXPECT_EQ(local_brief(state),
              brief_of(std::to_string(state.biens.size()), round_euros(total), joined(vacant),
                       joined(unpaid)));
    // The action for an empty portfolio cannot come up, as each random workspace has at least one
    // property.
    const char* code = !vacant.empty()   ? "relancer_vacants"
                       : !unpaid.empty() ? "encaisser_loyers_du_mois"
                                         : "rien_de_bloquant";
    EXPECT_EQ(suggested_next(state), code);
  }
}

}  // namespace
}  // namespace verandel

namespace verandel {
namespace {

// The refused texts each break one rule: a day or month outside the calendar, a missing digit,
// another separator, a trailing space. "20260-1-01" has the right length but misplaced hyphens,
// and "+026-01-01" has a sign where a digit must stand.
TEST(IsoDates, StrictCalendarDatesOnly) {
  const auto d = parse_calendar_date("2024-02-29");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->annee, 2024);
  EXPECT_EQ(d->mois, 2u);
  EXPECT_EQ(d->jour, 29u);
  EXPECT_EQ(iso_date(*d), "2024-02-29");
  // Month and day are padded to two digits.
  EXPECT_EQ(iso_date({2026, 7, 1}), "2026-07-01");
  for (const char* bad : {"", "2023-02-29", "2026-13-01", "2026-00-10", "2026-1-01", "2026/01/01",
                          "2026-01-01 ", "20260-1-01", "2026-01-32", "+026-01-01"}) {
    EXPECT_FALSE(parse_calendar_date(bad)) << bad;
  }
}

TEST(IrlRevisionsDue, AnniversaryComeThisYearWithoutARevisionThisYear) {
  const CivilDate today{2026, 7, 15};
  // The defaults describe an active lease with a usable index and no revision yet, so each entry
  // below changes only what it tests.
  const auto lease = [](std::string id, std::string debut, double irl = 142.06,
                        std::string revise_le = "", bool actif = true) {
    Locataire l{.id = std::move(id), .bien_id = "b", .nom = "N", .loyer = 780, .actif = actif};
    l.debut = std::move(debut);
    l.irl_reference = irl;
    l.revise_le = std::move(revise_le);
    return l;
  };
  AppState state;
  state.locataires = {
      lease("due", "2024-07-15"),                     // anniversary today
      lease("due-earlier", "2020-01-31", 140, "2025-02-01"),  // revised last year only
      lease("not-yet", "2024-07-16"),                  // anniversary tomorrow
      lease("revised", "2024-03-01", 142, "2026-03-02"),
      lease("new-lease", "2026-01-10"),                 // not a year old
      lease("no-index", "2024-01-01", 0),
      lease("bad-index", "2024-01-01", std::nan("")),
      lease("negative-index", "2024-01-01", -3),
      lease("no-start", ""),
      lease("bad-start", "2024-02-30"),
      lease("left", "2024-01-01", 142, "", false),
      lease("leap", "2024-02-29"),                     // 29 February: past by 15 July
  };
  const std::vector<std::string_view> expected = {"due", "due-earlier", "leap"};
  // The answer keeps the order of the tenants, not of the anniversaries: "due" (15 July) comes
  // before "due-earlier" (31 January). An anniversary falling today is already due.
  EXPECT_EQ(irl_revisions_due(state, today), expected);
  // On 28 February 2027 only the January anniversaries have come. "new-lease" has now reached its
  // first, on 10 January, and "revised" waits for 1 March.
  EXPECT_EQ(irl_revisions_due(state, {2027, 2, 28}),
            (std::vector<std::string_view>{"due-earlier", "new-lease"}));  // 29 February not yet
}

TEST(CurrentDates, UtcDateMatchesTheMonth) {
  const CivilDate today = current_utc_date();
  const YearMonth month = current_utc_month();
  EXPECT_EQ(today.mois, month.mois);
  EXPECT_EQ(today.annee, month.annee);
  // Only the form is checked: the local date may be a day away from the UTC one, so the two are
  // not compared.
  EXPECT_TRUE(parse_calendar_date(iso_date(current_local_date())));
}

}  // namespace
}  // namespace verandel
