#pragma once
// Local snapshots: the whole state file as it stood before a change that
// replaces the portfolio (a pull from the site, a restore, an import), kept
// in snapshots/ in the data directory, the last 20, each named after the UTC
// second it was taken: state-AAAAMMJJ-HHMMSS.json, then -2, -3... when that
// name is taken. What the window lists of them is an index kept with the
// workspace, read once at start-up and brought up to date by each snapshot
// written, so that no command reads the files again.
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "store/file_system.h"
#include "store/records.h"
#include "store/result.h"

namespace verandel {

struct SnapshotInfo {
  std::string nom;   // the file name
  std::string date;  // "AAAA-MM-JJ HH:MM:SS", UTC, from the name
  std::size_t biens = 0;
  std::size_t locataires = 0;
  std::size_t paiements = 0;
  std::size_t charges = 0;
  bool operator==(const SnapshotInfo&) const = default;
};

inline constexpr std::size_t kKeptSnapshots = 20;

// The index of snapshots/ (see read_snapshot_index).
inline constexpr const char* kSnapshotIndexFile = "index.json";

// A snapshot, or a file given to import, longer than this is not read.
inline constexpr std::size_t kMaxBackupBytes = 64u << 20;

inline constexpr const char* kSnapshotNotFound = "Sauvegarde introuvable";

// data_dir()/snapshots.
std::filesystem::path snapshot_dir();

// Is `name` a snapshot's own file name (the pattern above, with a real
// calendar time; nothing else: no path, no other name)?
bool is_snapshot_name(std::string_view name);

// The file name for a snapshot taken at `when`, given the names taken.
std::string snapshot_name(std::time_t when, const std::vector<std::string>& taken);

// Start-up: the newest 20 snapshot files that read, newest first.
std::vector<SnapshotInfo> read_snapshot_index(FileSystem& fs);

// Writes the state file's text of `state` as a new snapshot (0600, flushed),
// removes the oldest beyond the last 20 and brings `index` up to date.
// `buffer` is written over with the text. Answers the snapshot's name, or
// "Sauvegarde locale impossible : …" with nothing changed but what the
// failed step left.
Result<std::string> write_snapshot(const AppState& state, std::vector<SnapshotInfo>& index,
                                   FileSystem& fs, std::string& buffer,
                                   std::time_t when = std::time(nullptr));

// The snapshot named `nom`, read with the state file's rules: "Sauvegarde
// introuvable" for a name that is not a snapshot's or a file that is not
// there, the reader's own message for one that does not read.
Result<AppState> read_snapshot(std::string_view nom, FileSystem& fs);

// A snapshot's entry for `state`, as the index and the view show it.
SnapshotInfo snapshot_info(std::string nom, const AppState& state);

}  // namespace verandel
