/*
 * Checks the command dispatcher from the outside: a command name and a JSON object go in, and a
 * view, a plain value or an error text comes back. Tests put a state in place with the fixture's
 * seed, call run, then look at the answer, the state in memory and the files under the workspace
 * directory. Together they cover name matching, argument checking, the kind of answer some
 * commands give, and what a poisoned workspace lock does to later commands.
 */
#include "bridge/dispatcher.h"

#include <gtest/gtest.h>

#include "support/workspace_fixture.h"
#include "support/json_value.h"

namespace verandel {
namespace {

using testing::value_of;

using nlohmann::json;

class DispatcherTest : public testing::WorkspaceTest {
 protected:
  // The default is an empty object, not null, so a command called without arguments reports its
  // first missing key instead of a wrong argument type.
  CommandResult run(std::string_view name, const json& args = json::object()) {
    return dispatch(name, args, ctx_);
  }
};

TEST_F(DispatcherTest, KnowsExactlyItsCommands) {
  constexpr std::string_view kCommandNames[] = {
      "load_workspace",    "save_sync",         "save_bien",        "delete_bien",
      "save_locataire",    "save_paiement",     "save_charge",      "ping_site",
      "push_snapshot",     "pull_snapshot",     "ask_velisse",      "fetch_brief",
      "export_quittance",  "restore_snapshot",  "apercu_sauvegarde", "export_sauvegarde",
      "import_sauvegarde", "update_paiement",   "delete_paiement",  "update_charge",
      "delete_charge",     "end_locataire",     "save_bailleur",    "reviser_loyer",
      "export_quittance_pdf", "export_annee",   "bilan_annee",      "ouvrir_export",
      "afficher_export",   "changer_loyer",     "echeancier",       "restituer_depot",
      "regularisation_charges", "export_avis_echeance", "export_relance",
      "export_mise_en_demeure", "export_restitution_depot", "export_regularisation",
      "preparer_email",
      "du_du_mois", "total_paiements", "total_charges", "lire_releve", "rapprocher"};
  // Called without arguments, many of these commands fail, and that is accepted here: any answer
  // other than the unknown-command error proves that the name is wired. The list is kept by hand,
  // so a new command is only covered once its name is added.
  for (std::string_view name : kCommandNames) {
    CommandResult r = run(name);
    if (!r) {
      EXPECT_EQ(r.error().find("Commande inconnue"), std::string::npos) << name;
    }
  }
  // Names match exactly: a capital, a trailing space or an empty name is refused, and the error
  // repeats the name unchanged, trailing space included.
  for (const char* name : {"Load_workspace", "load_workspace ", "LOAD_WORKSPACE", "", "run"}) {
    EXPECT_EQ(run(name).error(), "Commande inconnue : " + std::string(name));
  }
}

TEST_F(DispatcherTest, ArgumentFailuresNameTheCommandAndTheKeyAndChangeNothing) {
  struct Case {
    const char* name;
    json args;
    std::string expected;
  };
  // Each row is one way an argument can fail. An absent key is "manquant", while a key holding
  // null is present and so "invalide". With several arguments the error names the one that failed:
  // save_sync has its baseUrl and complains of token. Numbers are not converted from text, so
  // "2026" is no year and "145,47" no index, and 2026.5 is not truncated to 2026.
  const Case cases[] = {
      {"save_sync", {{"baseUrl", "https://x"}}, "Commande save_sync : argument `token` manquant"},
      {"delete_bien", {{"id", 3}},
       "Commande delete_bien : argument `id` invalide : invalid type: integer `3`, expected a string"},
      {"save_bien", {{"payload", {{"id", ""}}}},
       "Commande save_bien : argument `payload` invalide : missing field `nom`"},
      {"save_paiement", json::object(), "Commande save_paiement : argument `payload` manquant"},
      {"save_bailleur", {{"payload", {{"nom", 3}}}},
       "Commande save_bailleur : argument `payload` invalide : invalid type: integer `3`, expected a "
       "string"},
      {"reviser_loyer", {{"id", "l"}}, "Commande reviser_loyer : argument `irl_nouveau` manquant"},
      {"reviser_loyer", {{"id", "l"}, {"irl_nouveau", "145,47"}},
       "Commande reviser_loyer : argument `irl_nouveau` invalide : invalid type: string \"145,47\", "
       "expected f64"},
      {"export_annee", {{"annee", "2026"}},
       "Commande export_annee : argument `annee` invalide : invalid type: string \"2026\", expected "
       "i32"},
      {"bilan_annee", {{"annee", 2026.5}},
       "Commande bilan_annee : argument `annee` invalide : invalid type: floating point `2026.5`, "
       "expected i32"},
      {"export_quittance_pdf", json::object(),
       "Commande export_quittance_pdf : argument `paiementId` manquant"},
      {"ouvrir_export", {{"path", json::array()}},
       "Commande ouvrir_export : argument `path` invalide : invalid type: sequence, expected a string"},
      {"afficher_export", json::object(), "Commande afficher_export : argument `path` manquant"},
      {"export_quittance", {{"paiementId", nullptr}},
       "Commande export_quittance : argument `paiementId` invalide : invalid type: null, expected a "
       "string"},
      {"restore_snapshot", json::object(), "Commande restore_snapshot : argument `nom` manquant"},
      {"import_sauvegarde", {{"path", json::array()}},
       "Commande import_sauvegarde : argument `path` invalide : invalid type: sequence, expected a "
       "string"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.name, c.args).error(), c.expected) << c.name;
  // Arguments are checked before any work: after all the refusals the state is still the default
  // one and the workspace directory has not even been created.
  EXPECT_EQ(memory(), AppState{});
  EXPECT_FALSE(std::filesystem::exists(dir()));
}

TEST_F(DispatcherTest, ExtraMembersAreIgnoredAndTheViewComesBack) {
  // The unknown member x sits inside the payload and unused beside it, so both levels are shown to
  // tolerate extras.
  CommandResult view = run("save_bien", {{"payload", {{"id", ""}, {"nom", "T2"}, {"x", 1}}},
                                         {"unused", true}});
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(value_of(*view)["biens"][0]["nom"], "T2");
  EXPECT_EQ(value_of(*view)["contract"], "2026-08-immo-desktop-1");
}

TEST_F(DispatcherTest, ExportQuittanceAnswersAString) {
  // The payment names neither a property nor a tenant, and no landlord is set; the text receipt is
  // still written.
  seed(AppState{.paiements = {{.id = "p", .mois = 1, .annee = 2026}}});
  CommandResult r = run("export_quittance", {{"paiementId", "p"}});
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(r->value.is_string());
  EXPECT_TRUE(std::filesystem::exists(r->value.get<std::string>()));
}

// The documents answer the path of what they wrote, as the text receipt does.
TEST_F(DispatcherTest, DocumentsAnswerTheirPaths) {
  AppState s{.biens = {{.id = "b", .nom = "T2"}},
             .locataires = {{.id = "l", .bien_id = "b", .nom = "Zoé", .loyer = 500}},
             .paiements = {{.id = "p", .bien_id = "b", .locataire_id = "l", .mois = 1, .annee = 2026,
                            .montant = 500}}};
  // Unlike the text receipt above, these documents are tried with a complete landlord, property
  // and tenant.
  s.bailleur = {.nom = "Jeanne", .adresse = "3 rue des Lilas"};
  seed(s);
  for (const auto& [name, args] :
       {std::pair<const char*, json>{"export_quittance_pdf", {{"paiementId", "p"}}},
        {"export_annee", {{"annee", 2026}}}}) {
    CommandResult r = run(name, args);
    ASSERT_TRUE(r) << name << ": " << r.error();
    ASSERT_TRUE(r->value.is_string()) << name;
    EXPECT_TRUE(std::filesystem::exists(r->value.get<std::string>())) << name;
  }
  // The yearly table answers a JSON object instead of a path; its rent total is the single payment
  // of 500 seeded for 2026.
  CommandResult table = run("bilan_annee", {{"annee", 2026}});
  ASSERT_TRUE(table) << table.error();
  EXPECT_EQ(table->value["total"]["loyers"], 500.0);
}

TEST_F(DispatcherTest, ExportSauvegardeAnswersAString) {
  CommandResult r = run("export_sauvegarde");
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(r->value.is_string());
  // The backup lands directly in exports, even for a workspace where nothing was seeded.
  EXPECT_EQ(std::filesystem::path(r->value.get<std::string>()).parent_path(), dir() / "exports");
}

TEST_F(DispatcherTest, PoisonedLockAnswersEveryCommandTheSame) {
  // Throws an int, which is not a std::exception, so with_lock must catch any type. The exception
  // becomes a failed result for this caller and leaves the lock poisoned for the next ones.
  Result<int> crashed = held_.with_lock([](Workspace&) -> Result<int> { throw 42; });
  EXPECT_FALSE(crashed);
  for (std::string_view name : {"load_workspace", "ping_site", "fetch_brief", "pull_snapshot",
                                "apercu_sauvegarde", "export_sauvegarde"})
    EXPECT_EQ(run(name).error(), "poisoned lock: another task failed inside") << name;
}

}  // namespace
}  // namespace verandel
