/*
 * Checks how a workspace is saved to state.json and loaded again, on real files below a temporary
 * HOME. A save makes the data directory private, writes state.json.tmp and renames it over
 * state.json, so a failure on the way leaves the previous save in place. A load that cannot read
 * the file gives the default workspace and sets a flag, and the next persist then moves the
 * unreadable file aside before writing. FaultyFileSystem makes a chosen step fail or runs a hook
 * just before the rename. A workspace keeps a lock after saving, so tests that save from a second
 * one first clear the first one's lock.
 */
#include "store/persist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <regex>

#include "store/json_writer.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

namespace verandel {
namespace {

using testing::FaultyFileSystem;
using testing::read_file;
using testing::ScopedEnv;
using testing::ScopedUmask;
using testing::TempDir;
using testing::write_file;

// stat follows links, so for a link this gives the permissions of its target. The mask keeps the
// nine rwx bits and drops the file type.
unsigned permissions(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

TEST(DataDirTest, FollowsAppdataThenHomeThenWorkingDirectory) {
  struct Case {
    std::optional<std::string> appdata, home;
    std::string expected;
  };
  // nullopt means unset, which differs from empty. An empty APPDATA still wins over HOME and gives
  // a relative path, and an empty HOME gives ".verandel-desktop" where an unset one gives
  // "./.verandel-desktop".
  const Case cases[] = {
      {"/x/app", "/home/u", "/x/app/Verandel/Desktop"},
      {"/x/app/", std::nullopt, "/x/app/Verandel/Desktop"},
      {"", "/home/u", "Verandel/Desktop"},
      {std::nullopt, "/home/u", "/home/u/.verandel-desktop"},
      {std::nullopt, "", ".verandel-desktop"},
      {std::nullopt, std::nullopt, "./.verandel-desktop"},
      {"\xff\xfe", "/home/u", "/home/u/.verandel-desktop"},  // not Unicode: as if unset
  };
  for (const Case& c : cases) {
    ScopedEnv appdata("APPDATA", c.appdata);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(data_dir().string(), c.expected);
  }
}

TEST(NowTest, IsUtcMinuteText) {
  const std::string text = now();
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2} UTC)"))) << text;
  ScopedEnv tz("TZ", "Pacific/Kiritimati");  // UTC+14: the local zone must not matter
  const std::time_t t = std::time(nullptr);
  std::tm utc{};
  // gmtime_r ignores TZ, so the expected text is UTC even under the zone set above.
  gmtime_r(&t, &utc);
  char expected[32];
  std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M UTC", &utc);
  const std::string again = now();
  if (again != expected) {  // a minute may have turned in between
    // The first 13 characters are the date and hour, as in "2026-01-05 10"; a text in local time
    // would be 14 hours off and still differ there.
    EXPECT_EQ(again.substr(0, 13), std::string(expected).substr(0, 13));
  }
}

class PersistTest : public ::testing::Test {
 protected:
  // With APPDATA unset, data_dir() goes by HOME, so saves land in the test's own temporary
  // directory and not in the user's.
  PersistTest() : home_("HOME", tmp_.path().string()), appdata_("APPDATA", std::nullopt) {}
  std::filesystem::path dir() const { return tmp_.path() / ".verandel-desktop"; }
  std::filesystem::path state_file() const { return dir() / "state.json"; }

  // The name is what tells two saves apart; the fields not named here keep their defaults.
  static Workspace sample(const std::string& name) {
    Workspace ws;
    ws.state.biens.push_back(Bien{.id = "b1", .nom = name});
    return ws;
  }

  // Must stay declared before home_: members are initialised in declaration order, and home_ takes
  // its value from this path.
  TempDir tmp_;
  ScopedEnv home_;
  ScopedEnv appdata_;
};

TEST_F(PersistTest, FirstSaveCreatesPrivateFileAndLeavesNoTemporary) {
  Workspace ws = sample("T2 Gare");
  ASSERT_TRUE(persist(ws));
  // The file must hold the writer's text byte for byte, with nothing added around it.
  EXPECT_EQ(read_file(state_file()), write_state(ws.state));
  EXPECT_EQ(permissions(state_file()), 0600u);
  EXPECT_FALSE(std::filesystem::exists(dir() / "state.json.tmp"));
}

TEST_F(PersistTest, ExistingLooseFileBecomesPrivateAndLeftoverTemporaryIsReplaced) {
  std::filesystem::create_directories(dir());
  write_file(state_file(), "{}");
  ::chmod(state_file().c_str(), 0644);
  // What an interrupted save would leave behind. The next save must neither stop at it nor keep
  // any of its bytes.
  write_file(dir() / "state.json.tmp", "half a save");
  Workspace ws = sample("Studio");
  ASSERT_TRUE(persist(ws));
  EXPECT_EQ(permissions(state_file()), 0600u);
  EXPECT_EQ(read_file(state_file()), write_state(ws.state));
  EXPECT_FALSE(std::filesystem::exists(dir() / "state.json.tmp"));
}

TEST_F(PersistTest, DirectoryAndFilesArePrivateWhateverTheUmask) {
  // With a umask of 022 default modes would end as 0755 and 0644, with 0 as 0777 and 0666. Only
  // modes set explicitly give 0700 and 0600 under both.
  for (const mode_t mask : {mode_t{022}, mode_t{0}}) {
    ScopedUmask umask(mask);
    // Removed so that the directory is created anew under this umask.
    std::filesystem::remove_all(dir());
    Workspace ws = sample("T2");
    ASSERT_TRUE(persist(ws));
    EXPECT_EQ(permissions(dir()), 0700u) << mask;
    EXPECT_EQ(permissions(state_file()), 0600u) << mask;
    // The temporary is private from its creation: seen mid-save.
    FaultyFileSystem fs;
    // The hook runs once the temporary is written and before it takes the name state.json. A check
    // after the save alone would miss a file that was open to others for a moment and tightened
    // later.
    fs.before_rename = [&](const auto& from, const auto&) { EXPECT_EQ(permissions(from), 0600u) << mask; };
    ASSERT_TRUE(persist(ws, fs));
  }
  // A data directory an earlier version left open becomes private.
  ::chmod(dir().c_str(), 0755);
  Workspace ws = sample("T3");
  ASSERT_TRUE(persist(ws));
  EXPECT_EQ(permissions(dir()), 0700u);
}

// A link, hard link or FIFO left where the temporary goes is replaced: the
// save lands in state.json and no other file is written or waited on.
TEST_F(PersistTest, LeftoverAtTheTemporaryIsNeverWrittenThrough) {
  const std::filesystem::path temp = dir() / "state.json.tmp";
  const std::filesystem::path victim = tmp_.path() / "victim.txt";
  // Each leftover would do its own harm if it were simply opened for writing: the link and the
  // hard link would overwrite the victim, the FIFO would block until a reader came, and the
  // dangling link would create "absent".
  const std::function<void()> leftovers[] = {
      [&] { std::filesystem::create_symlink(victim, temp); },
      [&] { std::filesystem::create_hard_link(victim, temp); },
      [&] { ASSERT_EQ(::mkfifo(temp.c_str(), 0600), 0); },
      [&] { std::filesystem::create_symlink(tmp_.path() / "absent", temp); },
  };
  for (const auto& leave : leftovers) {
    // Clears the previous round's leftover and save. The victim lies outside this directory, so it
    // is written again below.
    std::filesystem::remove_all(dir());
    std::filesystem::create_directories(dir());
    write_file(victim, "précieux");
    ::chmod(victim.c_str(), 0644);
    leave();
    Workspace ws = sample("Après");
    ASSERT_TRUE(persist(ws));
    EXPECT_EQ(read_file(victim), "précieux");
    // Contents alone would not show a chmod made through the link; the mode must still be the 0644
    // set above.
    EXPECT_EQ(permissions(victim), 0644u);
    EXPECT_FALSE(std::filesystem::exists(tmp_.path() / "absent"));
    EXPECT_EQ(read_file(state_file()), write_state(ws.state));
    EXPECT_EQ(std::filesystem::status(state_file()).type(), std::filesystem::file_type::regular);
    // symlink_status looks at the link itself. A plain exists(temp) follows it and would report a
    // dangling link as absent.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temp)));
  }
}

TEST_F(PersistTest, SymlinkedDataDirectoryIsRefused) {
  std::filesystem::create_directories(tmp_.path() / "elsewhere");
  std::filesystem::create_directory_symlink(tmp_.path() / "elsewhere", dir());
  Workspace ws = sample("A");
  EXPECT_EQ(persist(ws).error(), "Dossier local: « " + dir().string() +
                                     " » est un lien symbolique et non un dossier : Verandel n’y écrit pas.");
  // The refusal must come before anything is written: the link's target stays empty.
  EXPECT_TRUE(std::filesystem::is_empty(tmp_.path() / "elsewhere"));
}

// One workspace saves through the same text buffer each time: a save after
// the workspace grew or shrank holds exactly its own text.
TEST_F(PersistTest, EverySaveOfOneWorkspaceWritesExactlyItsOwnText) {
  Workspace ws = sample("Premier");
  ASSERT_TRUE(persist(ws));
  // The text grows from 1 record to 41 and then shrinks to 1 again. If the buffer kept its old
  // end, the last file would have trailing records after the short text.
  for (int i = 0; i < 40; ++i) {
    ws.state.biens.push_back(Bien{.id = "b" + std::to_string(i + 2), .nom = "Lot " + std::to_string(i)});
  }
  ASSERT_TRUE(persist(ws));
  EXPECT_EQ(read_file(state_file()), write_state(ws.state));
  ws.state.biens.resize(1);
  ASSERT_TRUE(persist(ws));
  EXPECT_EQ(read_file(state_file()), write_state(ws.state));
}

TEST_F(PersistTest, PlainFileWhereTheDirectoryShouldBe) {
  write_file(dir(), "not a directory");
  Workspace ws = sample("A");
  Status s = persist(ws);
  // The path exists but is no directory, so creating it fails with EEXIST. The message joins the
  // step, the system's text and the error number.
  EXPECT_EQ(s.error(), "Dossier local: File exists (os error 17)");
}

TEST_F(PersistTest, DirectoryWhereTheTemporaryShouldBeKeepsThePreviousSave) {
  Workspace first = sample("Avant");
  ASSERT_TRUE(persist(first));
  first.lock = {};  // let go: the workspaces below are the directory's next writers
  // A directory in the temporary's place is not cleared away as a leftover file is, so the save
  // has to fail.
  std::filesystem::create_directories(dir() / "state.json.tmp");
  Workspace second = sample("Après");
  Status s = persist(second);
  // The failure belongs to the writing step, before the rename, which is why state.json still
  // holds the first text.
  EXPECT_EQ(s.error(), "Écriture: Is a directory (os error 21)");
  EXPECT_EQ(read_file(state_file()), write_state(first.state));
}

TEST_F(PersistTest, InjectedFailuresNameTheirStepAndKeepThePreviousSave) {
  struct Case {
    FaultyFileSystem::Step step;
    int err;
    std::string expected;
  };
  // One case for each step of a save, with the prefix its message must carry: the directory, the
  // writing, the rename.
  const Case cases[] = {
      {FaultyFileSystem::Step::kCreateDirectories, EACCES,
       "Dossier local: Permission denied (os error 13)"},
      {FaultyFileSystem::Step::kWrite, ENOSPC, "Écriture: No space left on device (os error 28)"},
      {FaultyFileSystem::Step::kRename, EXDEV, "Rename: Invalid cross-device link (os error 18)"},
  };
  Workspace first = sample("Avant");
  ASSERT_TRUE(persist(first));
  first.lock = {};  // let go: the workspaces below are the directory's next writers
  for (const Case& c : cases) {
    // A new file system and workspace for each case, so that a fault armed for one step does not
    // reach the next case.
    FaultyFileSystem fs;
    fs.fail(c.step, c.err);
    Workspace ws = sample("Après");
    EXPECT_EQ(persist(ws, fs).error(), c.expected);
    EXPECT_EQ(read_file(state_file()), write_state(first.state));
  }
}

TEST_F(PersistTest, KilledBeforeTheRenameTheNextStartLoadsThePreviousSave) {
  Workspace first = sample("Avant");
  ASSERT_TRUE(persist(first));
  first.lock = {};  // let go: the workspaces below are the directory's next writers
  FaultyFileSystem fs;
  bool reached = false;
  fs.before_rename = [&](const auto& from, const auto&) {
    // The complete temporary exists; a crash here must lose nothing.
    reached = true;
    EXPECT_EQ(from.filename(), "state.json.tmp");
    // Loading during another workspace's save must read state.json alone and take nothing from the
    // finished temporary beside it.
    EXPECT_EQ(load_workspace_file().state, first.state);
  };
  // The failed rename stands for the kill: the temporary was written, but it never replaced
  // state.json.
  fs.fail(FaultyFileSystem::Step::kRename, EIO);
  Workspace second = sample("Après");
  EXPECT_FALSE(persist(second, fs));
  // Without this check a hook that never ran would skip its own expectations in silence, and the
  // test would pass on any earlier failure.
  EXPECT_TRUE(reached);
  Workspace loaded = load_workspace_file();
  EXPECT_EQ(loaded.state, first.state);
  EXPECT_FALSE(loaded.set_aside_state_file);
}

TEST_F(PersistTest, LoadFallsBackToTheDefaultWorkspaceWithoutTouchingTheFile) {
  struct Case {
    std::string bytes;
    bool set_aside;
  };
  // Each text is refused for its own reason: empty, a byte order mark in front, no "sync", a month
  // given as a string, text after the end, and a byte that is not UTF-8.
  const Case cases[] = {
      {"", true},
      {"\xEF\xBB\xBF{\"sync\":{}}", true},
      {"{}", true},
      {"{\"sync\":{},\"paiements\":[{\"id\":\"p\",\"bien_id\":\"b\",\"locataire_id\":\"l\","
       "\"mois\":\"3\",\"annee\":2026,\"montant\":1}]}",
       true},
      {"{\"sync\":{}} x", true},
      {"{\"sync\":{\"base_url\":\"\xff\"}}", true},
  };
  std::filesystem::create_directories(dir());
  for (const Case& c : cases) {
    write_file(state_file(), c.bytes);
    Workspace ws = load_workspace_file();
    EXPECT_EQ(ws.state, AppState{});
    EXPECT_EQ(ws.set_aside_state_file, c.set_aside);
    // Loading only sets the flag. The move waits for the first save, so a start without a save
    // leaves the file as it was.
    EXPECT_EQ(read_file(state_file()), c.bytes);
  }
}

// A FIFO in place of state.json must not hold start-up: it is unreadable,
// and set aside by the first save like any unreadable file.
TEST_F(PersistTest, FifoInPlaceOfTheStateFileDoesNotHoldStartUp) {
  std::filesystem::create_directories(dir());
  ASSERT_EQ(::mkfifo(state_file().c_str(), 0600), 0);
  // Opening a FIFO for reading normally waits for a writer, and none exists here; a blocking open
  // would hang the test at this line.
  Workspace ws = load_workspace_file();
  EXPECT_EQ(ws.state, AppState{});
  EXPECT_TRUE(ws.set_aside_state_file);
  ws.state.biens.push_back(Bien{.id = "b", .nom = "Nouveau"});
  ASSERT_TRUE(persist(ws));
  EXPECT_EQ(read_file(state_file()), write_state(ws.state));
}

TEST_F(PersistTest, MissingFileIsAFirstStartAndCreatesNothing) {
  Workspace ws = load_workspace_file();
  EXPECT_EQ(ws.state, AppState{});
  EXPECT_EQ(ws.state.sync.base_url, kDefaultSiteUrl);
  // A missing file is not an unreadable one: there is nothing to keep, so the flag stays false.
  EXPECT_FALSE(ws.set_aside_state_file);
  EXPECT_FALSE(std::filesystem::exists(dir()));
}

TEST_F(PersistTest, OnlySyncObjectIsTheDefaultWorkspace) {
  std::filesystem::create_directories(dir());
  // The smallest file that loads: "sync" must be present but may be empty, the lists may be
  // absent, and white space around the object is accepted. Compare "{}", which is refused above.
  write_file(state_file(), " {\"sync\": {}}\n");
  Workspace ws = load_workspace_file();
  EXPECT_EQ(ws.state, AppState{});
  EXPECT_FALSE(ws.set_aside_state_file);
}

TEST_F(PersistTest, UnreadableFileIsSetAsideBeforeTheFirstSaveAndSurvivesLaterSaves) {
  std::filesystem::create_directories(dir());
  const std::string original = "{\"sync\": {}, \"biens\": [ oops";
  write_file(state_file(), original);
  Workspace ws = load_workspace_file();
  ASSERT_TRUE(ws.set_aside_state_file);
  ws.state.biens.push_back(Bien{.id = "b", .nom = "Nouveau"});
  ASSERT_TRUE(persist(ws));
  // The second save finds a readable state.json of its own and must not set that aside too, hence
  // the single file expected below.
  ASSERT_TRUE(persist(ws));

  std::vector<std::filesystem::path> aside;
  for (const auto& entry : std::filesystem::directory_iterator(dir()))
    if (entry.path().filename().string().starts_with("state.json.unreadable-")) aside.push_back(entry.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(std::regex_match(aside[0].filename().string(),
                               std::regex(R"(state\.json\.unreadable-\d{8}-\d{6})")));
  EXPECT_EQ(read_file(aside[0]), original);
  EXPECT_EQ(read_file(state_file()), write_state(ws.state));
}

TEST_F(PersistTest, SetAsideNameTakesANumberWhenTaken) {
  std::filesystem::create_directories(dir());
  // Each round puts unreadable bytes over the last save and loads a new workspace, so both rounds
  // set a file aside, often within one second.
  for (const char* bytes : {"first bad", "second bad"}) {
    write_file(state_file(), bytes);
    Workspace ws = load_workspace_file();
    ASSERT_TRUE(persist(ws));
  }
  std::vector<std::string> contents;
  for (const auto& entry : std::filesystem::directory_iterator(dir()))
    if (entry.path().filename().string().starts_with("state.json.unreadable-"))
      contents.push_back(read_file(entry.path()));
  // Directory order is unspecified, so the contents are sorted before they are compared.
  std::sort(contents.begin(), contents.end());
  // Both survive (within the same second the second one gets "-2").
  EXPECT_EQ(contents, (std::vector<std::string>{"first bad", "second bad"}));
}

TEST_F(PersistTest, SetAsideThatFailsOverwritesNothing) {
  std::filesystem::create_directories(dir());
  write_file(state_file(), "garbage");
  Workspace ws = load_workspace_file();
  FaultyFileSystem fs;
  // The last argument limits the fault to one rename. Setting the file aside is the first rename
  // of this save, so that is the one that fails.
  fs.fail(FaultyFileSystem::Step::kRename, EACCES, 1);
  EXPECT_EQ(persist(ws, fs).error(), "Rename: Permission denied (os error 13)");
  // Had the save gone on after the failed move, its own rename would have replaced the only copy
  // of these bytes.
  EXPECT_EQ(read_file(state_file()), "garbage");
  // The flag is cleared only once the move succeeds, so the next save tries it again.
  EXPECT_TRUE(ws.set_aside_state_file);
  ASSERT_TRUE(persist(ws, fs));  // healed: set aside, then saved
  EXPECT_EQ(read_file(state_file()), write_state(ws.state));
}

}  // namespace
}  // namespace verandel
