// The letters to a tenant through the dispatcher, read back with pdftotext:
// the rent call, the reminder and the formal notice, the deposit's
// statement and the charges statement; and their sending through a fake
// xdg-email that records its arguments.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <regex>
#include <thread>
#include <vector>

#include "bridge/dispatcher.h"
#include "support/json_value.h"
#include "support/pdf_text.h"
#include "support/workspace_fixture.h"

namespace verandel {
namespace {

using nlohmann::json;
using testing::value_of;
namespace fs = std::filesystem;

using testing::output_of;
using testing::pdf_text;

// Expects A4 paper and returns the page count, or 0 when pdfinfo prints none, which fails the
// callers' comparisons. The output is kept in a named string because the match results point into
// it.
int pdf_pages(const std::string& path) {
  std::smatch m;
  const std::string info = output_of("pdfinfo '" + path + "'");
  EXPECT_TRUE(info.find("(A4)") != std::string::npos) << info;
  return std::regex_search(info, m, std::regex("Pages: +([0-9]+)")) ? std::stoi(m[1]) : 0;
}

// A tenant since April 2026, due on the 5th, who paid April, half of May
// and nothing since; one who owes nothing; a lease ended in June.
AppState letters() {
  // Amounts are chosen to be followed by hand. Tenant l owes 650 + 90 = 740 a month up to May and
  // 700 + 100 = 800 from June, so the payments of 740 and 500 leave April settled and May 240
  // short. The tab in the name must come out as a space in the letters.
  AppState s;
  s.bailleur = {.nom = "Jeanne Dupont", .adresse = "3 rue des Lilas\n75011 Paris", .ville = "Paris"};
  s.biens = {{.id = "b", .nom = "T2 Gare", .adresse = "12 rue de la Gare", .ville = "Lyon",
              .code_postal = "69003"}};
  s.locataires = {
      {.id = "l", .bien_id = "b", .nom = "Camille\tMartin", .email = "camille.martin@example.org",
       .loyer = 700, .charges = 100, .actif = true, .debut = "2026-04-01", .depot = 1400,
       .loyers_anterieurs = {{.jusqu_a = "2026-05", .loyer = 650, .charges = 90}},
       .jour_echeance = 5, .ref_virement = "LOYER-MARTIN"},
      {.id = "ok", .bien_id = "b", .nom = "À jour", .email = "ajour@example.org", .loyer = 500,
       .actif = true, .debut = "2026-07-01"},
      {.id = "fini", .bien_id = "b", .nom = "Parti en juin", .loyer = 800, .charges = 50,
       .actif = false, .debut = "2024-01-01", .fin = "2026-06-30", .depot = 1600}};
  s.paiements = {{.id = "avr-2026", .bien_id = "b", .locataire_id = "l", .mois = 4, .annee = 2026,
                  .montant = 740},
                 {.id = "mai-2026", .bien_id = "b", .locataire_id = "l", .mois = 5, .annee = 2026,
                  .montant = 500},
                 {.id = "ok-juil", .bien_id = "b", .locataire_id = "ok", .mois = 7, .annee = 2026,
                  .montant = 500}};
  // 730 recoverable over 365 days is 2 € a day, which keeps the shares by days occupied in round
  // figures. No year is given, and the charge still counts in the statement of 2026.
  s.charges = {{.id = "c", .bien_id = "b", .categorie = "copro", .libelle = "Charges courantes",
                .montant = 1200, .recuperable = 730}};
  return s;
}

// Runs the letter commands on a chosen day and checks the files they write; EmailTest builds on it
// for the sending.
class LettresTest : public testing::WorkspaceTest {
 protected:
  LettresTest() { ctx_.clock = &clock_; }
  // The folder where the commands put the letters. It does not exist until one of them has been
  // written, which the refusal test relies on.
  fs::path exports() const { return dir() / "exports"; }
  CommandResult run(std::string_view name, const json& args) { return dispatch(name, args, ctx_); }
  // The written file's path, or a failure.
  std::string written(std::string_view name, const json& args) {
    // Uses EXPECT and an early return because ASSERT cannot be used in a function that returns a
    // value. An empty path tells the caller that the command failed.
    CommandResult r = run(name, args);
    EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error());
    if (!r) return "";
    const std::string path = value_of(*r).get<std::string>();
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits. The letters hold personal data, so only their owner may
    // read or write them.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
    return path;
  }
  // Each part as laid out, or as read across the lines a sentence wraps over.
  void expect_parts(const std::string& text, const std::vector<std::string>& parts) {
    // Line breaks and the spaces around them become one space. Both forms are needed: an address
    // given with its line break matches only the raw text, while a sentence that wraps matches
    // only the flat one.
    const std::string flat = std::regex_replace(text, std::regex(" *\n+ *"), " ");
    for (const std::string& part : parts) {
      EXPECT_TRUE(text.find(part) != std::string::npos || flat.find(part) != std::string::npos)
          << part << "\n" << text;
    }
  }
  // 10 July lies after the due day of the 5th, so July already counts as owed. A test that needs
  // another day assigns a new clock here, and the context's pointer stays valid.
  FixedClock clock_{CalendarDate{2026, 7, 10}};
};

TEST_F(LettresTest, TheRentCallStatesTheMonthsTermAndDueDay) {
  seed(letters());
  std::string path = written("export_avis_echeance", {{"id", "l"}, {"mois", 7}, {"annee", 2026}});
  // The name is made of the kind of letter, the year, the month on two digits and the tenant's id.
  EXPECT_EQ(path, (exports() / "avis-echeance-2026-07-l.pdf").string());
  std::string text = pdf_text(path);
  expect_parts(text, {"Avis d'échéance", "Période : du 1er juillet 2026 au 31 juillet 2026",
                      "Jeanne Dupont", "3 rue des Lilas\n75011 Paris", "Camille Martin",
                      "12 rue de la Gare\n69003 Lyon", "Loyer hors charges 700,00 €",
                      "Provision pour charges 100,00 €", "Total à payer 800,00 €",
                      "À régler au plus tard le 5 juillet 2026.",
                      "Référence à indiquer sur votre virement : LOYER-MARTIN",
                      "Ce document n'est pas une quittance.", "Fait à Paris, le 10 juillet 2026"});
  EXPECT_EQ(pdf_pages(path), 1);
  // The term in force that month; the first month from the lease's start.
  text = pdf_text(written("export_avis_echeance", {{"id", "l"}, {"mois", 5}, {"annee", 2026}}));
  expect_parts(text, {"Loyer hors charges 650,00 €", "Total à payer 740,00 €",
                      "le 5 mai 2026."});
  // The rent that starts in June must not show on the call for May, which uses the earlier term of
  // 650 + 90 = 740.
  EXPECT_EQ(text.find("700,00"), std::string::npos) << text;
  // A due day beyond the month's last: its last day; no reference, none printed.
  AppState s = letters();
  // February 2027 has 28 days, so a due day of 31 becomes the 28th. The month lies well after the
  // clock's day: a rent call can be written ahead of time.
  s.locataires[0].jour_echeance = 31;
  s.locataires[0].ref_virement.clear();
  seed(s);
  text = pdf_text(written("export_avis_echeance", {{"id", "l"}, {"mois", 2}, {"annee", 2027}}));
  expect_parts(text, {"À régler au plus tard le 28 février 2027."});
  EXPECT_EQ(text.find("Référence"), std::string::npos) << text;
}

// What is owed by 10 July (the 5th is the due day): May's rest, June, July;
// on 3 July, July is not yet due.
TEST_F(LettresTest, TheReminderAndTheNoticeListTheMonthsDue) {
  seed(letters());
  const std::string relance = pdf_text(written("export_relance", {{"id", "l"}}));
  // 240 left of May, then June and July whole: 240 + 800 + 800 = 1840. Thousands are set apart by
  // a space, as in 1 840,00 €.
  expect_parts(relance,
               {"Relance — loyers impayés", "Fait à Paris, le 10 juillet 2026", "Période Dû Reçu Reste dû",
                "Mai 2026 740,00 € 500,00 € 240,00 €", "Juin 2026 800,00 € 0,00 € 800,00 €",
                "Juillet 2026 800,00 € 0,00 € 800,00 €", "Total restant dû 1 840,00 €",
                "régler la somme de 1 840,00 € dans un délai de 8 jours"});
  // April was paid in full, 740 of 740, so it has no row.
  EXPECT_EQ(relance.find("Avril"), std::string::npos) << relance;
  // The reminder's name carries the day it was written, not the month it claims.
  EXPECT_TRUE(fs::exists(exports() / "relance-2026-07-10-l.pdf"));

  // Same months and same total as the reminder; what changes is the wording and the delay, 15 days
  // instead of 8.
  const std::string notice = pdf_text(written("export_mise_en_demeure", {{"id", "l"}}));
  expect_parts(notice, {"Mise en demeure de payer", "Lettre recommandée avec accusé de réception",
                        "Juin 2026 800,00 € 0,00 € 800,00 €", "Total restant dû 1 840,00 €",
                        "la somme de 1 840,00 € dans un délai de 15 jours",
                        "par lettre recommandée avec accusé de réception"});

  // Two days before the due day, July drops out and 240 + 800 = 1040 remains.
  clock_ = FixedClock(CalendarDate{2026, 7, 3});
  const std::string early = pdf_text(written("export_relance", {{"id", "l"}}));
  expect_parts(early, {"Total restant dû 1 040,00 €"});
  EXPECT_EQ(early.find("Juillet 2026"), std::string::npos) << early;
}

// Three years and a half unpaid: the table runs over a second page, every
// month and the total on it; a landlord's long name wraps, the sentence
// with the amount is never cut.
TEST_F(LettresTest, ALongTableRunsOverPagesAndLongTextsWrap) {
  AppState s = letters();
  // The two blocks of 40 letters cannot be broken at a space, so the name has to wrap between
  // them. Finding the second block in the text shows that nothing was lost at the edge.
  s.bailleur.nom = "Jeanne " + std::string(40, 'X') + " " + std::string(40, 'Y') + " Dupont";
  s.locataires[0].debut = "2023-01-01";
  // Without the earlier terms each month costs 800. January 2023 to July 2026 is 43 months, and 43
  // × 800 = 34400.
  s.locataires[0].loyers_anterieurs.clear();
  s.paiements.clear();
  seed(s);
  const std::string path = written("export_mise_en_demeure", {{"id", "l"}});
  const std::string text = pdf_text(path);
  EXPECT_GE(pdf_pages(path), 2);
  expect_parts(text, {"Janvier 2023 800,00 €", "Juillet 2026 800,00 €",
                      "Total restant dû 34 400,00 €", "la somme de 34 400,00 €",
                      std::string(40, 'Y')});
  // An ellipsis would mean that a text was shortened to fit its line.
  EXPECT_EQ(text.find("…"), std::string::npos) << text;
}

TEST_F(LettresTest, EachLetterRefusesWithoutWritingAnything) {
  AppState no_landlord = letters();
  // A lone space must count as a missing address.
  no_landlord.bailleur.adresse = " ";
  // Each row carries its own state, so the refusals do not depend on one another. They cover an
  // unknown tenant, months outside 1 to 12, months before the lease starts or after it ends,
  // nothing owed, an incomplete landlord, a deposit whose lease still runs or whose return was not
  // recorded, and a year out of range.
  const struct {
    AppState state;
    const char* name;
    json args;
    std::string error;
  } cases[] = {
      {letters(), "export_avis_echeance", {{"id", "absent"}, {"mois", 7}, {"annee", 2026}}, "Locataire introuvable"},
      {letters(), "export_avis_echeance", {{"id", "l"}, {"mois", 13}, {"annee", 2026}}, "Mois du paiement invalide"},
      {letters(), "export_avis_echeance", {{"id", "l"}, {"mois", 0}, {"annee", 2026}}, "Mois du paiement invalide"},
      {letters(), "export_avis_echeance", {{"id", "l"}, {"mois", 3}, {"annee", 2026}}, "Le bail ne couvre pas ce mois"},
      {letters(), "export_avis_echeance", {{"id", "fini"}, {"mois", 7}, {"annee", 2026}}, "Le bail ne couvre pas ce mois"},
      {no_landlord, "export_avis_echeance", {{"id", "l"}, {"mois", 7}, {"annee", 2026}},
       "Renseignez d'abord le bailleur (nom et adresse)"},
      {letters(), "export_relance", {{"id", "absent"}}, "Locataire introuvable"},
      {letters(), "export_relance", {{"id", "ok"}}, "Aucun loyer impayé pour ce locataire"},
      {letters(), "export_mise_en_demeure", {{"id", "ok"}}, "Aucun loyer impayé pour ce locataire"},
      {no_landlord, "export_relance", {{"id", "l"}}, "Renseignez d'abord le bailleur (nom et adresse)"},
      {no_landlord, "export_mise_en_demeure", {{"id", "l"}}, "Renseignez d'abord le bailleur (nom et adresse)"},
      {letters(), "export_restitution_depot", {{"id", "l"}}, "Bail non terminé"},
      {letters(), "export_restitution_depot", {{"id", "fini"}}, "Restitution du dépôt non enregistrée"},
      {letters(), "export_restitution_depot", {{"id", "absent"}}, "Locataire introuvable"},
      {letters(), "export_regularisation", {{"id", "absent"}, {"annee", 2026}}, "Locataire introuvable"},
      {letters(), "export_regularisation", {{"id", "l"}, {"annee", 10000}}, "Année invalide"},
      {no_landlord, "export_regularisation", {{"id", "l"}, {"annee", 2026}},
       "Renseignez d'abord le bailleur (nom et adresse)"},
  };
  for (const auto& c : cases) {
    // Seeding sets the state without writing the state file, which is why the check after the loop
    // can expect none.
    seed(c.state);
    const CommandResult r = run(c.name, c.args);
    ASSERT_FALSE(r) << c.name << c.args.dump();
    EXPECT_EQ(r.error(), c.error) << c.name << c.args.dump();
  }
  // Checked once after all the rows: a single refusal that created the folder or saved the state
  // would show here.
  EXPECT_FALSE(fs::exists(exports()));
  EXPECT_FALSE(fs::exists(state_file()));
}

// Returned on time, one month late, two months and one day late: the
// deadline of 30 July, and 10 % of June's rent per month begun after it.
TEST_F(LettresTest, TheDepositStatementShowsDeductionsDeadlineAndPenalty) {
  // The lease ended on 30 June and the deadline is 30 July. A return on 30 August is exactly one
  // month late and costs 80; on 1 October two months have passed and a third has begun, so 3 × 80
  // = 240. The 80 is a tenth of the 800 rent without its charges.
  const struct {
    const char* date;
    const char* date_text;
    std::string penalty;  // empty: none
  } cases[] = {
      {"2026-07-30", "30 juillet 2026", ""},
      {"2026-08-30", "30 août 2026", "80,00 €"},
      {"2026-10-01", "1er octobre 2026", "240,00 €"},
  };
  for (const auto& c : cases) {
    seed(letters());
    // The line break in the label must be printed as a space, so that the deduction stays on one
    // row of the table. 1600 − 350 leaves the 1250 returned.
    const json retenues = json::array({{{"libelle", "Peinture\ndu séjour"}, {"montant", 350}}});
    // The return has to be recorded first, since the statement is refused without it. The later
    // dates lie after the clock's 10 July, so the delay is counted up to the recorded date, not up
    // to today.
    ASSERT_TRUE(run("restituer_depot", {{"id", "fini"}, {"date", c.date}, {"retenues", retenues}}));
    const std::string path = written("export_restitution_depot", {{"id", "fini"}});
    EXPECT_EQ(path, (exports() / "restitution-depot-fini.pdf").string());
    const std::string text = pdf_text(path);
    expect_parts(text, {"Restitution du dépôt de garantie", "Bail terminé le 30 juin 2026",
                        "Dépôt de garantie versé 1 600,00 €", "Retenue : Peinture du séjour -350,00 €",
                        "Montant restitué 1 250,00 €",
                        std::string("Date de la restitution : ") + c.date_text,
                        "Date limite de restitution : 30 juillet 2026 (un mois après la fin du bail"});
    // On time, the letter must leave the penalty out entirely rather than print a zero amount.
    if (c.penalty.empty()) {
      EXPECT_EQ(text.find("Majoration"), std::string::npos) << text;
    } else {
      // The amount appears twice, in the table and in the sentence that explains it, and both must
      // agree.
      expect_parts(text, {"Majoration pour restitution tardive " + c.penalty,
                          "il est majoré de " + c.penalty});
    }
  }
}

TEST_F(LettresTest, TheChargesStatementGivesTheBalanceAndItsMeaning) {
  seed(letters());
  // April to December: 275 days of 365 of 730 recoverable = 550,00 €;
  // provisions: April 90 (740 paid of 740), May 500 × 90 / 740 = 60,81.
  std::string path = written("export_regularisation", {{"id", "l"}, {"annee", 2026}});
  EXPECT_EQ(path, (exports() / "regularisation-charges-2026-l.pdf").string());
  std::string text = pdf_text(path);
  // The category is stored as "copro" and printed as "Copropriété". The balance is 550.00 − 150.81
  // = 399.19, still to be paid by the tenant.
  expect_parts(text, {"Régularisation des charges — année 2026", "Nature Libellé Montant",
                      "Copropriété Charges courantes 550,00 €",
                      "Total des charges récupérables 550,00 €",
                      "Provisions pour charges reçues 150,81 €", "Reste à payer 399,19 €",
                      "pendant six mois"});
  // Provisions beyond the charges: a refund.
  AppState s = letters();
  // A tenth of the former amount: 73 × 275 / 365 = 55. The provisions of 150.81 now exceed it by
  // 95.81, and the letter must word the balance as a refund instead of showing a negative sum to
  // pay.
  s.charges[0].recuperable = 73;
  seed(s);
  text = pdf_text(written("export_regularisation", {{"id", "l"}, {"annee", 2026}}));
  expect_parts(text, {"Total des charges récupérables 55,00 €", "À vous rembourser 95,81 €"});
  EXPECT_EQ(text.find("Reste à payer"), std::string::npos) << text;
}

// ---- sending ----

// A desktop that records the mailto: addresses it is handed.
class MailtoDesktop final : public DesktopLink {
 public:
  // Preparing a message must go through open_mailto alone, so the other two ways of opening
  // something fail if they are called.
  Status open(const fs::path&) override { return fail("unexpected"); }
  Status show_in_folder(const fs::path&) override { return fail("unexpected"); }
  Status open_mailto(const std::string& uri) override {
    uris.push_back(uri);
    return Status::success();
  }
  std::vector<std::string> uris;
};

// Puts a recording script named xdg-email at the front of PATH, so that sending can be checked
// without any mail program. The script writes the arguments it gets to a log, whose absence in
// turn shows that nothing was started.
class EmailTest : public LettresTest {
 protected:
  // The fake's folder comes first in PATH so that it wins over an installed xdg-email, and the
  // former PATH follows because the script itself needs mv and the PDF checks their tools. The
  // script learns where to write from the environment variable.
  EmailTest()
      : bin_(tmp_.path() / "bin"), log_(tmp_.path() / "xdg-email.log"),
        path_("PATH", (tmp_.path() / "bin").string() + ":" + std::string(getenv("PATH"))),
        log_env_("VERANDEL_FAKE_EMAIL_LOG", log_.string()) {
    fs::create_directories(bin_);
    // Each argument, then a NUL; the file appears whole once done.
    testing::write_file(bin_ / "xdg-email",
                        "#!/bin/sh\n"
                        "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$VERANDEL_FAKE_EMAIL_LOG.tmp\"\n"
                        "mv \"$VERANDEL_FAKE_EMAIL_LOG.tmp\" \"$VERANDEL_FAKE_EMAIL_LOG\"\n");
    // The script is written as a plain file and needs the execute bit before it can be started.
    fs::permissions(bin_ / "xdg-email", fs::perms::owner_all);
  }
  // The arguments the fake program received.
  std::vector<std::string> recorded() {
    // The program may still be running when the command has answered, so this polls for up to 500
    // × 10 ms = 5 seconds.
    for (int i = 0; i < 500 && !fs::exists(log_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> args;
    const std::string bytes = testing::read_file(log_);
    std::size_t start = 0;
    // Splits at each NUL, which no argument can contain. Spaces, line breaks and empty arguments
    // therefore survive as they were passed.
    for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
      args.push_back(bytes.substr(start, end - start));
    return args;
  }
  // Declared before the environment settings because members are initialised in this order and
  // log_env_ reads log_.
  fs::path bin_, log_;
  testing::ScopedEnv path_, log_env_;
};

TEST_F(EmailTest, TheMailProgramGetsEachPartAsItsOwnArgument) {
  seed(letters());
  // 800 is the whole of July, 700 + 100, so the document is a receipt in full and its subject says
  // "Quittance".
  ASSERT_TRUE(run("save_paiement", {{"payload", {{"id", "juil-2026"}, {"bien_id", "b"},
                                                 {"locataire_id", "l"}, {"mois", 7},
                                                 {"annee", 2026}, {"montant", 800},
                                                 {"statut", "paye"}}}}));
  // The file name keeps the first eight characters of the payment's id: "juil-2026" becomes
  // "juil-202", as the message below shows.
  const std::string receipt = written("export_quittance_pdf", {{"paiementId", "juil-2026"}});
  CommandResult r = run("preparer_email", {{"path", receipt}, {"id", "l"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(value_of(*r),
            "Votre messagerie s'ouvre : message à camille.martin@example.org, « Quittance de "
            "loyer — juillet 2026 », avec quittance-2026-07-juil-202.pdf en pièce jointe.");
  // The exact argument list, in order. The body stays one argument in spite of its line breaks,
  // and the attachment is given by its canonical path.
  const std::vector<std::string> expected = {
      "--utf8", "--subject", "Quittance de loyer — juillet 2026", "--body",
      "Bonjour,\n\nVeuillez trouver ci-joint votre quittance de loyer de juillet 2026.\n\n"
      "Cordialement,\nJeanne Dupont",
      "--attach", fs::canonical(receipt).string(), "--to", "camille.martin@example.org"};
  EXPECT_EQ(recorded(), expected);

  // A partial receipt and the letters get their own subjects.
  const struct {
    // The letters are written while this array is initialised, before the loop starts. The payment
    // of May covers 500 of 740, hence the subject of a partial receipt.
    std::string path;
    std::string subject;
  } documents[] = {
      {written("export_quittance_pdf", {{"paiementId", "mai-2026"}}),
       "Reçu de paiement partiel — mai 2026"},
      {written("export_avis_echeance", {{"id", "l"}, {"mois", 8}, {"annee", 2026}}),
       "Avis d'échéance — août 2026"},
      {written("export_relance", {{"id", "l"}}), "Relance — loyers impayés"},
      {written("export_mise_en_demeure", {{"id", "l"}}), "Mise en demeure de payer"},
      {written("export_regularisation", {{"id", "l"}, {"annee", 2026}}),
       "Régularisation des charges — année 2026"},
  };
  for (const auto& d : documents) {
    // Removes the previous log, otherwise recorded would return at once with the arguments of the
    // message before.
    fs::remove(log_);
    ASSERT_TRUE(run("preparer_email", {{"path", d.path}, {"id", "l"}})) << d.path;
    const std::vector<std::string> args = recorded();
    // Four options with their values and flags make nine arguments. The assertion protects the
    // indexing below, where 2 is the subject and 6 the attached file.
    ASSERT_EQ(args.size(), 9u) << d.path;
    EXPECT_EQ(args[2], d.subject);
    EXPECT_EQ(args[6], fs::canonical(d.path).string());
  }
}

TEST_F(EmailTest, RefusalsNeverStartTheMailProgram) {
  AppState s = letters();
  s.locataires[1].email = "";
  // The first address is really a link that asks for an attachment, and the second starts like a
  // command-line option. Neither may reach the mail program as a recipient.
  s.locataires.push_back({.id = "x", .bien_id = "b", .nom = "Piège",
                          .email = "mailto:a@b.org?attach=/etc/passwd", .actif = true});
  s.locataires.push_back({.id = "y", .bien_id = "b", .nom = "Option", .email = "--help@b.org",
                          .actif = true});
  seed(s);
  const std::string avis = written("export_avis_echeance", {{"id", "l"}, {"mois", 8}, {"annee", 2026}});
  // A file that does lie in exports but is no letter to a tenant, so it passes the folder check
  // and is refused for what it is.
  testing::write_file(exports() / "annee-2026.csv", "x");
  const std::string kRefused =
      "Seuls les fichiers écrits par Verandel dans son dossier exports s'ouvrent d'ici";
  // The letter belongs to l, yet the rows for ok, x and y expect an error about the address: the
  // address is checked before the link between document and tenant. The path with ".." starts
  // inside exports but leads out of it.
  const struct {
    std::string path, id, error;
  } cases[] = {
      {avis, "absent", "Locataire introuvable"},
      {avis, "ok", "Ce locataire n'a pas d'adresse e-mail"},
      {avis, "x", "Adresse e-mail du locataire invalide"},
      {avis, "y", "Adresse e-mail du locataire invalide"},
      {"/etc/passwd", "l", kRefused},
      {(exports() / ".." / "state.json").string(), "l", kRefused},
      {(exports() / "annee-2026.csv").string(), "l", "Ce document ne concerne pas ce locataire"},
  };
  for (const auto& c : cases) {
    const CommandResult r = run("preparer_email", {{"path", c.path}, {"id", c.id}});
    ASSERT_FALSE(r) << c.path << " " << c.id;
    EXPECT_EQ(r.error(), c.error) << c.path << " " << c.id;
  }
  // Another tenant's letter.
  s.locataires[1].email = "ajour@example.org";
  // With an address for ok, the same letter now gets as far as the tenant check and is refused
  // there.
  seed(s);
  const CommandResult other = run("preparer_email", {{"path", avis}, {"id", "ok"}});
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "Ce document ne concerne pas ce locataire");
  // A program started by mistake would need a moment to write its log, so the check for its
  // absence waits first.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(log_));
}

TEST_F(EmailTest, WithoutXdgEmailAMailtoGoesToTheDesktopWithoutTheFile) {
  seed(letters());
  const std::string avis = written("export_avis_echeance", {{"id", "l"}, {"mois", 8}, {"annee", 2026}});
  // This folder is never created, so the search in PATH finds no program at all. It is set after
  // the letter has been written.
  testing::ScopedEnv no_program("PATH", (tmp_.path() / "empty").string());
  CommandResult r = run("preparer_email", {{"path", avis}, {"id", "l"}});
  // Without the program and before this test supplies a desktop, there is no way left to open a
  // message.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Aucun programme de messagerie disponible (xdg-email introuvable)");

  MailtoDesktop desktop;
  ctx_.desktop = &desktop;
  r = run("preparer_email", {{"path", avis}, {"id", "l"}});
  ASSERT_TRUE(r) << r.error();
  // A mailto: address carries no attachment here, so the answer names the full path of the file
  // for the user to join by hand.
  EXPECT_EQ(value_of(*r), "Votre messagerie s'ouvre sans pièce jointe (xdg-email introuvable) : "
                          "joignez-y le fichier " + fs::canonical(avis).string() + ".");
  ASSERT_EQ(desktop.uris.size(), 1u);
  // Everything outside the plain characters is percent-encoded as UTF-8 bytes: "@" gives %40, "é"
  // gives %C3%A9, a line break %0A, and a space %20 rather than a plus sign.
  EXPECT_EQ(desktop.uris[0],
            "mailto:camille.martin%40example.org?subject=Avis%20d%27%C3%A9ch%C3%A9ance%20%E2%80%94"
            "%20ao%C3%BBt%202026&body=Bonjour%2C%0A%0AVeuillez%20trouver%20ci-joint%20l%27avis%20d%27"
            "%C3%A9ch%C3%A9ance%20d%27ao%C3%BBt%202026.%0A%0ACordialement%2C%0AJeanne%20Dupont");
  EXPECT_FALSE(fs::exists(log_));
}

}  // namespace
}  // namespace verandel
