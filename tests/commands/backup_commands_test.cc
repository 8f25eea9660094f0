/*
 * Checks that a portfolio can be brought back from a snapshot or a backup file, and that a refused
 * attempt leaves everything as it was. Two states that differ in their site settings, landlord and
 * lists play the workspace in use and the backup, and the expected result is built by laying the
 * lists and chat of one over the other. Tests run the commands on the fixture's workspace, then
 * compare what is in memory, what is saved and which snapshots exist. The snapshot of the current
 * state must come before the replacement, so its content, reason and failure are checked as well.
 */
#include "commands/backup_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "store/json_reader.h"
#include "store/json_writer.h"
#include "store/snapshot_reasons.h"
#include "store/snapshots.h"
#include "support/json_value.h"
#include "support/temp_dir.h"
#include "support/view_tree.h"
#include "support/workspace_fixture.h"

namespace verandel {
namespace {

using testing::FaultyFileSystem;
using testing::read_file;
using testing::ScopedUmask;
using testing::value_of;
using testing::workspace_view;
using testing::write_file;

// lstat looks at the entry itself, so a link would not pass with the mode of the file it leads to.
// If the call fails, the zeroed struct gives 0, which matches no expected mode.
unsigned permissions(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

// The workspace in use: its own site link and landlord.
AppState current() {
  AppState s;
  // Each field that must survive a restore has a value different from the one in older(), so a
  // wrong copy shows up in the comparison.
  s.sync = SyncState{"https://site.example", "jeton-actuel", "2026-01-01 10:00 UTC", "", ""};
  s.bailleur = Bailleur{"Claire Martin", "3 rue Haute", "Lyon"};
  s.biens = {Bien{.id = "b1", .nom = "T2 Gare"}};
  s.locataires = {Locataire{.id = "l1", .bien_id = "b1", .nom = "Zoé", .loyer = 650}};
  s.chat = {ChatTurn{"user", "Bonjour"}};
  return s;
}

// An older portfolio, with other site settings and another landlord.
AppState older() {
  AppState s;
  s.sync = SyncState{"https://ancien.example", "jeton-ancien", "", "vieille erreur", ""};
  s.bailleur = Bailleur{"Ancien nom", "", ""};
  // There are two homes and no tenant here, against one of each in current(). A restore that
  // merged the lists instead of replacing them would leave Zoé behind.
  s.biens = {Bien{.id = "b7", .nom = "Maison"}, Bien{.id = "b8", .nom = "Studio"}};
  s.paiements = {Paiement{.id = "p", .bien_id = "b7", .locataire_id = "x", .mois = 2, .annee = 2025,
                          .montant = 800}};
  s.charges = {Charge{.id = "c", .bien_id = "b7", .montant = 90}};
  s.chat = {ChatTurn{"user", "Avant"}, ChatTurn{"velisse", "Réponse"}};
  return s;
}

// `target` with the four lists and the chat of `source`.
AppState taken(AppState target, const AppState& source) {
  // `target` is a copy, so the caller's state is untouched, and what is not assigned here keeps
  // the target's value, the site settings and landlord among them.
  target.biens = source.biens;
  target.locataires = source.locataires;
  target.paiements = source.paiements;
  target.charges = source.charges;
  target.chat = source.chat;
  return target;
}

std::vector<std::string> snapshot_files(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  // A folder not created yet counts as having no snapshots, whereas the iterator would throw on
  // it.
  if (!std::filesystem::exists(dir)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  // Directory order is unspecified, so the names are sorted to let two listings be compared.
  std::sort(names.begin(), names.end());
  return names;
}

class BackupCommandsTest : public testing::WorkspaceTest {
 protected:
  // A snapshot of `state` in snapshots/, as a pull before would have left.
  std::string keep_snapshot(const AppState& state) {
    std::string name;
    // The snapshot is written under the workspace lock, which is also what gives access to
    // `ws.snapshots`. The name leaves through the captured variable and the 0 only signals
    // success. On failure the test is marked failed and the name stays empty.
    Result<int> r = held_.with_lock([&](Workspace& ws) -> Result<int> {
      std::string buffer;
      Result<std::string> written = write_snapshot(state, ws.snapshots, fs_, buffer);
      if (!written) return fail(written.error());
      name = *written;
      return 0;
    });
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return name;
  }
  std::filesystem::path snapshots_dir() const { return dir() / "snapshots"; }
};

// The snapshot's lists and chat come back; the site settings (the token with
// them) and the landlord stay those of the workspace; what stood before is
// itself kept as a snapshot first.
TEST_F(BackupCommandsTest, RestoreTakesTheListsAndTheChatAfterASnapshotOfTheCurrentOnes) {
  // The older snapshot is written first, so the one that the restore makes is the newer and comes
  // first in the index.
  const std::string name = keep_snapshot(older());
  seed(current());
  CommandResult view = restore_snapshot(name, ctx_);
  ASSERT_TRUE(view) << view.error();

  const AppState expected = taken(current(), older());
  EXPECT_EQ(memory(), expected);
  EXPECT_EQ(saved(), expected);
  const std::vector<SnapshotInfo> index = snapshots();
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index[1].nom, name);
  // The kept file must match the previous state byte for byte, its token included, unlike an
  // export.
  EXPECT_EQ(read_file(snapshots_dir() / index[0].nom), write_state(current()));
  EXPECT_EQ(snapshot_reason(index[0].nom), SnapshotReason::restore) << index[0].nom;
  // One home and one tenant are the counts of current(). The restored snapshot would show 2 and 0.
  EXPECT_EQ(index[0].biens, 1u);
  EXPECT_EQ(index[0].locataires, 1u);
  EXPECT_EQ(value_of(*view), workspace_view(expected, index));
}

TEST_F(BackupCommandsTest, ARestoreThatCannotHappenChangesNothingAndKeepsNoSnapshot) {
  const std::string name = keep_snapshot(older());
  // The home lacks its name. The error points to column 30, the brace that closes the home,
  // because only there is the field known to be missing.
  write_file(snapshots_dir() / "state-20200101-000000.json", R"({"sync":{},"biens":[{"id":"b"}]})");
  // A real state file is put where "../state.json" leads, so the refusal must come from the form
  // of the name and not from a missing file.
  write_file(dir() / "state.json", write_state(current()));
  seed(current());
  struct Case {
    std::string nom;
    std::string expected;
  };
  // Several names reach an existing file or folder through a path, even an absolute one. They get
  // the same answer as an unknown snapshot, since only a plain snapshot name is accepted.
  const Case cases[] = {
      {"state-20200101-000001.json", "Sauvegarde introuvable"},
      {"../state.json", "Sauvegarde introuvable"},
      {"state.json", "Sauvegarde introuvable"},
      {"snapshots/" + name, "Sauvegarde introuvable"},
      {(snapshots_dir() / name).string(), "Sauvegarde introuvable"},
      {name + "/..", "Sauvegarde introuvable"},
      {"", "Sauvegarde introuvable"},
      {"state-20200101-000000.json", "missing field `nom` at line 1 column 30"},
      {"state-20200102-000000.json",
       "« " + (snapshots_dir() / "state-20200102-000000.json").string() +
           " » n’est pas un fichier ordinaire (lien ou fichier spécial) : Verandel n’y touche pas."},
  };
  // A link at a snapshot's name is refused, never followed.
  testing::TempDir outside;
  // The link leads to a valid backup, so a restore that followed it would succeed and the test
  // would notice.
  write_file(outside.path() / "autre.json", write_state(older()));
  std::filesystem::create_symlink(outside.path() / "autre.json",
                                  snapshots_dir() / "state-20200102-000000.json");
  // The listing is taken after the broken file and the link are in place, so any later difference
  // comes from a restore.
  const std::vector<std::string> files = snapshot_files(snapshots_dir());
  for (const Case& c : cases) {
    EXPECT_EQ(restore_snapshot(c.nom, ctx_).error(), c.expected) << c.nom;
    EXPECT_EQ(memory(), current()) << c.nom;
    EXPECT_EQ(snapshot_files(snapshots_dir()), files) << c.nom;
  }
  EXPECT_EQ(read_file(state_file()), write_state(current()));

  // Without the snapshot of the current portfolio, nothing is replaced.
  fs_.fail(FaultyFileSystem::Step::kWrite);
  // The name is valid this time, so the error can only come from keeping the current portfolio,
  // and the restore must stop there.
  EXPECT_EQ(restore_snapshot(name, ctx_).error(),
            "Sauvegarde locale impossible : No space left on device (os error 28)");
  EXPECT_EQ(memory(), current());
}

// An export is the state file without the token, private, in exports/; an
// import reads it back into another workspace, which keeps its own token.
TEST_F(BackupCommandsTest, AnExportReadsBackByImportWithoutItsToken) {
  // Under this umask a file created with default modes would be readable by all, so the private
  // modes checked below have to be set by the export itself.
  ScopedUmask loose(022);
  seed(older());
  Result<std::string> path = export_sauvegarde(ctx_);
  ASSERT_TRUE(path) << path.error();
  const std::filesystem::path file = *path;
  EXPECT_EQ(file.parent_path(), dir() / "exports");
  // The optional number at the end leaves room for several exports within the same second, as the
  // second one below may be.
  EXPECT_TRUE(std::regex_match(file.filename().string(),
                               std::regex(R"(verandel-\d{8}-\d{6}(-\d+)?\.json)")))
      << file;
  EXPECT_EQ(permissions(file), 0600u);
  EXPECT_EQ(permissions(file.parent_path()), 0700u);
  AppState without_token = older();
  without_token.sync.token.clear();
  EXPECT_EQ(read_file(file), write_state(without_token));
  // The token is removed from what is written, not from the workspace in use.
  EXPECT_EQ(memory().sync.token, "jeton-ancien");

  Result<std::string> again = export_sauvegarde(ctx_);
  ASSERT_TRUE(again) << again.error();
  EXPECT_NE(*again, *path);  // never written over
  EXPECT_TRUE(std::filesystem::exists(file));

  seed(current());
  CommandResult view = import_sauvegarde(file.string(), ctx_);
  ASSERT_TRUE(view) << view.error();
  const AppState expected = taken(current(), older());
  EXPECT_EQ(memory(), expected);
  EXPECT_EQ(saved(), expected);
  const std::vector<SnapshotInfo> index = snapshots();
  // The only snapshot is the one made by the import: exporting twice left none.
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(read_file(snapshots_dir() / index[0].nom), write_state(current()));
  EXPECT_EQ(snapshot_reason(index[0].nom), SnapshotReason::import) << index[0].nom;
  EXPECT_EQ(value_of(*view)["snapshots"][0]["nom"], index[0].nom);
}

TEST_F(BackupCommandsTest, AnImportThatCannotBeReadChangesNothing) {
  testing::TempDir elsewhere;
  const std::filesystem::path bad = elsewhere.path() / "bad.json";
  // Column 102 is the end of the second `id` key. The repeated field is refused there instead of
  // replacing the first value.
  write_file(bad, R"({"sync":{},"paiements":[{"id":"p","bien_id":"b","locataire_id":"l","mois":1,"annee":1,"montant":1,"id":"q"}]})");
  const std::filesystem::path fifo = elsewhere.path() / "fifo.json";
  // Nothing ever writes to this FIFO, so an import that opened it in the ordinary blocking way
  // would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::filesystem::path huge = elsewhere.path() / "huge.json";
  { std::ofstream(huge) << "{"; }
  // Growing the file by its size alone puts it one byte over the limit without writing 64 Mio of
  // data.
  std::filesystem::resize_file(huge, kMaxBackupBytes + 1);
  const auto not_a_file = [](const std::filesystem::path& p) {
    return "« " + p.string() + " » n’est pas un fichier ordinaire : choisissez un fichier de sauvegarde "
           "Verandel.";
  };
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {bad.string(), "duplicate field `id` at line 1 column 102"},
      {(elsewhere.path() / "absent.json").string(),
       "Fichier introuvable : « " + (elsewhere.path() / "absent.json").string() + " »."},
      {elsewhere.path().string(), not_a_file(elsewhere.path())},
      {fifo.string(), not_a_file(fifo)},
      {"/dev/null", not_a_file("/dev/null")},
      {huge.string(), "Lecture de « " + huge.string() + " » : « " + huge.string() +
                          " » dépasse 64 Mio : Verandel ne le lit pas."},
  };
  seed(current());
  for (const Case& c : cases) {
    EXPECT_EQ(import_sauvegarde(c.path, ctx_).error(), c.expected) << c.path;
    EXPECT_EQ(memory(), current()) << c.path;
  }
  // seed() has written nothing to disk, so a folder here could only come from an import that went
  // too far.
  EXPECT_FALSE(std::filesystem::exists(dir()));  // no snapshot, no save

  // More records than the application is built for are refused before any
  // is read; as many are read (and here refused for what they lack).
  const std::filesystem::path many = elsewhere.path() / "many.json";
  // The records are shared between homes and chat turns, so neither list passes the limit alone
  // and the refusal proves that they are added up. With 200001, there are 100000 homes and 100001
  // turns.
  for (const std::size_t count : {kMaxRecords + 1, kMaxRecords}) {
    std::string text = R"({"sync":{},"biens":[{})";
    for (std::size_t i = 1; i < count / 2; ++i) text += ",{}";
    text += R"(],"chat":[{})";
    for (std::size_t i = count / 2 + 1; i < count; ++i) text += ",{}";
    text += "]}";
    write_file(many, text);
    const std::string error = import_sauvegarde(many.string(), ctx_).error();
    if (count > kMaxRecords) {
      EXPECT_EQ(error, "Sauvegarde trop volumineuse : 200\u202F000 enregistrements au plus");
    } else {
      // The first 19 characters are the message without its position. Reaching this error shows
      // that exactly the maximum passes the count and goes on to be read.
      EXPECT_EQ(error.substr(0, 19), "missing field `id` ");
    }
    EXPECT_EQ(memory(), current());
  }

  // A link to a backup file is followed: it is the user's own choice.
  write_file(elsewhere.path() / "ok.json", write_state(older()));
  std::filesystem::create_symlink(elsewhere.path() / "ok.json", elsewhere.path() / "lien.json");
  ASSERT_TRUE(import_sauvegarde((elsewhere.path() / "lien.json").string(), ctx_));
  EXPECT_EQ(memory(), taken(current(), older()));
}

}  // namespace
}  // namespace verandel
