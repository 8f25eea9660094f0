#include "store/persist.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "store/json_reader.h"
#include "store/json_writer.h"
#include "store/text.h"

namespace verandel {
namespace {

constexpr unsigned kPrivateFile = 0600;

// An environment variable that is set and valid UTF-8, even empty.
const char* unicode_env(const char* name) {
  const char* value = std::getenv(name);
  return value && is_valid_utf8(value) ? value : nullptr;
}

std::string utc_text(std::time_t t, const char* format) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[64];
  const std::size_t n = std::strftime(buffer, sizeof buffer, format, &tm);
  return std::string(buffer, n);
}

// state.json.unreadable-YYYYmmdd-HHMMSS, then -2, -3... if taken.
std::filesystem::path set_aside_name(const std::filesystem::path& state_file, FileSystem& fs) {
  const std::string base = state_file.string() + ".unreadable-" +
                           utc_text(std::time(nullptr), "%Y%m%d-%H%M%S");
  std::filesystem::path candidate = base;
  for (int n = 2; fs.exists(candidate); ++n) candidate = base + "-" + std::to_string(n);
  return candidate;
}

}  // namespace

std::filesystem::path data_dir() {
  if (const char* appdata = unicode_env("APPDATA"))
    return std::filesystem::path(appdata) / "Verandel" / "Desktop";
  if (const char* home = unicode_env("HOME")) return std::filesystem::path(home) / ".verandel-desktop";
  return std::filesystem::path(".") / ".verandel-desktop";
}

std::string now() { return utc_text(std::time(nullptr), "%Y-%m-%d %H:%M UTC"); }

Status persist(Workspace& workspace, FileSystem& fs) {
  ++workspace.revision;
  const std::filesystem::path dir = data_dir();
  if (Status s = fs.create_directories(dir); !s) return fail("Dossier local: " + s.error());
  if (!workspace.lock.held()) {
    Result<DataDirLock> lock = lock_data_dir(dir);
    if (!lock) return fail(lock.error());
    workspace.lock = std::move(*lock);
  }
  const std::filesystem::path state_file = dir / "state.json";
  const std::filesystem::path temp_file = dir / "state.json.tmp";

  // The bytes of a state.json that could not be read at start are kept: it
  // moves aside before anything would overwrite it.
  if (workspace.set_aside_state_file) {
    if (fs.exists(state_file)) {
      if (Status s = fs.rename(state_file, set_aside_name(state_file, fs)); !s)
        return fail("Rename: " + s.error());
    }
    workspace.set_aside_state_file = false;
  }

  // Flushed before the rename, and the directory after it, so a power cut
  // leaves either the previous save or this one, never a partial file.
  // The temporary is made afresh: a leftover, or a link or FIFO put in its
  // place, is removed, never written through nor waited on.
  write_state(workspace.state, workspace.save_buffer, &workspace.file_texts);
  if (Status s = fs.write_new_file(temp_file, workspace.save_buffer, kPrivateFile, true); !s)
    return fail("Écriture: " + s.error());
  if (Status s = fs.rename(temp_file, state_file); !s) return fail("Rename: " + s.error());
  if (Status s = fs.sync_directory(dir); !s) return fail("Écriture: " + s.error());
  return {};
}

namespace {

Workspace load_state_file(FileSystem& fs) {
  const std::filesystem::path state_file = data_dir() / "state.json";
  Result<std::string> bytes = fs.read_file(state_file);
  if (!bytes) {
    // Missing is the first start; anything else is a file we must not lose.
    const bool missing = !fs.exists(state_file);
    return Workspace{AppState{}, !missing};
  }
  // The reader refuses invalid UTF-8 itself.
  Result<AppState> state = read_state(*bytes);
  if (!state) return Workspace{AppState{}, true};
  return Workspace{std::move(*state), false};
}

}  // namespace

Workspace load_workspace_file(FileSystem& fs) {
  Workspace workspace = load_state_file(fs);
  workspace.snapshots = read_snapshot_index(fs);
  return workspace;
}

namespace {

// ".NAME.XXXXXX", the temporary a write of NAME makes beside it (mkostemp:
// six letters or digits).
bool is_temporary_of(std::string_view file, bool (*is_ours)(std::string_view)) {
  if (file.size() < 9 || file.front() != '.' || file[file.size() - 7] != '.') return false;
  for (const char c : file.substr(file.size() - 6)) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return is_ours(file.substr(1, file.size() - 8));
}

bool is_state_file(std::string_view name) { return name == "state.json"; }

bool is_snapshots_file(std::string_view name) {
  return is_snapshot_name(name) || name == kSnapshotIndexFile;
}

bool is_export_file(std::string_view name) {
  return (name.starts_with("verandel-") && name.ends_with(".json")) ||
         (name.starts_with("quittance-") && name.ends_with(".pdf")) ||
         (name.starts_with("annee-") && name.ends_with(".csv"));
}

}  // namespace

std::size_t remove_leftover_files(FileSystem& fs) {
  const std::filesystem::path dir = data_dir();
  std::size_t removed = 0;
  const auto sweep = [&](const std::filesystem::path& folder, bool (*is_ours)(std::string_view),
                         std::string_view also) {
    Result<std::vector<ListedFile>> files = fs.list_files(folder);
    if (!files) return;
    for (const ListedFile& file : *files) {
      if (file.name == also || is_temporary_of(file.name, is_ours)) {
        if (fs.remove_file(folder / file.name)) ++removed;
      }
    }
  };
  sweep(dir, is_state_file, "state.json.tmp");
  sweep(snapshot_dir(), is_snapshots_file, {});
  sweep(dir / "exports", is_export_file, {});
  return removed;
}

Workspace open_workspace(DataDirLock lock, FileSystem& fs) {
  if (lock.held()) remove_leftover_files(fs);
  Workspace workspace = load_workspace_file(fs);
  workspace.lock = std::move(lock);
  return workspace;
}

}  // namespace verandel
