/*
 * Checks the JSON view of a workspace in its three forms: the tree from workspace_view, the
 * compact text from workspace_view_text, and the text with a layout of spans from
 * workspace_view_answer. Small hand-made states pin keys and figures; random workspaces then hold
 * one form against another, with the written tree as the reference for the texts. The fixture
 * points HOME at a temporary directory, because the view reports a data directory that depends on
 * the environment. RandomWorkspace draws from fixed seeds, and each workspace depends on the draws
 * made before it.
 */
#include "analytics/workspace_view.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "analytics/figures.h"
#include "store/json_writer.h"
#include "support/temp_dir.h"
#include "support/view_tree.h"

namespace verandel {
namespace {

using testing::workspace_view;

using nlohmann::json;
using testing::ScopedEnv;
using testing::TempDir;

// Members are initialised in the order they are declared, so home_ has to stay above home_env_,
// whose initialiser reads home_.path().
class WorkspaceViewTest : public ::testing::Test {
 protected:
  TempDir home_;
  // A set APPDATA takes the place of the home directory in data_dir, so a value from the machine
  // running the tests would break EmptyWorkspace.
  ScopedEnv appdata_{"APPDATA", std::nullopt};
  ScopedEnv home_env_{"HOME", home_.path().string()};
};

// Fills the record by position: the ninth value is credit_mensualite, and the members after the
// notes keep their defaults. A field inserted in the middle of Bien could shift these values into
// the wrong members and still compile.
Bien bien(std::string id, std::string nom, double credit = 0.0) {
  return {std::move(id), std::move(nom), "Maison", "", "", "", 0.0, 0.0, credit, ""};
}

Locataire tenant(std::string id, std::string bien_id, std::string nom, double loyer, bool actif = true) {
  return {std::move(id), std::move(bien_id), std::move(nom), "", loyer, 0.0, actif};
}

// The amount is for a whole year: 960 lowers the monthly cash-flow by 960 / 12 = 80. No year is
// given, so annee stays 0, and the charge still counts.
Charge charge(std::string bien_id, double montant) {
  return {"", std::move(bien_id), "Travaux", "", montant};
}

TEST_F(WorkspaceViewTest, EmptyWorkspace) {
  const json view = workspace_view(AppState{});
  json portfolio = portfolio_resume(AppState{});
  portfolio["impayes_total"] = 0.0;
  // The whole object is compared, so a member added to the view, renamed or dropped fails here
  // until this list follows. The order of the pairs doesn't matter, as nlohmann::json sorts its
  // keys.
  const json expected = {
      {"bailleur", {{"adresse", ""}, {"nom", ""}, {"ville", ""}}},
      {"biens", json::array()},
      {"brief",
       "Je lis le poste : 0 bien(s), cash-flow 0 \u20ac/mois. Vacants : aucun. Loyers du mois non "
       "saisis : aucun. Je n'ai pas de carte Hoguet. Le cr\u00e9dit, c'est Orlane Vestrac (ORIAS "
       "31847062)."},
      {"charges", json::array()},
      {"chat", json::array()},
      {"contract", "2026-08-immo-desktop-1"},
      {"data_dir", (home_.path() / ".verandel-desktop").string()},
      {"echeances", json::array()},
      {"irl_indices", json::object()},
      {"locataires", json::array()},
      {"next_action", "ajouter_premier_bien"},
      {"paiements", json::array()},
      {"portfolio", portfolio},
      {"revisions_irl", json::array()},
      {"snapshots", json::array()},
      {"sync",
       {{"base_url", kDefaultSiteUrl},
        {"last_error", ""},
        {"last_ping", ""},
        {"last_sync", ""},
        {"token_present", false}}},
  };
  EXPECT_EQ(view, expected);
  EXPECT_EQ(view["portfolio"]["nb_biens"], 0u);
}

// For b1 the cash-flow is 700 of rent - 600 of credit - 960 / 12 of charges = 20; the 999 of the
// inactive tenant listed first must count neither there nor for the name shown. For b3 both active
// rents add up, 300 + 250 = 550, but only the first tenant is named.
TEST_F(WorkspaceViewTest, PropertyObjectsCarryRecordFiguresAndFirstActiveTenant) {
  AppState state;
  state.biens = {Bien{"b1", "T2 Gare", "Appartement", "3 rue de la Gare", "Lyon", "69003", 42.5,
                      180000.0, 600.0, "Balcon"},
                 bien("b2", "Studio"), bien("b3", "Colocation")};
  state.locataires = {tenant("l0", "b1", "Ancienne", 999.0, false), tenant("l1", "b1", "Alice", 700.0),
                      tenant("l2", "b2", "Parti", 400.0, false), tenant("l3", "b3", "Bruno", 300.0),
                      tenant("l4", "b3", "Chloé", 250.0)};
  state.charges = {charge("b1", 960.0)};

  const json view = workspace_view(state);
  // The members from credit_capital on are not given in the record above; the view writes them out
  // with their defaults.
  const json first = {{"adresse", "3 rue de la Gare"}, {"cashflow", 20.0},
                      {"code_postal", "69003"},        {"credit_mensualite", 600.0},
                      {"id", "b1"},                    {"locataire", "Alice"},
                      {"nom", "T2 Gare"},              {"notes", "Balcon"},
                      {"prix_achat", 180000.0},        {"surface", 42.5},
                      {"type_bien", "Appartement"},    {"ville", "Lyon"},
                      {"credit_capital", 0.0},         {"credit_taux", 0.0},
                      {"credit_duree", 0},             {"credit_debut", ""},
                      {"meuble", false},               {"dpe_classe", ""},
                      {"dpe_date", ""}};
  ASSERT_EQ(view["biens"].size(), 3u);
  EXPECT_EQ(view["biens"][0], first);
  EXPECT_EQ(view["biens"][1]["locataire"], "Vacant");  // its only tenant is inactive
  EXPECT_EQ(view["biens"][1]["cashflow"], 0.0);
  EXPECT_EQ(view["biens"][2]["locataire"], "Bruno");
  EXPECT_EQ(view["biens"][2]["cashflow"], 550.0);
  EXPECT_EQ(view["portfolio"]["vacants"], 1u);
  EXPECT_EQ(view["portfolio"]["vacant_names"], json::array({"Studio"}));
  EXPECT_EQ(view["next_action"], "relancer_vacants");
  // The action stands both at the top level and inside the portfolio, and the two have to agree.
  EXPECT_EQ(view["portfolio"]["next_action"], view["next_action"]);
  EXPECT_EQ(view["brief"], local_brief(state));
}

TEST_F(WorkspaceViewTest, RecordsKeepTheirStateFileKeys) {
  AppState state;
  state.paiements = {Paiement{"p1", "b1", "l1", 3, 2026, 750.0, "paye"}};
  state.charges = {Charge{"c1", "b1", "Taxe", "Foncière", 960.0}};
  state.locataires = {Locataire{"l1", "b1", "Alice", "a@exemple.fr", 700.0, 50.0, true}};
  state.chat = {ChatTurn{"user", "Bonjour"}};

  const json view = workspace_view(state);
  EXPECT_EQ(view["paiements"], json::parse(R"([{"annee":2026,"bien_id":"b1","date":"","id":"p1",
      "locataire_id":"l1","mois":3,"montant":750.0,"ref_banque":"","statut":"paye"}])"));
  // nlohmann::json treats 3 and 3.0 as equal, so the comparison above would accept a month held as
  // a floating-point number; the type check is what catches it.
  EXPECT_TRUE(view["paiements"][0]["mois"].is_number_integer());
  EXPECT_TRUE(view["paiements"][0]["annee"].is_number_integer());
  EXPECT_EQ(view["charges"], json::parse(R"([{"annee":0,"bien_id":"b1","categorie":"Taxe",
      "id":"c1","libelle":"Foncière","montant":960.0,"recuperable":0.0}])"));
  // Every member of a tenant, the lease's ones at their defaults too; what it
  // owes (the months since its payment) is a figure of its own.
  json tenants = view["locataires"];
  // On a json that isn't const, operator[] inserts null for a missing key, so a missing impayes
  // fails here. The erase below would ignore an absent key without a word.
  ASSERT_TRUE(tenants[0]["impayes"].is_array());
  for (const char* figure : {"impayes", "impayes_total", "depot_echeance", "depot_penalite"})
    tenants[0].erase(figure);
  EXPECT_EQ(tenants, json::parse(R"([{"actif":true,"bien_id":"b1","charges":50.0,
      "debut":"","depot":0.0,"depot_restitution":{"date":"","retenues":[]},"edl_conforme":true,
      "email":"a@exemple.fr","fin":"","id":"l1","irl_reference":0.0,"irl_trimestre":"",
      "jour_echeance":1,"loyer":700.0,"loyers_anterieurs":[],"nom":"Alice","ref_virement":"",
      "revise_le":"","suivi_depuis":""}])"));
  EXPECT_EQ(view["chat"], json::parse(R"([{"role":"user","text":"Bonjour"}])"));
}

// A token made only of white space counts as none, including the no-break, em and ideographic
// spaces that an ASCII-only trim would miss. Spaces around a real token don't make it count as
// absent.
TEST_F(WorkspaceViewTest, SyncShowsWhetherATokenIsStoredButNeverTheToken) {
  const struct {
    const char* token;
    bool present;
  } cases[] = {
      {"", false},
      {"   ", false},
      {"\t\n\u00a0\u2003\u3000", false},
      {"jeton-secret-42", true},
      {"  jeton-secret-42\u00a0", true},
  };
  for (const auto& c : cases) {
    AppState state;
    // By position: base URL, token, last ping, last error, last sync. The error sits between the
    // two times.
    state.sync = {"https://exemple.fr", c.token, "2026-08-01 10:00 UTC", "Réseau: refus",
                  "2026-08-02 11:00 UTC"};
    const json view = workspace_view(state);
    const json expected = {{"base_url", "https://exemple.fr"},
                           {"last_error", "Réseau: refus"},
                           {"last_ping", "2026-08-01 10:00 UTC"},
                           {"last_sync", "2026-08-02 11:00 UTC"},
                           {"token_present", c.present}};
    EXPECT_EQ(view["sync"], expected) << c.token;
    // The whole dump is searched, so a token that leaks into a member other than sync is caught as
    // well. The searched part has no spaces, so it matches whether or not the token was trimmed.
    EXPECT_EQ(view.dump().find("jeton-secret"), std::string::npos);
  }
}

TEST_F(WorkspaceViewTest, DataDirFollowsAppdata) {
  TempDir appdata;
  // HOME still points at the fixture's directory, so the result also shows that APPDATA takes
  // precedence.
  ScopedEnv set_appdata("APPDATA", appdata.path().string());
  EXPECT_EQ(workspace_view(AppState{})["data_dir"], (appdata.path() / "Verandel" / "Desktop").string());
}

TEST_F(WorkspaceViewTest, NonFiniteNumbersAreNull) {
  const double inf = std::numeric_limits<double>::infinity();
  AppState state;
  state.biens = {Bien{"b1", "Tour", "Immeuble", "", "", "", std::nan(""), inf, -inf, ""}};
  state.locataires = {tenant("l1", "b1", "Alice", 100.0)};
  const json view = workspace_view(state);
  const json& property = view["biens"][0];
  // nlohmann::json can hold NaN as a number and writes it as null only when dumping, so this
  // requires the tree itself to hold null. NaN is unequal to itself, and a tree that kept it could
  // not be compared by value.
  EXPECT_TRUE(property["surface"].is_null());
  EXPECT_TRUE(property["prix_achat"].is_null());
  EXPECT_TRUE(property["credit_mensualite"].is_null());
  EXPECT_TRUE(property["cashflow"].is_null());  // 100 - (-inf)
  EXPECT_TRUE(view["portfolio"]["cashflow_mensuel"].is_null());
}

// The per-property figures of the view against one scan per property, on
// workspaces with duplicate ids, orphan links and inactive tenants.
TEST_F(WorkspaceViewTest, PropertyFiguresEqualScansOnRandomWorkspaces) {
  std::mt19937 rng(7);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  std::uniform_real_distribution<double> amount(-2000.0, 2000.0);
  for (int round = 0; round < 200; ++round) {
    AppState state;
    // Up to ten properties share the six ids b0 to b5, so duplicates are frequent. Tenants and
    // charges draw from b0 to b8, and b6 to b8 belong to no property.
    for (int i = 0, n = 1 + pick(10); i < n; ++i)
      state.biens.push_back(bien("b" + std::to_string(pick(6)), "B" + std::to_string(i), amount(rng)));
    for (int i = 0, n = pick(25); i < n; ++i) {
      Locataire l = tenant("l" + std::to_string(i), "b" + std::to_string(pick(9)),
                           "L" + std::to_string(i), amount(rng), pick(3) != 0);
      // Dividing by nine tends to give values with no short binary form, so adding them in another
      // order can change the last bits.
      l.charges = amount(rng) / 9;
      state.locataires.push_back(l);
    }
    for (int i = 0, n = pick(20); i < n; ++i)
      state.charges.push_back(charge("b" + std::to_string(pick(9)), amount(rng)));

    const json view = workspace_view(state);
    SCOPED_TRACE(round);
    for (std::size_t i = 0; i < state.biens.size(); ++i) {
      const Bien& b = state.biens[i];
      std::string first = "Vacant";
      // Walking from the back without stopping leaves the match nearest the front: with active
      // tenants at 2 and 5 on one property, 5 is stored and then replaced by 2.
      for (auto it = state.locataires.rbegin(); it != state.locataires.rend(); ++it)
        if (it->actif && it->bien_id == b.id) first = it->nom;
      EXPECT_EQ(view["biens"][i]["locataire"], first);
      // Comparing bits is stricter than == on doubles: it tells 0.0 from -0.0 and accepts no
      // difference in rounding. Properties that share an id are each held to the figure for that
      // id.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(view["biens"][i]["cashflow"].get<double>()),
                std::bit_cast<std::uint64_t>(cashflow(state, b.id)));
    }
  }
}

// Texts and numbers that stress the writer: escapes, controls, non-ASCII
// (valid or not), and every number form including the non-finite ones.
class RandomWorkspace {
 public:
  explicit RandomWorkspace(unsigned seed) : rng_(seed) {}

  AppState make() {
    AppState s;
    // A braced list is evaluated from left to right, so the draws come in a fixed order for a
    // given seed. Only token() can produce kToken: no piece of text() contains a j.
    s.sync = {text(), token(), text(), text(), text()};
    // Properties, tenants and payments draw ids and links from the same one to six values, so
    // records often refer to each other and often collide.
    const int ids = 1 + pick(6);
    for (int i = 0, n = pick(8); i < n; ++i)
      s.biens.push_back({id(ids), text(), text(), text(), text(), text(), number(), number(),
                         number(), text()});
    for (int i = 0, n = pick(10); i < n; ++i)
      s.locataires.push_back(
          {id(ids), id(ids), text(), text(), number(), number(), pick(3) > 0, date(), date()});
    for (int i = 0, n = pick(12); i < n; ++i)
      s.paiements.push_back({id(ids), id(ids), id(ids), month(), year(), number(), text()});
    for (int i = 0, n = pick(8); i < n; ++i)
      s.charges.push_back({id(ids), id(ids), text(), text(), number()});
    for (int i = 0, n = pick(6); i < n; ++i) s.chat.push_back({text(), text()});
    return s;
  }

  static constexpr const char* kToken = "jeton-tres-secret";

 private:
  // Both bounds are included, hence n - 1. n must be at least 1, since the distribution requires a
  // lower bound no greater than the upper one.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  std::string text() {
    static const char* const kPieces[] = {
        "a",      "Studio", " ",      "\"",     "\\",     "/",    "\n",       "\r\t",
        "\b\f",   "\x01",   "\x1f",   "\x7f",   "é",      "€",    "\u00b7",   "\u2026",
        "\u2028", "😀",     "\xff",   "\xc3",   "<&>",    "\\u0041", "{\"k\":1}", "0"};
    std::string out;
    for (int i = 0, n = pick(6); i < n; ++i) out += kPieces[pick(std::size(kPieces))];
    // Appending a C string would stop at the zero byte, so it is pushed as a character;
    // std::string counts it in its length.
    if (pick(8) == 0) out.push_back('\0');
    return out;
  }

  // Lease dates: none, real ones (past, this year, far ahead) and unreadable ones.
  std::string date() {
    static const char* const kDates[] = {"",           "",           "2026-01-15", "1990-02-28",
                                         "2026-06-30", "9999-12-31", "2026-02-30", "2026-1-05"};
    return kDates[pick(std::size(kDates))];
  }

  // About one id in ten is free text, possibly empty or in need of escaping.
  std::string id(int ids) { return pick(10) == 0 ? text() : "b" + std::to_string(pick(ids)); }

  std::string token() {
    static const char* const kTokens[] = {"", "   ", "\u00a0\u3000\t", kToken, " tok "};
    return kTokens[pick(std::size(kTokens))];
  }

  double number() {
    // Two of the largest double add up to infinity, so a sum can become non-finite although each
    // record is finite.
    static const double kNumbers[] = {0.0,
                                      -0.0,
                                      850.0,
                                      912.5,
                                      0.1,
                                      1e15,
                                      1e16,
                                      1.5e-7,
                                      0.00001,
                                      -123456.789,
                                      std::numeric_limits<double>::max(),
                                      std::numeric_limits<double>::denorm_min(),
                                      std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity()};
    if (pick(3) == 0) return std::uniform_real_distribution<double>(-5000.0, 5000.0)(rng_);
    return kNumbers[pick(std::size(kNumbers))];
  }

  std::uint32_t month() {
    // Three of the five values lie outside 1 to 12, so code that uses a month as an index or in
    // date arithmetic meets out-of-range input.
    static const std::uint32_t kMonths[] = {0, 1, 12, 13, std::numeric_limits<std::uint32_t>::max()};
    return kMonths[pick(std::size(kMonths))];
  }

  std::int32_t year() {
    // At the ends of the range, a computation such as year * 12 + month overflows unless it is
    // done in a type wider than 32 bits.
    static const std::int32_t kYears[] = {2026, 0, -1, std::numeric_limits<std::int32_t>::min(),
                                          std::numeric_limits<std::int32_t>::max()};
    return kYears[pick(std::size(kYears))];
  }

  std::mt19937 rng_;
};

TEST_F(WorkspaceViewTest, TextIsExactlyTheWrittenTree) {
  EXPECT_EQ(workspace_view_text(AppState{}), write_compact(workspace_view(AppState{})));
  RandomWorkspace random(20261215);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const AppState state = random.make();
    const std::string text = workspace_view_text(state);
    // ASSERT ends the test at the first difference instead of repeating it over the remaining
    // rounds.
    ASSERT_EQ(text, write_compact(workspace_view(state)));
    EXPECT_EQ(text.find(RandomWorkspace::kToken), std::string::npos);
  }
}

// The view and the state file copy the texts of the payments and charges a
// save left unchanged: after any edit (one changed, one removed in the
// middle, one added, 0.0 turned into -0.0) both are the texts a fresh write
// gives.
TEST_F(WorkspaceViewTest, RememberedRecordTextsGiveTheBytesOfAFreshWrite) {
  RandomWorkspace random(4242);
  // One fixed day serves both writes, since the amounts owed depend on the date.
  const Today today{{2026, 11, 16}, {2026, 11, 16}};
  // ws and file live outside the loop, so each round meets what the previous one left in them;
  // built inside it, they would have nothing to reuse.
  Workspace ws;
  ws.state = random.make();
  std::string file;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const AppState other = random.make();
    auto& paiements = ws.state.paiements;
    auto& charges = ws.state.charges;
    switch (round % 5) {
      case 0:
        // The emptiness check also keeps the modulo from dividing by zero. Round 5 with 3 payments
        // replaces the one at index 2.
        if (!paiements.empty() && !other.paiements.empty())
          paiements[round % paiements.size()] = other.paiements.front();
        break;
      case 1:
        if (!paiements.empty()) paiements.erase(paiements.begin() + round % paiements.size());
        break;
      case 2:
        // Payments are added at the end but charges at the front, which moves every existing
        // charge: a text remembered by position alone would then belong to another record.
        paiements.insert(paiements.end(), other.paiements.begin(), other.paiements.end());
        charges.insert(charges.begin(), other.charges.begin(), other.charges.end());
        break;
      case 3:
        // 0.0 == -0.0 is true, so comparing amounts by value would miss this edit. A payment of
        // 850 becomes -0.0 the first time and 0.0 five rounds later, if it is still there
        // unchanged.
        for (Paiement& p : paiements) p.montant = std::signbit(p.montant) ? 0.0 : -0.0;
        break;
      default:
        if (!charges.empty()) charges.back().libelle += "…";
    }
    const ViewText view = workspace_view_answer(ws, today);
    // workspace_view_text is given only the state, so it can't draw on the texts remembered in ws.
    ASSERT_EQ(view.text, workspace_view_text(ws.state, today));
    write_state(ws.state, file, &ws.file_texts);
    ASSERT_EQ(file, write_state(ws.state));
  }
}

TEST_F(WorkspaceViewTest, AnswerCarriesTheText) {
  AppState state;
  state.biens.push_back(bien("b", "T2 \"Gare\""));
  EXPECT_EQ(workspace_view_answer(state).text, workspace_view_text(state));
}

// The snapshots come from the workspace's index, newest first as it holds
// them, each with its counts, its date and its name.
TEST_F(WorkspaceViewTest, SnapshotsAreTheIndexOfTheWorkspace) {
  Workspace ws;
  ws.state.biens.push_back(bien("b", "T2"));
  // After the name and the date come the properties, tenants, payments and charges. In the first
  // entry the four counts differ, so swapping two of them would show.
  ws.snapshots = {{"state-20261215-101500-2.json", "2026-12-15 10:15:00", 3, 4, 120, 7},
                  {"state-20261215-101500.json", "2026-12-15 10:15:00", 0, 0, 0, 0}};
  const ViewText answer = workspace_view_answer(ws);
  EXPECT_EQ(answer.text, write_compact(workspace_view(ws.state, ws.snapshots)));
  const json view = workspace_view(ws.state, ws.snapshots);
  EXPECT_EQ(view["snapshots"][0],
            json({{"biens", 3}, {"charges", 7}, {"date", "2026-12-15 10:15:00"},
                  {"locataires", 4}, {"nom", "state-20261215-101500-2.json"}, {"paiements", 120}}));
  // Returns a pointer into answer.layout, valid while answer lives, or null when no key matches.
  // The cast is needed because all returns of a lambda must deduce the same type, and a bare
  // nullptr has its own.
  const auto named = [&](std::string_view key) {
    for (const auto& m : answer.layout.members)
      if (answer.text.substr(m.key.begin, m.key.end - m.key.begin) == key) return &m;
    return static_cast<const ViewLayout::Member*>(nullptr);
  };
  ASSERT_TRUE(named("snapshots"));
  const auto& member = *named("snapshots");
  ASSERT_TRUE(member.is_list);
  EXPECT_EQ(member.items.size(), 2u);
}

// Every span of the layout holds exactly the written text of that member or
// element, on random workspaces (empty lists included).
TEST_F(WorkspaceViewTest, LayoutLocatesEveryMemberAndElement) {
  RandomWorkspace random(7);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const AppState state = round == 0 ? AppState{} : random.make();
    const ViewText answer = workspace_view_answer(state);
    const std::string_view text = answer.text;
    const ViewLayout* layout = &answer.layout;
    const json tree = workspace_view(state);
    ASSERT_EQ(layout->members.size(), tree.size());
    // Layout and tree are walked in step, so the members must be laid out in the sorted key order
    // of the tree. The size check above keeps this iterator from passing the end.
    auto expected = tree.items().begin();
    for (const ViewLayout::Member& m : layout->members) {
      const auto part = [&](ViewLayout::Span s) { return text.substr(s.begin, s.end - s.begin); };
      // A key's span leaves out the quotes, while the span of a string value includes them, as
      // write_compact does.
      EXPECT_EQ(part(m.key), expected.key());
      EXPECT_EQ(part(m.value), write_compact(expected.value()));
      ASSERT_EQ(m.is_list, expected.value().is_array()) << expected.key();
      // Stops the test before the loop below could index past the end of the expected list; a
      // member that isn't a list must have no items.
      ASSERT_EQ(m.items.size(), m.is_list ? expected.value().size() : 0u) << expected.key();
      for (std::size_t i = 0; i < m.items.size(); ++i) {
        EXPECT_EQ(part(m.items[i]), write_compact(expected.value()[i]));
      }
      ++expected;
    }
  }
}

}  // namespace
}  // namespace verandel
