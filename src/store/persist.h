#pragma once
// Where the program keeps its files, how the workspace is saved, and the
// clock text stored in the site-link settings.
#include <cstdint>
#include <filesystem>
#include <string>

#include "store/data_dir_lock.h"
#include "store/file_system.h"
#include "store/list_texts.h"
#include "store/records.h"
#include "store/result.h"
#include "store/snapshots.h"

namespace verandel {

// $APPDATA/Verandel/Desktop, else $HOME/.verandel-desktop, else
// ./.verandel-desktop. Reads the environment only; touches no file.
std::filesystem::path data_dir();

// Current UTC time as "%Y-%m-%d %H:%M UTC".
std::string now();

// The workspace and what start-up learned of the file it came from.
struct Workspace {
  AppState state;
  // state.json existed but could not be read: the first save sets it aside
  // (state.json.unreadable-YYYYmmdd-HHMMSS) instead of overwriting it.
  bool set_aside_state_file = false;
  // The text of the last save, kept for the next one: writing into pages the
  // process already holds costs far less than having fresh ones mapped
  // (about 450 page faults for a decade of records, several milliseconds).
  std::string save_buffer{};
  // The texts of the long lists in the last state file and the last view,
  // copied for the records a save did not change.
  RecordTexts file_texts{};
  mutable RecordTexts view_texts{};
  // The local snapshots that read, newest first (see snapshots.h).
  std::vector<SnapshotInfo> snapshots{};
  // The data directory's lock, held from start or from the save that made
  // the directory: one writer per directory.
  DataDirLock lock{};
  // Counts the saves tried (a failed one keeps its change in memory): a
  // change made while a site command waited for its answer shows here.
  std::uint64_t revision = 0;
};

// Writes the whole workspace to state.json through state.json.tmp and an
// atomic rename, flushed to stable storage. Errors: "Dossier local: ",
// "Écriture: ", "Rename: " followed by the system text. A workspace that
// holds no lock yet (its directory did not exist at start) takes it once the
// directory exists, and refuses the save with lock_data_dir's sentence when
// another program holds it. Only the set-aside flag and the lock may change.
Status persist(Workspace& workspace, FileSystem& fs = system_file_system());

// Start-up: the saved workspace, or the default one when state.json is
// missing or unreadable (silently; the file is left as it is), with the
// index of its snapshots.
Workspace load_workspace_file(FileSystem& fs = system_file_system());

// Start-up with the data directory's lock (see lock_data_dir): the files a
// save, a snapshot or an export of this program left half written when it
// was stopped (state.json.tmp, .NAME.XXXXXX beside state-….json,
// verandel-….json, quittance-….pdf, annee-….csv and the snapshots' index) are
// removed once the lock is held, then the workspace is loaded and keeps the
// lock.
Workspace open_workspace(DataDirLock lock, FileSystem& fs = system_file_system());

// The program's leftover temporary files in the data directory, snapshots/
// and exports/, removed; answers how many were.
std::size_t remove_leftover_files(FileSystem& fs = system_file_system());

}  // namespace verandel
