#pragma once
// Why a snapshot was taken, written in its file name after its time:
// state-AAAAMMJJ-HHMMSS[-N].<raison>.json with <raison> "pull" (before the
// site's backup replaced the portfolio), "restore" (before a snapshot was
// restored) or "import" (before a backup file was imported). Names without
// a reason, written before reasons were kept, stay snapshots' names.
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "store/file_system.h"
#include "store/records.h"
#include "store/result.h"
#include "store/snapshots.h"

namespace verandel {

enum class SnapshotReason { none, pull, restore, import };

// "pull", "restore", "import"; "" for none.
std::string_view snapshot_reason_code(SnapshotReason reason);

// The reason written in a snapshot's name (none for a name without one or
// for a name that is not a snapshot's).
SnapshotReason snapshot_reason(std::string_view name);

// The file name for a snapshot taken at `when` for `reason`: its time and
// the first number that no taken name of the same second has.
std::string snapshot_name(std::time_t when, const std::vector<std::string>& taken,
                          SnapshotReason reason);

// write_snapshot (snapshots.h), its name carrying `reason`.
Result<std::string> write_snapshot(const AppState& state, std::vector<SnapshotInfo>& index,
                                   FileSystem& fs, std::string& buffer, SnapshotReason reason,
                                   std::time_t when = std::time(nullptr));

}  // namespace verandel
