/*
 * Checks the rent receipt written for a payment, from the formatting of its amount and file name
 * to the file on disk. The command finds the payment by its id, looks up its home and tenant for
 * their names, and writes a text file under exports/ without saving the workspace. The formatting
 * tests need no workspace, while the others seed one, run the command and look at the path or
 * error it returns and at the folder. The last tests cover private modes and what happens when
 * something else already stands at the receipt's place.
 */
#include "commands/quittance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "commands/record_commands.h"
#include "support/workspace_fixture.h"

namespace verandel {
namespace {

using testing::FaultyFileSystem;
using testing::read_file;

TEST(QuittanceFormatTest, AmountsHaveTwoDecimalsRoundedHalfToEven) {
  // 0.125 and 0.375 are exact in binary, so they are true ties: the first goes down to 0.12 and
  // the second up to 0.38, each to an even last digit. Negative zero keeps its sign, and values
  // that are not finite give a word instead of failing.
  const std::pair<double, const char*> cases[] = {
      {850, "850.00"},   {412.5, "412.50"}, {0.125, "0.12"}, {0.375, "0.38"},
      {-3.456, "-3.46"}, {1e21, "1000000000000000000000.00"}, {-0.0, "-0.00"},
      {std::numeric_limits<double>::infinity(), "inf"}, {std::nan(""), "NaN"}};
  for (const auto& [value, expected] : cases) EXPECT_EQ(format_amount(value), expected) << value;
}

TEST(QuittanceFormatTest, FileNameStaysOnePlainNameInsideExports) {
  struct Case {
    std::string id;
    std::uint32_t mois;
    std::int32_t annee;
    std::string expected;
  };
  // The id is cut to at most eight bytes, never inside a character: in "abcdefgé" the last letter
  // would take bytes 8 and 9, so only seven are kept. Slashes, backslashes and control characters
  // become underscores, which keeps "../../etc" inside the folder. The month is padded to two
  // digits but not cut. The last id is given its length because it contains a zero byte.
  const Case cases[] = {
      {"1a2b3c4d-0000-4000-8000-000000000000", 3, 2026, "quittance-2026-03-1a2b3c4d.txt"},
      {"abc", 12, 2026, "quittance-2026-12-abc.txt"},
      {"x", 123, -5, "quittance--5-123-x.txt"},
      {"", 1, 2026, "quittance-2026-01-.txt"},
      {"abcdefgé", 1, 2026, "quittance-2026-01-abcdefg.txt"},    // é would be cut in half
      {"abcdeféz", 1, 2026, "quittance-2026-01-abcdefé.txt"},    // é fits in eight bytes
      {"../../etc", 1, 2026, "quittance-2026-01-.._.._et.txt"},
      {std::string("a\\b\nc\0d", 7), 1, 2026, "quittance-2026-01-a_b_c_d.txt"},
  };
  for (const Case& c : cases) {
    Paiement p{.id = c.id, .mois = c.mois, .annee = c.annee};
    EXPECT_EQ(receipt_file_name(p), c.expected) << c.id;
  }
}

class ExportQuittanceTest : public testing::WorkspaceTest {};

TEST_F(ExportQuittanceTest, WritesTheReceiptAndAnswersItsPath) {
  // The id has more than eight characters, to show the cut in a real file name. The tenant's name
  // contains markup that must come out unchanged, because the receipt is plain text.
  seed(AppState{.biens = {{.id = "b", .nom = "T2 Gare"}},
                .locataires = {{.id = "l", .bien_id = "b", .nom = "Zoé <b>", .actif = true}},
                .paiements = {{.id = "1a2b3c4d-e", .bien_id = "b", .locataire_id = "l", .mois = 3,
                               .annee = 2026, .montant = 850, .statut = "paye"}}});
  Result<std::string> path = export_quittance("1a2b3c4d-e", ctx_);
  ASSERT_TRUE(path) << path.error();
  const auto expected_path = dir() / "exports" / "quittance-2026-03-1a2b3c4d.txt";
  EXPECT_EQ(*path, expected_path.string());
  EXPECT_EQ(read_file(expected_path),
            "QUITTANCE DE LOYER\n"
            "\n"
            "Bien : T2 Gare\n"
            "Locataire : Zoé <b>\n"
            "Période : 03/2026\n"
            "Montant : 850.00 EUR\n"
            "Statut : paye\n"
            "\n"
            "Document pédagogique Verandel Desktop.\n"
            "N'est pas un acte d'huissier. Velisse n'est pas agente Hoguet.\n");
  EXPECT_FALSE(std::filesystem::exists(state_file()));  // read-only command
}

TEST_F(ExportQuittanceTest, MissingLinksUseTheDefaultNames) {
  // No home or tenant exists for these ids, so the receipt falls back on general words instead of
  // failing. The month out of range and the spaces around the status are written as they stand.
  seed(AppState{.paiements = {{.id = "p", .bien_id = "?", .locataire_id = "?", .mois = 123,
                               .annee = 2026, .montant = 0.125, .statut = " x "}}});
  Result<std::string> path = export_quittance("p", ctx_);
  ASSERT_TRUE(path);
  const std::string text = read_file(*path);
  EXPECT_NE(text.find("Bien : Bien\nLocataire : Locataire\nPériode : 123/2026\n"
                      "Montant : 0.12 EUR\nStatut :  x \n"),
            std::string::npos)
      << text;
}

TEST_F(ExportQuittanceTest, UnknownPaymentAndFileFailures) {
  seed(AppState{.paiements = {{.id = "p1"}}});
  EXPECT_EQ(export_quittance("p2", ctx_).error(), "Paiement introuvable");
  // Ids are compared exactly: a leading space is not trimmed.
  EXPECT_EQ(export_quittance(" p1", ctx_).error(), "Paiement introuvable");
  // The payment is looked up before the folder is created, so an unknown id leaves no trace on
  // disk.
  EXPECT_FALSE(std::filesystem::exists(dir()));

  fs_.fail(FaultyFileSystem::Step::kCreateDirectories, EACCES);
  EXPECT_EQ(export_quittance("p1", ctx_).error(), "exports: Permission denied (os error 13)");
  // This replaces the failure set before: the folder can be created again and the error comes from
  // writing. The two prefixes tell the user which step failed.
  fs_.fail(FaultyFileSystem::Step::kWrite, ENOSPC);
  EXPECT_EQ(export_quittance("p1", ctx_).error(),
            "écriture quittance: No space left on device (os error 28)");
  fs_.heal();
  EXPECT_TRUE(export_quittance("p1", ctx_));
  // The name depends only on the payment, so a second export replaces the first receipt instead of
  // adding one.
  EXPECT_TRUE(export_quittance("p1", ctx_));  // the same file, rewritten
}

// The mask also keeps the setuid, setgid and sticky bits, so an unexpected one would fail the
// comparison. Links are followed here.
unsigned permissions(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST_F(ExportQuittanceTest, ReceiptsArePrivateWhateverTheUmask) {
  seed(AppState{.paiements = {{.id = "p1", .mois = 3, .annee = 2026}}});
  // With a umask of 0 nothing is taken away from the requested modes, so they must be right by
  // themselves. A failure prints the mask in decimal, 18 for 022.
  for (const mode_t mask : {mode_t{022}, mode_t{0}}) {
    testing::ScopedUmask umask(mask);
    // Starting without the folder makes the command create both levels again under each mask.
    std::filesystem::remove_all(dir());
    Result<std::string> first = export_quittance("p1", ctx_);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(permissions(dir()), 0700u) << mask;
    EXPECT_EQ(permissions(dir() / "exports"), 0700u) << mask;
    EXPECT_EQ(permissions(*first), 0600u) << mask;
    ::chmod(first->c_str(), 0644);  // left loose by an earlier version
    // Writing over an existing receipt must not inherit its mode: the 0644 just set has to become
    // 0600 again.
    ASSERT_TRUE(export_quittance("p1", ctx_));
    EXPECT_EQ(permissions(*first), 0600u) << mask;
  }
}

// A link or special file where the receipt or its folder goes is refused,
// and the file it leads to is left as it was; nothing waits on a FIFO.
TEST_F(ExportQuittanceTest, LinksAndSpecialFilesAreNotWrittenThrough) {
  seed(AppState{.paiements = {{.id = "p1", .mois = 3, .annee = 2026}}});
  const std::filesystem::path exports = dir() / "exports";
  const std::filesystem::path receipt = exports / "quittance-2026-03-p1.txt";
  // The file and the folder that the links lead to stand outside the exports folder, so any write
  // through a link can be seen in them.
  const std::filesystem::path victim = tmp_.path() / "victim.txt";
  const std::filesystem::path elsewhere = tmp_.path() / "elsewhere";
  const std::string refused_file =
      "écriture quittance: « " + receipt.string() +
      " » n’est pas un fichier ordinaire (lien ou fichier spécial) : Verandel n’y touche pas.";
  struct Case {
    const char* name;
    // The step runs later, once the folders have been rebuilt, and only captures paths by
    // reference. An ASSERT inside it ends the step alone, not the test.
    std::function<void()> prepare;
    // An empty message means that the export is expected to succeed.
    std::string message;
  };
  const Case cases[] = {
      {"receipt a link", [&] { std::filesystem::create_symlink(victim, receipt); }, refused_file},
      {"receipt a dangling link", [&] { std::filesystem::create_symlink(elsewhere / "x", receipt); },
       refused_file},
      {"receipt a FIFO", [&] { ASSERT_EQ(::mkfifo(receipt.c_str(), 0600), 0); }, refused_file},
      {"exports a link",
       [&] {
         // The real folder has to go first, because a link cannot be created where a name already
         // exists.
         std::filesystem::remove(exports);
         std::filesystem::create_directory_symlink(elsewhere, exports);
       },
       "exports: « " + exports.string() +
           " » est un lien symbolique et non un dossier : Verandel n’y écrit pas."},
      {"receipt a hard link", [&] { std::filesystem::create_hard_link(victim, receipt); }, ""},
  };
  for (const Case& c : cases) {
    // Everything is rebuilt for each case, so a link or FIFO left by one cannot affect the next.
    std::filesystem::remove_all(dir());
    std::filesystem::remove_all(elsewhere);
    std::filesystem::create_directories(exports);
    std::filesystem::create_directories(elsewhere);
    testing::write_file(victim, "précieux");
    c.prepare();
    Result<std::string> path = export_quittance("p1", ctx_);
    if (c.message.empty()) {
      // A hard link is an ordinary file and is not refused. The receipt must become a new file
      // under that name, since writing into the existing one would also change the victim checked
      // below.
      ASSERT_TRUE(path) << c.name << ": " << path.error();  // the receipt takes the name
      EXPECT_NE(read_file(receipt).find("QUITTANCE"), std::string::npos) << c.name;
    } else {
      // The conditional keeps error() from being called on a success, which would then show up as
      // an empty string against the expected message.
      EXPECT_EQ(path.ok() ? "" : path.error(), c.message) << c.name;
    }
    EXPECT_EQ(read_file(victim), "précieux") << c.name;
    // This covers the dangling link, whose target must not be created, and the linked exports
    // folder, where neither a receipt nor a temporary file may land.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << c.name;
    // Nothing half-written is left beside the receipt.
    for (const auto& entry : std::filesystem::directory_iterator(dir() / "exports"))
      EXPECT_EQ(entry.path(), receipt) << c.name;
  }
}

}  // namespace
}  // namespace verandel
