// The figures the page asks for beside its forms and lists: what a tenant
// owes for a month, the totals of the filtered payments and charges.
#include <gtest/gtest.h>

#include "bridge/dispatcher.h"
#include "support/workspace_fixture.h"

namespace verandel {
namespace {

using nlohmann::json;

class PageFiguresTest : public testing::WorkspaceTest {
 protected:
  // Ana's lease starts in mid-March and her rent changes after May, which gives a partial month, a
  // month at the earlier term and one at the current term. Charge c1 has no year and so recurs; c2
  // and c3 belong to one year each.
  PageFiguresTest() {
    AppState s;
    s.biens = {Bien{.id = "a", .nom = "Gare"}, Bien{.id = "b", .nom = "Port"}};
    Locataire ana{.id = "ana", .bien_id = "a", .nom = "Ana", .loyer = 798.72, .charges = 50};
    ana.debut = "2026-03-15";
    ana.loyers_anterieurs = {{.jusqu_a = "2026-05", .loyer = 780, .charges = 50}};
    Locataire leo{.id = "leo", .bien_id = "b", .nom = "Léo", .loyer = 600, .charges = 0.1};
    s.locataires = {ana, leo};
    s.paiements = {
        Paiement{.id = "1", .bien_id = "a", .locataire_id = "ana", .mois = 4, .annee = 2026,
                 .montant = 830.1},
        Paiement{.id = "2", .bien_id = "a", .locataire_id = "ana", .mois = 5, .annee = 2026,
                 .montant = 830.2},
        Paiement{.id = "3", .bien_id = "b", .locataire_id = "leo", .mois = 12, .annee = 2025,
                 .montant = 600.1},
    };
    s.charges = {
        Charge{.id = "c1", .bien_id = "a", .categorie = "taxe_fonciere", .montant = 1200.05},
        Charge{.id = "c2", .bien_id = "a", .categorie = "travaux", .montant = 3450,
               .annee = 2026},
        Charge{.id = "c3", .bien_id = "b", .categorie = "copro", .montant = 0.1, .annee = 2025},
    };
    seed(std::move(s));
  }
  // For commands expected to succeed. A failure is recorded with its text and null is returned, so
  // r is never read as a value when it holds an error; tests of refusals call dispatch directly.
  json run(std::string_view name, const json& args) {
    CommandResult r = dispatch(name, args, ctx_);
    EXPECT_TRUE(r.ok()) << name << ": " << (r.ok() ? "" : r.error());
    return r.ok() ? r->value : json();
  }
};

TEST_F(PageFiguresTest, DueOfAMonthIsTheTermOfThatMonthInProportionToTheDaysLet) {
  struct Case {
    std::uint32_t mois;
    double loyer, charges, total;
    const char* texte;
  };
  // March counts the 15th itself: 31 - 15 + 1 = 17 days. The earlier term includes its last month,
  // so May is still due at 780 and June is the first at 798.72.
  const Case cases[] = {
      // 17 days of 31 at the earlier term: 780 × 17/31 = 427,74; 50 × 17/31 = 27,42.
      {3, 427.74, 27.42, 455.16, "455,16\u00a0€"},
      {5, 780, 50, 830, "830,00\u00a0€"},
      {6, 798.72, 50, 848.72, "848,72\u00a0€"},
  };
  // EXPECT_DOUBLE_EQ allows only a few units in the last place, so each amount has to be rounded
  // to the cent already: 427.7419… for March would fail against 427.74.
  for (const Case& c : cases) {
    const json due = run("du_du_mois", {{"id", "ana"}, {"mois", c.mois}, {"annee", 2026}});
    EXPECT_DOUBLE_EQ(due["loyer"].get<double>(), c.loyer) << c.mois;
    EXPECT_DOUBLE_EQ(due["charges"].get<double>(), c.charges) << c.mois;
    EXPECT_DOUBLE_EQ(due["total"].get<double>(), c.total) << c.mois;
    EXPECT_EQ(due["texte"], c.texte) << c.mois;
  }
  // Each call has a single fault, so the text can come from one check only: an id not in the seed,
  // a month past 12 for a known tenant, then no month at all.
  EXPECT_EQ(dispatch("du_du_mois", {{"id", "zoe"}, {"mois", 1}, {"annee", 2026}}, ctx_).error(),
            "Locataire introuvable");
  EXPECT_EQ(dispatch("du_du_mois", {{"id", "ana"}, {"mois", 13}, {"annee", 2026}}, ctx_).error(),
            "Mois invalide");
  EXPECT_EQ(dispatch("du_du_mois", {{"id", "ana"}, {"annee", 2026}}, ctx_).error(),
            "Commande du_du_mois : argument `mois` manquant");
}

TEST_F(PageFiguresTest, TotalsSumTheFilteredRecordsInCents) {
  struct Case {
    const char* command;
    json filter;
    const char* texte;
    int nombre;
  };
  // Filters combine: bien a in 2026 takes the yearly 1200.05 and the 3450 of that year, hence
  // 4650.05 from two charges. A filter that matches nothing, as leo in 2026, gives zero and a
  // count of 0, not an error. The texts use a narrow no-break space between thousands and a
  // no-break space before the euro sign.
  const Case cases[] = {
      // 830,1 + 830,2 + 600,1 in doubles is 2260,3999…; in cents 2 260,40.
      {"total_paiements", json::object(), "2\u202f260,40\u00a0€", 3},
      {"total_paiements", {{"bien_id", "a"}}, "1\u202f660,30\u00a0€", 2},
      {"total_paiements", {{"locataire_id", "leo"}, {"annee", 2026}}, "0,00\u00a0€", 0},
      {"total_paiements", {{"bien_id", ""}, {"locataire_id", ""}, {"annee", 2025}},
       "600,10\u00a0€", 1},
      // A charge of one year counts in that year only; a yearly one in every year.
      {"total_charges", {{"annee", 2025}}, "1\u202f200,15\u00a0€", 2},
      {"total_charges", {{"bien_id", "a"}, {"annee", 2026}}, "4\u202f650,05\u00a0€", 2},
      {"total_charges", json::object(), "4\u202f650,15\u00a0€", 3},
  };
  for (const Case& c : cases) {
    const json total = run(c.command, c.filter);
    EXPECT_EQ(total["texte"], c.texte) << c.command << " " << c.filter;
    EXPECT_EQ(total["nombre"], c.nombre) << c.command << " " << c.filter;
  }
  // A year given as text is refused, not converted. rfind with position 0 compares the start
  // alone, leaving the detail after it free.
  EXPECT_EQ(dispatch("total_paiements", {{"annee", "2026"}}, ctx_).error().rfind(
                "Commande total_paiements : argument `annee` invalide", 0),
            0u);
}

}  // namespace
}  // namespace verandel
