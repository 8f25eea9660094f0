#pragma once
// One writer per data directory: whoever opens the workspace holds an
// exclusive lock on a file in the directory for as long as it runs, so that
// the window and the bridge, or two of either, never both save state.json.
// The lock is the kernel's (flock): it goes with the process, also when it
// is killed, and names the directory itself, whatever path leads to it.
#include <filesystem>

#include "store/result.h"

namespace verandel {

class DataDirLock {
 public:
  DataDirLock(DataDirLock&& other) noexcept;
  DataDirLock& operator=(DataDirLock&& other) noexcept;
  DataDirLock(const DataDirLock&) = delete;
  DataDirLock& operator=(const DataDirLock&) = delete;
  ~DataDirLock();  // releases the lock

  // The directory as locked, links resolved.
  const std::filesystem::path& directory() const { return directory_; }

 private:
  friend Result<DataDirLock> lock_data_dir(const std::filesystem::path& dir);
  DataDirLock(int fd, std::filesystem::path directory) : fd_(fd), directory_(std::move(directory)) {}
  int fd_ = -1;
  std::filesystem::path directory_;
};

inline constexpr const char* kDataDirLockFile = "verandel.lock";

// Creates the directory if needed (0700) and takes the lock on its
// verandel.lock (0600). Held elsewhere: "Verandel est déjà ouvert sur ce
// dossier de données (« dir ») : fermez l’autre fenêtre ou l’autre
// programme." Other failures: "Dossier local: " and the system text.
Result<DataDirLock> lock_data_dir(const std::filesystem::path& dir);

}  // namespace verandel
