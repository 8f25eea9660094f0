/*
 * Checks how bank statement lines are matched to the months tenants owe, on a small portfolio seen
 * from a fixed day. One test runs each line alone against the same ledger; another passes several
 * lines together, so that earlier ones use up months before later ones are looked at; the last
 * moves the current day around a due date. Statement amounts are signed cents, while the state
 * holds euros.
 */
#include "matching/matching.h"

#include <gtest/gtest.h>

namespace verandel {
namespace {

// Fixed between the due days used below: March is already due for days 1 and 5, but not yet for
// day 15.
constexpr CalendarDate kToday{2026, 3, 10};

// With the default jour_echeance of 1, a month is due from its first day.
Locataire tenant(std::string id, std::string bien, std::string nom, double loyer, double charges,
                 std::string debut, std::uint32_t jour_echeance = 1) {
  Locataire l;
  l.id = std::move(id);
  l.bien_id = std::move(bien);
  l.nom = std::move(nom);
  l.loyer = loyer;
  l.charges = charges;
  l.actif = true;
  l.debut = std::move(debut);
  l.jour_echeance = jour_echeance;
  return l;
}

// On 10 March 2026: Martin owes February and March (650 each, January
// paid); Dupré-Lefèvre owes February (800), her March falls due on the
// 15th; Bernard and Petit each owe March (520).
AppState small_ledger() {
  AppState s;
  Bien a;
  a.id = "b1";
  a.nom = "Studio Lyon";
  // The debit of −81234 cents in the second test is recognised by this amount.
  a.credit_mensualite = 812.34;
  Bien b;
  b.id = "b2";
  b.nom = "T2 Nantes";
  s.biens = {a, b};
  s.locataires = {tenant("l1", "b1", "Paul Martin", 600, 50, "2026-01-01", 5),
                  tenant("l2", "b2", "Sophie Dupré-Lefèvre", 800, 0, "2026-02-01", 15),
                  tenant("l3", "b2", "M. Jean Bernard", 500, 20, "2026-03-01"),
                  tenant("l4", "b1", "Claire Petit", 500, 20, "2026-03-01")};
  // Stored with a hyphen, while the statement line writes LOCB12: the comparison must ignore it.
  s.locataires[2].ref_virement = "LOC-B12";
  // Pays January in full, 600 + 50 = 650, so Martin's debt starts in February. Its ref_banque is
  // what later marks a statement line with the same reference as already imported.
  Paiement janvier;
  janvier.id = "p1";
  janvier.bien_id = "b1";
  janvier.locataire_id = "l1";
  janvier.mois = 1;
  janvier.annee = 2026;
  janvier.montant = 650;
  janvier.ref_banque = "FIT-JANVIER";
  s.paiements = {janvier};
  return s;
}

// The part of a proposal that differs between cases. Its equality lets whole vectors be compared,
// which checks number and order together.
struct Month {
  std::string locataire_id;
  std::uint32_t mois;
  Cents montant;
  bool operator==(const Month&) const = default;
};

// Lets GoogleTest print a readable month when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Month& m) {
  return os << m.locataire_id << " " << m.mois << " " << m.montant;
}

TEST(MatchingTest, RulesOnASmallLedger) {
  struct Case {
    const char* what;
    StatementLine line;
    std::vector<Month> months;  // the proposals, oldest first
    // Compared only for proposals actually made, so it is not checked where months is empty.
    std::string raison;
    bool sure;
  };
  // The amount decides between the outcomes once a name is found. For Martin, 30000 is below one
  // month and is a partial payment, 130000 is 2 × 65000 and settles two, and 70000 is neither, so
  // nothing is proposed. Without a name, an amount is proposed only if a single tenant owes it,
  // and then it is not sure.
  const Case cases[] = {
      {"full, name in another order", {"2026-03-02", "VIR SEPA M PAUL MARTIN", 65000, "r"},
       {{"l1", 2, 65000}}, "nom + montant exact", true},
      {"partial, the family name alone", {"2026-03-02", "VIREMENT DE MARTIN", 30000, "r"},
       {{"l1", 2, 30000}}, "nom, paiement partiel", true},
      {"two months", {"2026-03-02", "VIR MARTIN PAUL LOYERS", 130000, "r"},
       {{"l1", 2, 65000}, {"l1", 3, 65000}}, "deux mois", true},
      {"accents, case and hyphen ignored", {"2026-03-02", "vir inst DUPRE LEFEVRE sophie", 80000, "r"},
       {{"l2", 2, 80000}}, "nom + montant exact", true},
      {"the transfer reference", {"2026-03-02", "VIR LOYER REF LOCB12", 52000, "r"},
       {{"l3", 3, 52000}}, "nom + montant exact", true},
      {"amount alone, one tenant owes it", {"2026-03-05", "VIR INST 998877", 80000, "r"},
       {{"l2", 2, 80000}}, "montant exact seul", false},
      {"amount alone, two tenants owe it", {"2026-03-05", "VIR INST 998877", 52000, "r"}, {}, "", false},
      {"a month not yet due is not proposed", {"2026-03-05", "VIR DUPRE SOPHIE", 160000, "r"}, {}, "",
       false},
      {"more than a month, not whole months", {"2026-03-05", "VIR MARTIN", 70000, "r"}, {}, "", false},
      {"nobody named, nobody owes it", {"2026-03-05", "REMBOURSEMENT", 1234, "r"}, {}, "", false},
      {"a first name alone names nobody", {"2026-03-05", "VIR CLAIRE", 30000, "r"}, {}, "", false},
      {"the hyphenated family name", {"2026-03-05", "VIR SEPA DUPRE LEFEVRE", 80000, "r"},
       {{"l2", 2, 80000}}, "nom + montant exact", true},
  };
  const AppState state = small_ledger();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One line per call on a const state: no case sees a month already used up by another.
    const StatementMatch m = match_statement(state, std::span(&c.line, 1), kToday);
    ASSERT_EQ(m.lines.size(), 1u);
    std::vector<Month> got;
    for (const Proposal& p : m.lines[0].propositions) {
      got.push_back({p.locataire_id, p.mois, p.montant});
      EXPECT_EQ(p.raison, c.raison);
      EXPECT_EQ(p.annee, 2026);
      EXPECT_FALSE(p.pret);
    }
    EXPECT_EQ(got, c.months);
    EXPECT_EQ(m.lines[0].sure, c.sure);
    EXPECT_FALSE(m.lines[0].deja_importee);
  }
}

TEST(MatchingTest, AlreadyImportedLoanAndLinesPayingInTurn) {
  AppState state = small_ledger();
  // "VIR MARTIN" alone now fits two tenants, while "PAUL MARTIN" still singles out l1.
  state.locataires[3].nom = "Claire Petit-Martin";  // "martin" is no longer unique
  // The order matters: line c takes February, d takes March, and e, identical to them, finds no
  // month left.
  const std::vector<StatementLine> lines = {
      {"2026-01-05", "VIR PAUL MARTIN", 65000, "FIT-JANVIER"},  // imported before
      {"2026-03-03", "PRLV CREDIT IMMO", -81234, "a"},
      {"2026-03-03", "CB BOULANGERIE", -420, "b"},
      {"2026-03-04", "VIR PAUL MARTIN", 65000, "c"},
      {"2026-03-05", "VIR PAUL MARTIN", 65000, "d"},
      {"2026-03-06", "VIR PAUL MARTIN", 65000, "e"},  // nothing left owed
      {"2026-03-06", "VIR MARTIN", 65000, "f"},       // two tenants named Martin
  };
  const StatementMatch m = match_statement(state, lines, kToday);
  ASSERT_EQ(m.lines.size(), lines.size());
  EXPECT_TRUE(m.lines[0].deja_importee);
  EXPECT_TRUE(m.lines[0].propositions.empty());
  ASSERT_EQ(m.lines[1].propositions.size(), 1u);
  // A loan proposal has no tenant, month or year, and keeps the negative sign of the debit.
  EXPECT_EQ(m.lines[1].propositions[0],
            (Proposal{"", "b1", 0, 0, -81234, "mensualité de prêt", true}));
  // A debit that equals no loan instalment gets no proposal.
  EXPECT_TRUE(m.lines[2].propositions.empty());
  ASSERT_EQ(m.lines[3].propositions.size(), 1u);
  EXPECT_EQ(m.lines[3].propositions[0].mois, 2u);
  ASSERT_EQ(m.lines[4].propositions.size(), 1u);
  EXPECT_EQ(m.lines[4].propositions[0].mois, 3u);
  EXPECT_TRUE(m.lines[5].propositions.empty());
  EXPECT_TRUE(m.lines[6].propositions.empty());
  // Compares addresses, which works because line is a reference into m.lines: only the first line
  // may be flagged.
  for (const LineMatch& line : m.lines) EXPECT_EQ(line.deja_importee, &line == &m.lines[0]);

  // The candidates: every month owed and due, before the lines.
  const std::vector<OwedMonth> owed = {
      {"l1", "b1", "Paul Martin", 2, 2026, 65000},
      {"l1", "b1", "Paul Martin", 3, 2026, 65000},
      {"l2", "b2", "Sophie Dupré-Lefèvre", 2, 2026, 80000},
      {"l3", "b2", "M. Jean Bernard", 3, 2026, 52000},
      {"l4", "b1", "Claire Petit-Martin", 3, 2026, 52000},
  };
  // Martin's two months are still listed although lines c and d were matched to them.
  // Dupré-Lefèvre's March is missing, being due on the 15th. The order is by tenant, then by
  // month.
  EXPECT_EQ(m.owed, owed);
}

TEST(MatchingTest, TheDueDayIsTheMonthsLastAtMost) {
  AppState state;
  // Due day 31 does not exist in February 2026, so it becomes the 28th: the same line finds
  // nothing on the 27th and one month on the 28th.
  state.locataires = {tenant("l1", "b1", "Paul Martin", 650, 0, "2026-02-01", 31)};
  const StatementLine line{"2026-02-27", "VIR PAUL MARTIN", 65000, "r"};
  EXPECT_TRUE(match_statement(state, std::span(&line, 1), {2026, 2, 27}).lines[0].propositions.empty());
  EXPECT_EQ(match_statement(state, std::span(&line, 1), {2026, 2, 28}).lines[0].propositions.size(), 1u);
  // Small counts are spelled out; 14 is written in digits.
  EXPECT_EQ(months_reason(3), "trois mois");
  EXPECT_EQ(months_reason(14), "14 mois");
}

}  // namespace
}  // namespace verandel
