/*
 * Checks the folder of dated state copies: how they are named, written, listed, limited to twenty
 * and read back. write_snapshot adds a file and updates the caller's index, newest first, and
 * removes what exceeds the limit. index.json keeps the counts on disk, so that read_snapshot_index
 * opens only files that changed. Tests often compare the index in memory with the one read back,
 * because the two must stay equal. The time is passed in, which makes each name predictable.
 */
#include "store/snapshots.h"
#include "store/snapshot_reasons.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "store/json_writer.h"
#include "store/persist.h"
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

constexpr std::time_t kNoon = 1781524800;  // 2026-06-15 12:00:00 UTC

// lstat and not stat: a link put in a snapshot's place would show its own mode, not that of its
// target.
unsigned permissions(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

// States are told apart by their counts, which the index records: portfolio(5) is listed with 5
// biens. The token and the chat turn are there so that comparisons of whole states cover them too.
AppState portfolio(std::size_t biens, std::size_t paiements = 0) {
  AppState state;
  state.sync.token = "jeton";
  for (std::size_t i = 0; i < biens; ++i)
    state.biens.push_back(Bien{.id = "b" + std::to_string(i), .nom = "Bien " + std::to_string(i)});
  for (std::size_t i = 0; i < paiements; ++i)
    state.paiements.push_back(Paiement{.id = "p" + std::to_string(i), .mois = 1, .annee = 2026});
  state.chat.push_back(ChatTurn{"user", "Bonjour"});
  return state;
}

// Keeps the order of the index, so comparing these names checks the sorting as well as the
// contents.
std::vector<std::string> names_of(const std::vector<SnapshotInfo>& index) {
  std::vector<std::string> names;
  for (const SnapshotInfo& info : index) names.push_back(info.nom);
  return names;
}

// Sorted because directory order is unspecified. Nothing is filtered out, so a leftover temporary
// would show up in a comparison.
std::vector<std::string> files_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class SnapshotsTest : public ::testing::Test {
 protected:
  std::filesystem::path dir() const { return tmp_.path() / ".verandel-desktop" / "snapshots"; }

  // Passes the same index and buffer each time, so successive writes in a test build on one
  // another as they would in one running program.
  Result<std::string> write(const AppState& state, std::time_t when) {
    return write_snapshot(state, index_, fs_, buffer_, when);
  }

  // Declared before home_, which takes its path: members are initialised in declaration order.
  TempDir tmp_;
  ScopedEnv home_{"HOME", tmp_.path().string()};
  ScopedEnv appdata_{"APPDATA", std::nullopt};
  FaultyFileSystem fs_;
  std::vector<SnapshotInfo> index_;
  std::string buffer_;
};

TEST(SnapshotNameTest, OnlyASnapshotsOwnNameIsOne) {
  // A number after the time starts at 2 and can have several digits. Second 60 is accepted, as a
  // leap second is written that way.
  for (const char* name : {"state-20261215-101500.json", "state-20261215-101500-2.json",
                           "state-20261231-235960-17.json", "state-20000101-000000.json"}) {
    EXPECT_TRUE(is_snapshot_name(name)) << name;
  }
  // Refused are paths and anything before or after the name, even a final line break; month 13,
  // day 00, hour 24 and minute 60; and the numbers -1 and -02, so that one copy has just one
  // spelling. The last name has a non-ASCII letter where a digit belongs.
  for (const char* name :
       {"", "state.json", "../state.json", "snapshots/state-20261215-101500.json",
        "state-20261215-101500.json/", "/state-20261215-101500.json", "..", ".",
        "state-20261215-101500.json.tmp", ".state-20261215-101500.json.Ab12Cd",
        "state-20261215-101500-1.json", "state-20261215-101500-02.json", "state-20261215-101500-.json",
        "state-20261215-101500-x.json", "state-2026121-101500.json", "state-20261315-101500.json",
        "state-20261200-101500.json", "state-20261215-241500.json", "state-20261215-106000.json",
        "State-20261215-101500.json", "state-20261215-101500.JSON", "state-20261215_101500.json",
        "state-20261215-101500.json\n", "state-2026121\xc3\xa9-101500.json"}) {
    EXPECT_FALSE(is_snapshot_name(name)) << name;
  }
}

TEST(SnapshotNameTest, ASecondTakenNameGetsTheNextNumber) {
  // The second argument lists the names already taken. The first copy of a second has no number,
  // the next gets -2, then -3.
  EXPECT_EQ(snapshot_name(kNoon, {}), "state-20260615-120000.json");
  EXPECT_EQ(snapshot_name(kNoon, {"state-20260615-120000.json"}), "state-20260615-120000-2.json");
  EXPECT_EQ(snapshot_name(kNoon, {"state-20260615-120000.json", "state-20260615-120000-2.json"}),
            "state-20260615-120000-3.json");
}

// Why a snapshot was taken is in its name, after its time; names without a
// reason stay snapshots' names, and one second's names share its numbers.
TEST(SnapshotNameTest, TheReasonIsKeptInTheNameAndReadBack) {
  struct Case {
    const char* name;
    SnapshotReason reason;
  };
  // The reason stands between the number and ".json". A name without one reads back as none, and
  // is still valid.
  for (const Case& c : {Case{"state-20261215-101500.pull.json", SnapshotReason::pull},
                        Case{"state-20261215-101500-2.restore.json", SnapshotReason::restore},
                        Case{"state-20261215-101500.import.json", SnapshotReason::import},
                        Case{"state-20261215-101500.json", SnapshotReason::none}}) {
    EXPECT_TRUE(is_snapshot_name(c.name)) << c.name;
    EXPECT_EQ(snapshot_reason(c.name), c.reason) << c.name;
  }
  // An unknown, empty or repeated reason is refused, and so is a number placed after the reason or
  // a reason without its dot.
  for (const char* name : {"state-20261215-101500.other.json", "state-20261215-101500..json",
                           "state-20261215-101500.pull-2.json", "state-20261215-101500.json.pull.json",
                           "state-20261215-101500.pull.pull.json", "state-20261215-101500pull.json"}) {
    EXPECT_FALSE(is_snapshot_name(name)) << name;
  }
  EXPECT_EQ(snapshot_name(kNoon, {}, SnapshotReason::pull), "state-20260615-120000.pull.json");
  // The reason does not make a name free: the pull copy already holds this second's first place,
  // so the import gets -2.
  EXPECT_EQ(snapshot_name(kNoon, {"state-20260615-120000.pull.json"}, SnapshotReason::import),
            "state-20260615-120000-2.import.json");
  // The plain name and -2.restore take the first two places, so the next copy is -3 although no
  // file is called -2.json.
  EXPECT_EQ(snapshot_name(kNoon, {"state-20260615-120000.json", "state-20260615-120000-2.restore.json"},
                          SnapshotReason::none),
            "state-20260615-120000-3.json");
}

TEST_F(SnapshotsTest, ASnapshotIsTheWholeStateFilePrivateAndListedFirst) {
  // Under this umask default modes would give 0644 and 0755, so the private modes checked below
  // must be set on purpose.
  ScopedUmask loose(022);
  const AppState state = portfolio(2, 3);
  Result<std::string> name = write(state, kNoon);
  ASSERT_TRUE(name) << name.error();
  EXPECT_EQ(*name, "state-20260615-120000.json");
  // The state file as the state writer writes it, the token included: it
  // never leaves the private data directory.
  EXPECT_EQ(read_file(dir() / *name), write_state(state));
  EXPECT_EQ(permissions(dir() / *name), 0600u);
  EXPECT_EQ(permissions(dir()), 0700u);
  // One row holds the file name, its time as readable text and the counts: here 2 biens and 3
  // paiements, the other two being zero.
  EXPECT_EQ(index_, (std::vector<SnapshotInfo>{
                        {"state-20260615-120000.json", "2026-06-15 12:00:00", 2, 0, 3, 0}}));

  // A second copy at noon takes -2 and ranks as newer than the plain name; the copy one second
  // later goes in front of both.
  ASSERT_TRUE(write(portfolio(5), kNoon));
  ASSERT_TRUE(write(portfolio(6), kNoon + 1));
  EXPECT_EQ(names_of(index_), (std::vector<std::string>{"state-20260615-120001.json",
                                                        "state-20260615-120000-2.json",
                                                        "state-20260615-120000.json"}));
  EXPECT_EQ(index_[1].biens, 5u);
  // What start-up reads back is the same index.
  EXPECT_EQ(read_snapshot_index(fs_), index_);
}

TEST_F(SnapshotsTest, TheLastTwentyAreKeptInTimeThenNumberOrder) {
  // Twelve in the same second (-10 comes after -9), then ten later ones.
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(write(portfolio(1), kNoon));
  std::filesystem::create_directories(dir());
  write_file(dir() / "notes.txt", "à moi");  // not a snapshot: never touched
  for (int i = 1; i <= 10; ++i) ASSERT_TRUE(write(portfolio(2), kNoon + i));

  // Newest first: the ten later seconds, then -12 down to -3, twenty in all. Sorting the names as
  // text would put -10 before -9 and drop the wrong files.
  std::vector<std::string> expected;
  for (int i = 10; i >= 1; --i) expected.push_back(snapshot_name(kNoon + i, {}));
  for (int n = 12; n >= 3; --n)
    expected.push_back("state-20260615-120000-" + std::to_string(n) + ".json");
  EXPECT_EQ(names_of(index_), expected);
  std::vector<std::string> on_disk = expected;
  on_disk.push_back("notes.txt");
  on_disk.push_back("index.json");
  std::sort(on_disk.begin(), on_disk.end());
  EXPECT_EQ(files_in(dir()), on_disk);
  EXPECT_EQ(read_snapshot_index(fs_), index_);
}

TEST_F(SnapshotsTest, AFileThatDoesNotReadIsNotListedButCountsAmongTheTwenty) {
  std::filesystem::create_directories(dir());
  // Four entries with valid snapshot names, of which only the second is a regular file with a
  // readable state. The others are an unreadable file, a directory and a link.
  write_file(dir() / "state-20260101-000000.json", "{\"biens\": []}");  // no sync
  write_file(dir() / "state-20260102-000000.json", write_state(portfolio(4)));
  std::filesystem::create_directory(dir() / "state-20260103-000000.json");
  std::filesystem::create_symlink(dir() / "state-20260102-000000.json",
                                  dir() / "state-20260104-000000.json");
  EXPECT_EQ(names_of(read_snapshot_index(fs_)),
            std::vector<std::string>{"state-20260102-000000.json"});

  index_ = read_snapshot_index(fs_);
  // With the two files already there, 19 writes make 21 regular files, one above the limit.
  for (int i = 0; i < 19; ++i) ASSERT_TRUE(write(portfolio(1), kNoon + i));
  // 21 regular snapshot files: the oldest, unreadable one goes; the link and
  // the directory are no snapshot files and stay.
  EXPECT_FALSE(std::filesystem::exists(dir() / "state-20260101-000000.json"));
  EXPECT_TRUE(std::filesystem::exists(dir() / "state-20260102-000000.json"));
  // The 19 new copies and the readable one of January 2nd. The unreadable file had a place among
  // the files on disk but none in this list.
  EXPECT_EQ(index_.size(), 20u);
  EXPECT_EQ(index_.back().nom, "state-20260102-000000.json");
  // One more write passes the limit again, and this time the oldest file is the readable one.
  ASSERT_TRUE(write(portfolio(1), kNoon + 19));
  EXPECT_FALSE(std::filesystem::exists(dir() / "state-20260102-000000.json"));
  // The link's target has just been removed. exists() would follow the link and return false,
  // while is_symlink looks at the link itself.
  EXPECT_TRUE(std::filesystem::is_symlink(dir() / "state-20260104-000000.json"));
  EXPECT_TRUE(std::filesystem::is_directory(dir() / "state-20260103-000000.json"));
  EXPECT_EQ(read_snapshot_index(fs_), index_);
}

// Start-up takes the counts kept in index.json for the files that did not
// change since, and reads any other file again.
TEST_F(SnapshotsTest, StartUpReadsOnlyTheSnapshotsThatChanged) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(write(portfolio(i + 1), kNoon + i));
  ASSERT_TRUE(std::filesystem::exists(dir() / "index.json"));
  EXPECT_EQ(permissions(dir() / "index.json"), 0600u);
  // Reset after the writes, so that only the reads of the next call are counted.
  fs_.reads = 0;
  EXPECT_EQ(read_snapshot_index(fs_), index_);
  EXPECT_EQ(fs_.reads, 1);  // index.json alone

  write_file(dir() / "state-20260615-120000.json", "{}");                   // no longer reads
  write_file(dir() / "state-20260615-120001.json", write_state(portfolio(7)));  // other counts
  fs_.reads = 0;
  const std::vector<SnapshotInfo> index = read_snapshot_index(fs_);
  // index.json and the two files rewritten above; the third copy is unchanged and its counts are
  // taken from the index. The file that now holds "{}" is read but not listed.
  EXPECT_EQ(fs_.reads, 3);
  EXPECT_EQ(names_of(index), (std::vector<std::string>{"state-20260615-120002.json",
                                                       "state-20260615-120001.json"}));
  EXPECT_EQ(index[1].biens, 7u);

  // An index.json that is not this program's: every file is read.
  for (const char* text : {"{\"snapshots\": 3}", "[", "{\"snapshots\": [{\"nom\": 1}]}"}) {
    write_file(dir() / "index.json", text);
    EXPECT_EQ(read_snapshot_index(fs_), index) << text;
  }
}

TEST_F(SnapshotsTest, AFailedWriteChangesNeitherFilesNorIndex) {
  ASSERT_TRUE(write(portfolio(1), kNoon));
  const std::vector<SnapshotInfo> before = index_;
  // No error number is given here; the message expected below shows that the fault is then ENOSPC,
  // error 28.
  fs_.fail(FaultyFileSystem::Step::kWrite);
  EXPECT_EQ(write(portfolio(2), kNoon + 1).error(),
            "Sauvegarde locale impossible : No space left on device (os error 28)");
  EXPECT_EQ(index_, before);
  // Neither the new copy nor a temporary may remain beside the first one.
  EXPECT_EQ(files_in(dir()), (std::vector<std::string>{"index.json", "state-20260615-120000.json"}));

  // Clears the write fault first, so that the second failure can only come from creating the
  // directory.
  fs_.heal();
  fs_.fail(FaultyFileSystem::Step::kCreateDirectories);
  EXPECT_EQ(write(portfolio(2), kNoon + 1).error(),
            "Sauvegarde locale impossible : No space left on device (os error 28)");
  EXPECT_EQ(index_, before);
}

TEST_F(SnapshotsTest, ReadingOneTakesOnlyASnapshotOfTheFolder) {
  ASSERT_TRUE(write(portfolio(3), kNoon));
  Result<AppState> read = read_snapshot("state-20260615-120000.json", fs_);
  ASSERT_TRUE(read) << read.error();
  // Equality covers the whole state, so the token and the chat must come back as well as the
  // records.
  EXPECT_EQ(*read, portfolio(3));

  // A state file beside the folder, reached by any path, is not a snapshot.
  write_file(tmp_.path() / ".verandel-desktop" / "state.json", write_state(portfolio(9)));
  // The first name is well formed but has no file. The others are not bare snapshot names and are
  // refused even where they lead to an existing file, as "./state-20260615-120000.json" does. The
  // answer is the same for both kinds.
  for (const char* name : {"state-20260615-120001.json", "../state.json", "state.json",
                           "snapshots/state-20260615-120000.json", "./state-20260615-120000.json",
                           "", "state-20260615-120000.json/.", "/etc/passwd"}) {
    EXPECT_EQ(read_snapshot(name, fs_).error(), kSnapshotNotFound) << name;
  }
  write_file(dir() / "state-20260615-120001.json", "{\"sync\": {}, \"biens\": [{\"id\": \"b\"}]}");
  // The name is valid and the file exists, so the reader's own error comes through instead of
  // kSnapshotNotFound. Column 34 is the brace that closes the record, where "nom" is known to be
  // absent.
  EXPECT_EQ(read_snapshot("state-20260615-120001.json", fs_).error(),
            "missing field `nom` at line 1 column 34");
}

}  // namespace
}  // namespace verandel
