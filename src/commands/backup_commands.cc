/*
 * Moves the portfolio in and out of files: a local snapshot restored, a chosen backup imported,
 * the state exported. Both ways in read their source completely before `replace_portfolio`
 * snapshots the current state, swaps the lists and saves. The steps run inside
 * `ctx.held.with_lock`, so the state that is snapshotted is the one that is replaced.
 */
#include "commands/backup_commands.h"

#include <ctime>
#include <system_error>
#include <utility>

#include "commands/record_commands.h"
#include "store/json_reader.h"
#include "store/json_writer.h"
#include "store/persist.h"
#include "store/snapshot_reasons.h"
#include "store/snapshots.h"
#include "store/text.h"

namespace verandel {
namespace {

std::string quoted_path(const std::filesystem::path& path) {
  return "« " + to_display_utf8(path.string()) + " »";
}

// exports/verandel-AAAAMMJJ-HHMMSS.json, then -2, -3... when taken.
std::filesystem::path export_file(const std::filesystem::path& exports, FileSystem& fs) {
  // The stamp is in UTC, so it can differ from the local clock. Two exports within one second
  // share a base name, which the numbering below separates.
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[32];
  const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  const std::string base = "verandel-" + std::string(stamp, n);
  std::filesystem::path file = exports / (base + ".json");
  for (int number = 2; fs.exists(file); ++number)
    file = exports / (base + "-" + std::to_string(number) + ".json");
  return file;
}

// The file the user chose, read as a state file.
Result<AppState> read_backup_file(const std::filesystem::path& path, FileSystem& fs) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found)
    return fail("Fichier introuvable : " + quoted_path(path) + ".");
  // Refuses a directory, for example, before reading. If the status itself could not be obtained,
  // the read below goes ahead and reports its own error.
  if (!error && status.type() != std::filesystem::file_type::regular) {
    return fail(quoted_path(path) +
                " n’est pas un fichier ordinaire : choisissez un fichier de sauvegarde Verandel.");
  }
  Result<std::string> bytes = fs.read_file(path, kMaxBackupBytes);
  if (!bytes) return fail("Lecture de " + quoted_path(path) + " : " + bytes.error());
  return read_backup_state(*bytes);
}

// The change that replaces the portfolio, once the current one is kept as
// a snapshot; without that snapshot nothing changes.
CommandResult replace_portfolio(Workspace& ws, AppState&& source, SnapshotReason reason,
                                Context& ctx) {
  Result<std::string> kept = write_snapshot(ws.state, ws.snapshots, ctx.fs, ws.save_buffer, reason);
  if (!kept) return fail(kept.error());
  take_portfolio(ws.state, std::move(source));
  return save_and_view(ws, ctx);
}

}  // namespace

// Moves the lists, so `source` is spent afterwards. A field not named here keeps the target's
// value; a new record list must be added here to follow restores and imports.
void take_portfolio(AppState& target, AppState&& source) {
  target.biens = std::move(source.biens);
  target.locataires = std::move(source.locataires);
  target.paiements = std::move(source.paiements);
  target.charges = std::move(source.charges);
  target.chat = std::move(source.chat);
}

CommandResult restore_snapshot(const std::string& nom, Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    // A snapshot that does not read returns here, before the current state is touched.
    Result<AppState> snapshot = read_snapshot(nom, ctx.fs);
    if (!snapshot) return fail(snapshot.error());
    return replace_portfolio(ws, std::move(*snapshot), SnapshotReason::restore, ctx);
  });
}

CommandResult import_sauvegarde(const std::string& path, Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    Result<AppState> backup = read_backup_file(path, ctx.fs);
    if (!backup) return fail(backup.error());
    return replace_portfolio(ws, std::move(*backup), SnapshotReason::import, ctx);
  });
}

Result<std::string> export_sauvegarde(Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> Result<std::string> {
    const std::filesystem::path exports = data_dir() / "exports";
    if (Status s = ctx.fs.create_directories(exports); !s) return fail("exports: " + s.error());
    // The token stays on this machine's state file only: it is set aside
    // while the text is written.
    std::string text;
    {
      std::string token = std::exchange(ws.state.sync.token, {});
      // The destructor returns the token when the block ends, even if `write_state` throws;
      // otherwise the workspace would go on without it. The block closes before the file is
      // written, so a failed write does not affect the token.
      struct PutBack {
        std::string& slot;
        std::string& token;
        ~PutBack() { slot = std::move(token); }
      } put_back{ws.state.sync.token, token};
      write_state(ws.state, text);
    }
    const std::filesystem::path file = export_file(exports, ctx.fs);
    if (Status s = ctx.fs.write_file(file, text, std::nullopt, true); !s)
      return fail("écriture sauvegarde: " + s.error());
    return to_display_utf8(file.string());
  });
}

}  // namespace verandel
