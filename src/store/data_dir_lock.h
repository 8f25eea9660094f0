#pragma once
// One writer per data directory: whoever opens the workspace holds an
// exclusive lock on verandel.lock in the directory for as long as it runs,
// so that the window and the bridge, or two of either, never both save
// state.json. The lock is the kernel's (flock): it goes with the process,
// also when it is killed, and is on the file itself, whatever path leads to
// it. The holder removes the file when it lets go, so that a closed program
// leaves the directory as it found it.
#include <filesystem>

#include "store/result.h"

namespace verandel {

class DataDirLock {
 public:
  // Holds nothing.
  DataDirLock() = default;
  DataDirLock(DataDirLock&& other) noexcept;
  DataDirLock& operator=(DataDirLock&& other) noexcept;
  DataDirLock(const DataDirLock&) = delete;
  DataDirLock& operator=(const DataDirLock&) = delete;
  ~DataDirLock();  // releases the lock

  // False when the directory did not exist: there was nothing to lock.
  bool held() const { return fd_ >= 0; }
  // The directory as locked, links resolved.
  const std::filesystem::path& directory() const { return directory_; }

 private:
  friend Result<DataDirLock> lock_data_dir(const std::filesystem::path& dir);
  DataDirLock(int fd, std::filesystem::path directory) : fd_(fd), directory_(std::move(directory)) {}
  int fd_ = -1;
  std::filesystem::path directory_;
};

inline constexpr const char* kDataDirLockFile = "verandel.lock";

// Takes the lock on the directory's verandel.lock (0600). A directory that
// does not exist holds no workspace yet: the answer is a lock that holds
// nothing, and nothing is created (the first save creates the directory and
// takes the lock then, see persist). A path that is not a directory (a
// regular file, or under one) holds nothing either: nothing can be written
// there, every save says why. A link at verandel.lock (symbolic, or a name
// among several of one file) is refused, never opened nor changed.
// Held elsewhere: "Verandel est déjà ouvert sur ce
// dossier de données (« dir ») : fermez l’autre fenêtre ou l’autre
// programme." Other failures: "Dossier local: " and the system text.
Result<DataDirLock> lock_data_dir(const std::filesystem::path& dir);

}  // namespace verandel
