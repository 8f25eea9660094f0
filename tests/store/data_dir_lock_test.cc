#include "store/data_dir_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "support/temp_dir.h"

namespace verandel {
namespace {

using testing::TempDir;

unsigned permissions(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

std::string held_text(const std::filesystem::path& dir) {
  return "Verandel est déjà ouvert sur ce dossier de données (« " + dir.string() +
         " ») : fermez l’autre fenêtre ou l’autre programme.";
}

// flock locks belong to an open file description: a second lock taken in
// this same process through another descriptor meets the first as another
// program would.
TEST(DataDirLockTest, OneHolderPerDirectoryWhateverThePath) {
  TempDir tmp;
  const std::filesystem::path dir = tmp.path() / "home" / ".verandel-desktop";
  const std::filesystem::path real = std::filesystem::canonical(tmp.path()) / "home" / ".verandel-desktop";
  std::filesystem::create_directory_symlink(tmp.path() / "home", tmp.path() / "linked-home");

  // No directory yet: nothing to lock, and nothing created.
  Result<DataDirLock> none = lock_data_dir(dir);
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_FALSE(none->held());
  EXPECT_FALSE(std::filesystem::exists(dir));

  std::filesystem::create_directories(dir);
  std::optional<Result<DataDirLock>> first(lock_data_dir(dir));
  ASSERT_TRUE(first->ok()) << first->error();
  EXPECT_TRUE((*first)->held());
  EXPECT_EQ((*first)->directory(), real);
  EXPECT_EQ(permissions(dir / kDataDirLockFile), 0600u);

  const std::filesystem::path paths[] = {dir, dir / "", tmp.path() / "home" / "." / ".verandel-desktop",
                                         tmp.path() / "linked-home" / ".verandel-desktop"};
  for (const auto& path : paths) {
    Result<DataDirLock> again = lock_data_dir(path);
    EXPECT_EQ(again.ok() ? "" : again.error(), held_text(real)) << path;
  }
  // Another directory is not concerned.
  std::filesystem::create_directories(tmp.path() / "other");
  EXPECT_TRUE(lock_data_dir(tmp.path() / "other").ok());

  DataDirLock moved = std::move(**first);
  first.reset();  // the moved-from lock releases nothing
  EXPECT_FALSE(lock_data_dir(dir).ok());
  {
    DataDirLock gone = std::move(moved);
  }
  // Released, the file is gone: a closed program leaves only its own files.
  EXPECT_FALSE(std::filesystem::exists(dir / kDataDirLockFile));
  Result<DataDirLock> after = lock_data_dir(tmp.path() / "linked-home" / ".verandel-desktop");
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_TRUE(after->held());
  EXPECT_FALSE(lock_data_dir(dir).ok());
}

TEST(DataDirLockTest, LinkOrFifoInPlaceOfTheLockFileIsRefused) {
  TempDir tmp;
  const std::filesystem::path dir = std::filesystem::canonical(tmp.path());
  const std::filesystem::path victim = dir / "victim";
  testing::write_file(victim, "x");
  ::chmod(victim.c_str(), 0644);
  std::filesystem::create_symlink(victim, dir / kDataDirLockFile);
  const std::string refused = "Dossier local: « " + (dir / kDataDirLockFile).string() +
                              " » n’est pas un fichier ordinaire (lien ou fichier spécial) : Verandel n’y touche pas.";
  Result<DataDirLock> linked = lock_data_dir(dir);
  EXPECT_EQ(linked.ok() ? "" : linked.error(), refused);
  EXPECT_EQ(permissions(victim), 0644u);

  std::filesystem::remove(dir / kDataDirLockFile);
  ASSERT_EQ(::mkfifo((dir / kDataDirLockFile).c_str(), 0600), 0);
  Result<DataDirLock> fifo = lock_data_dir(dir);  // returns: nothing waits on the FIFO
  EXPECT_EQ(fifo.ok() ? "" : fifo.error(), refused);

  // A hard link: another name of some file, whose permissions stay as they are.
  std::filesystem::remove(dir / kDataDirLockFile);
  std::filesystem::create_hard_link(victim, dir / kDataDirLockFile);
  Result<DataDirLock> hard = lock_data_dir(dir);
  EXPECT_EQ(hard.ok() ? "" : hard.error(), refused);
  EXPECT_EQ(permissions(victim), 0644u);
  EXPECT_EQ(testing::read_file(victim), "x");
}

// A path that is a regular file, or lies under one, holds no workspace:
// nothing to lock, nothing created.
TEST(DataDirLockTest, APathThatIsNoDirectoryHoldsNothing) {
  TempDir tmp;
  const std::filesystem::path file = tmp.path() / "file";
  testing::write_file(file, "x");
  for (const std::filesystem::path& dir : {file, file / ".verandel-desktop"}) {
    Result<DataDirLock> none = lock_data_dir(dir);
    ASSERT_TRUE(none.ok()) << none.error();
    EXPECT_FALSE(none->held());
  }
  EXPECT_EQ(testing::read_file(file), "x");
}

}  // namespace
}  // namespace verandel
