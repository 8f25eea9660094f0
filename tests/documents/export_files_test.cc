/*
 * Covers which paths may be handed to the desktop, and the two commands that hand them over. SetUp
 * fills an exports folder with accepted files and with near misses that differ from them in one
 * respect, such as a link, a file type or a place. One test gives paths straight to
 * checked_export_file; the other goes through ouvrir_export and afficher_export with a recording
 * desktop placed in ctx_, and compares what reached it.
 */
#include "documents/export_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "support/workspace_fixture.h"

namespace verandel {
namespace {

namespace fs = std::filesystem;

// The desktop as the window gives it, recording what it was handed.
class RecordingDesktop final : public DesktopLink {
 public:
  Status open(const fs::path& file) override {
    opened.push_back(file);
    return answer;
  }
  Status show_in_folder(const fs::path& file) override {
    shown.push_back(file);
    return answer;
  }
  std::vector<fs::path> opened, shown;
  // Left at its default it means success; a test assigns a failure to see it come back through the
  // command.
  Status answer;
};

const std::string kRefused =
    "Seuls les fichiers écrits par Verandel dans son dossier exports s'ouvrent d'ici";

class ExportFilesTest : public testing::WorkspaceTest {
 protected:
  void SetUp() override {
    fs::create_directories(exports() / "2026");
    for (const char* name : {"quittance.pdf", "annee.csv", "quittance.txt", "script.sh",
                             "2026/deep.pdf", "sans-extension"}) {
      testing::write_file(exports() / name, "x");
    }
    // These two have an accepted extension, so only their place outside exports can get them
    // refused.
    testing::write_file(dir() / "state.pdf", "x");
    testing::write_file(tmp_.path() / "secret.pdf", "x");
    fs::create_symlink(tmp_.path() / "secret.pdf", exports() / "escape.pdf");
    fs::create_symlink(exports() / "quittance.pdf", exports() / "alias.pdf");
    // The target is relative, so it resolves beside the link, to exports/script.sh. The link's own
    // name ends in .pdf: the extension has to be judged on the resolved file.
    fs::create_symlink("script.sh", exports() / "masked.pdf");
    fs::create_directory(exports() / "dossier.pdf");
    // A FIFO exists under an accepted name without being a regular file, and a plain open for
    // reading would wait for a writer.
    ASSERT_EQ(::mkfifo((exports() / "fifo.pdf").c_str(), 0600), 0);
  }
  fs::path exports() const { return dir() / "exports"; }
  RecordingDesktop desktop_;
};

TEST_F(ExportFilesTest, OnlyRegularFilesTheApplicationWritesInsideExports) {
  const fs::path e = exports();
  // The last entry gives its length, 4, to keep the NUL: read as a C string, that path would stop
  // at quittance.pdf and look acceptable.
  const struct {
    std::string path;
    std::string resolved;  // empty: refused
  } cases[] = {
      {(e / "quittance.pdf").string(), (e / "quittance.pdf").string()},
      {(e / "annee.csv").string(), (e / "annee.csv").string()},
      {(e / "quittance.txt").string(), (e / "quittance.txt").string()},
      {(e / "2026" / "deep.pdf").string(), (e / "2026" / "deep.pdf").string()},
      {(e / "2026" / ".." / "annee.csv").string(), (e / "annee.csv").string()},
      {(e / "alias.pdf").string(), (e / "quittance.pdf").string()},  // a link that stays inside
      {(e / "escape.pdf").string(), ""},                              // a link that leaves
      {(e / "masked.pdf").string(), ""},                              // a link to a script
      {(e / "script.sh").string(), ""},
      {(e / "sans-extension").string(), ""},
      {(e / "dossier.pdf").string(), ""},
      {(e / "fifo.pdf").string(), ""},
      {(e / "absent.pdf").string(), ""},
      {(e / ".." / "state.pdf").string(), ""},
      {(tmp_.path() / "secret.pdf").string(), ""},
      {e.string(), ""},
      {"/etc/passwd", ""},
      {"quittance.pdf", ""},
      {"", ""},
      {std::string(e / "quittance.pdf") + std::string("\0.sh", 4), ""},
  };
  for (const auto& c : cases) {
    Result<fs::path> file = checked_export_file(c.path, e);
    if (c.resolved.empty()) {
      // error() is read only on a failure; a path wrongly accepted shows up in the message with
      // what it resolved to.
      EXPECT_EQ(file.ok() ? "accepted " + file->string() : file.error(), kRefused) << c.path;
    } else {
      ASSERT_TRUE(file) << c.path;
      // The expected path is made canonical too, since the temporary directory may itself be
      // reached through a link.
      EXPECT_EQ(file->string(), fs::canonical(c.resolved).string()) << c.path;
    }
  }
  // The exports folder itself a link to elsewhere: nothing in it is opened.
  const fs::path elsewhere = tmp_.path() / "elsewhere";
  // After the move and the link, the same path still leads to the same regular file, so only the
  // link in place of the folder can cause the refusal.
  fs::rename(e, elsewhere);
  fs::create_directory_symlink(elsewhere, e);
  EXPECT_EQ(checked_export_file((e / "quittance.pdf").string(), e).error(), kRefused);
}

TEST_F(ExportFilesTest, TheDesktopGetsOnlyCheckedFiles) {
  ctx_.desktop = &desktop_;
  const fs::path pdf = fs::canonical(exports() / "quittance.pdf");
  // The alias goes in and its target must come out: the desktop receives the resolved path, not
  // the one given.
  Result<std::string> opened = ouvrir_export((exports() / "alias.pdf").string(), ctx_);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(*opened, pdf.string());
  Result<std::string> shown = afficher_export((exports() / "annee.csv").string(), ctx_);
  ASSERT_TRUE(shown) << shown.error();
  EXPECT_EQ(desktop_.opened, std::vector<fs::path>{pdf});
  EXPECT_EQ(desktop_.shown, std::vector<fs::path>{fs::canonical(exports() / "annee.csv")});

  EXPECT_EQ(ouvrir_export((exports() / "escape.pdf").string(), ctx_).error(), kRefused);
  EXPECT_EQ(afficher_export("/etc/passwd", ctx_).error(), kRefused);
  // Still one open and one show from above: the refused calls never reached the desktop.
  EXPECT_EQ(desktop_.opened.size() + desktop_.shown.size(), 2u);

  desktop_.answer = fail("Aucune application pour ce fichier");
  EXPECT_EQ(ouvrir_export(pdf.string(), ctx_).error(), "Aucune application pour ce fichier");

  ctx_.desktop = nullptr;
  EXPECT_EQ(ouvrir_export(pdf.string(), ctx_).error(),
            "Ouverture de fichiers indisponible sans la fenêtre");
}

}  // namespace
}  // namespace verandel
