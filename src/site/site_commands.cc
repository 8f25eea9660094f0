/*
 * Carries out the commands that concern the site: saving its address and token, pinging it,
 * sending the portfolio, fetching the backup and previewing that fetch. The four that use the
 * network run inside with_site_turn and share one pattern: copy what is needed under the workspace
 * lock, make the request without it, then lock again to apply or compare the answer. The workspace
 * may change between the two locks, so nothing may be kept by reference from the first to the
 * second. Commands that alter the workspace persist it before they answer, and a failed save
 * becomes their result.
 */
#include "site/site_commands.h"

#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "analytics/workspace_view.h"
#include "store/json_reader.h"
#include "store/json_schema.h"
#include "store/json_writer.h"
#include "store/persist.h"
#include "store/snapshot_reasons.h"
#include "store/snapshots.h"
#include "store/text.h"

namespace verandel {
namespace {

constexpr std::string_view kPingPath = "/api/desktop/immo/ping";
constexpr std::string_view kSnapshotPath = "/api/desktop/immo/snapshot";

// The view is built only after the save succeeded, so the page is not shown a success that is
// missing from the disk.
CommandResult saved_view(Workspace& ws, Context& ctx) {
  if (Status saved = persist(ws, ctx.fs); !saved) return fail(saved.error());
  return workspace_view_answer(ws, ctx.today());
}

// A site failure is remembered in last_error; a failed save speaks instead.
CommandResult remember_failure(Workspace& ws, Context& ctx, const std::string& error) {
  // The save is made although the command fails, so the error is still there at the next start.
  // The result is an error on both paths.
  ws.state.sync.last_error = error;
  if (Status saved = persist(ws, ctx.fs); !saved) return fail(saved.error());
  return fail(ws.state.sync.last_error);
}

// The site's answer is handed on only once the new marks are saved.
CommandResult answered(Workspace& ws, Context& ctx, nlohmann::json answer) {
  if (Status saved = persist(ws, ctx.fs); !saved) return fail(saved.error());
  return answer;
}

// A request whose answer is shown: its text read as JSON, the token masked.
Result<nlohmann::json> shown_answer(Context& ctx, const SyncState& sync, std::string_view method,
                                    std::string_view path, const nlohmann::json* body) {
  // A push goes through here as well, so its answer is held to kPingAnswerBytes, however large the
  // snapshot sent.
  Result<std::string> text = ctx.site.request(method, sync, path, body, kPingAnswerBytes);
  if (!text) return fail(text.error());
  return read_site_value(*text, sent_token(sync));
}

template <class Record>
nlohmann::json records_json(const std::vector<Record>& records) {
  // Starting from an explicit array makes an empty list "[]"; a default json value would be null.
  nlohmann::json list = nlohmann::json::array();
  for (const Record& record : records) list.push_back(to_json(record));
  return list;
}

// Only the four record lists are sent; the sync settings, and the token with them, stay out of the
// body.
nlohmann::json snapshot_of(const AppState& state) {
  return nlohmann::json{{"biens", records_json(state.biens)},
                        {"charges", records_json(state.charges)},
                        {"locataires", records_json(state.locataires)},
                        {"paiements", records_json(state.paiements)}};
}

// The site's backup, read list by list with the state file's rules. Its text
// is let go before the lists are used.
Result<PulledSnapshot> fetch_backup(const SyncState& sync, SiteLink& site) {
  // Called without the workspace lock, so it works only from the copied settings and the link, and
  // leaves merging to the caller.
  PulledSnapshot backup;
  {
    Result<std::string> text = site.request("GET", sync, kSnapshotPath, nullptr, kSnapshotAnswerBytes);
    if (!text) return fail(text.error());
    // Bytes that are not UTF-8 read as U+FFFD (the replacement character).
    if (!is_valid_utf8(*text)) *text = to_display_utf8(*text);
    Result<PulledSnapshot> read = read_pulled_snapshot(*text, kPulledRecordsBudget);
    if (!read) {
      // These two texts already speak for themselves and pass unchanged; other reading errors are
      // wrapped by site_json_error.
      if (read.error() == kPulledTooLarge || read.error() == too_many_records_text())
        return fail(read.error());
      return fail(site_json_error(read.error()));
    }
    backup = std::move(*read);
  }
  // A missing or unreadable list leaves the local one alone; the properties
  // are never emptied by a pull.
  if (backup.biens && backup.biens->empty()) backup.biens.reset();
  return backup;
}

// An absent list changes nothing. The comparison follows order, so the same records in another
// order count as a change.
template <class Record>
bool would_change(const std::optional<std::vector<Record>>& pulled, const std::vector<Record>& local) {
  return pulled && *pulled != local;
}

// Moves the records out, so the pulled list can no longer be compared or counted afterwards.
template <class Record>
void take(std::optional<std::vector<Record>>& pulled, std::vector<Record>& local) {
  if (pulled) local = std::move(*pulled);
}

// The local count comes first: 12 records here and 15 after a pull give [12,15].
nlohmann::json counts(std::size_t local, std::size_t site) {
  return nlohmann::json::array({local, site});
}

// An absent list would leave the local one in place, so the local size is also the size after the
// pull.
template <class Record>
std::size_t count_after(const std::optional<std::vector<Record>>& pulled,
                        const std::vector<Record>& local) {
  return pulled ? pulled->size() : local.size();
}

// What a site command sends, taken under the workspace lock.
template <class Taken, class Take>
Result<Taken> taken(Context& ctx, Take take) {
  // The lock is released on return, so Taken must hold copies, not references into the workspace.
  // The spelled-out return type lets `take` return a plain value.
  return ctx.held.with_lock([&](Workspace& ws) -> Result<Taken> { return take(ws); });
}

// A request whose answer is remembered in the sync marks: taken under the
// lock, sent without it, its answer applied under the lock again.
CommandResult marked_exchange(Context& ctx, std::string_view method, bool send_snapshot,
                              void (*mark)(SyncState&)) {
  return ctx.held.with_site_turn([&]() -> CommandResult {
    struct Sent {
      SyncState sync;
      std::optional<nlohmann::json> snapshot;
    };
    Result<Sent> sent = taken<Sent>(ctx, [&](Workspace& ws) {
      Sent s{ws.state.sync, std::nullopt};
      if (send_snapshot) s.snapshot = snapshot_of(ws.state);
      return s;
    });
    if (!sent) return fail(sent.error());
    const std::string_view path = send_snapshot ? kSnapshotPath : kPingPath;
    auto answer = shown_answer(ctx, sent->sync, method, path,
                               sent->snapshot ? &*sent->snapshot : nullptr);
    // The request is over, so the copy of the portfolio is freed before waiting for the lock
    // again.
    sent->snapshot.reset();
    return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
      // A failure leaves the earlier date marks as they were; only a success calls `mark` and
      // clears last_error.
      if (!answer) return remember_failure(ws, ctx, answer.error());
      mark(ws.state.sync);
      ws.state.sync.last_error.clear();
      return answered(ws, ctx, std::move(answer).value());
    });
  });
}

}  // namespace

// The address is always replaced, so a blank one clears it. A blank token means "keep the stored
// one": saving "  " after "abc" leaves "abc".
CommandResult save_sync(const std::string& base_url, const std::string& token, Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    ws.state.sync.base_url = std::string(trim(base_url));
    if (std::string_view kept = trim(token); !kept.empty()) ws.state.sync.token = std::string(kept);
    return saved_view(ws, ctx);
  });
}

CommandResult ping_site(Context& ctx) {
  return marked_exchange(ctx, "GET", false, [](SyncState& sync) { sync.last_ping = now(); });
}

CommandResult push_snapshot(Context& ctx) {
  return marked_exchange(ctx, "POST", true, [](SyncState& sync) { sync.last_sync = now(); });
}

CommandResult pull_snapshot(Context& ctx, bool forcer) {
  return ctx.held.with_site_turn([&]() -> CommandResult {
    struct Sent {
      SyncState sync;
      // Tells whether the workspace changed during the request: taken at 7 and found at 8, the
      // pull is refused unless `forcer` is set.
      std::uint64_t revision;
    };
    Result<Sent> sent = taken<Sent>(ctx, [](Workspace& ws) { return Sent{ws.state.sync, ws.revision}; });
    if (!sent) return fail(sent.error());
    Result<PulledSnapshot> backup = fetch_backup(sent->sync, ctx.site);
    // Returned without touching the workspace: unlike a ping or a push, a failed pull is not
    // written to last_error.
    if (!backup) return fail(backup.error());
    return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
      // Tested before the revision, so an empty backup is never reported as a conflict. Nothing is
      // saved, and last_sync does not move.
      if (backup->empty) return workspace_view_answer(ws, ctx.today());
      // A change saved while the backup came is not overwritten unasked.
      if (ws.revision != sent->revision && !forcer) return fail(kPortfolioChangedDuringPull);
      AppState& state = ws.state;
      // The portfolio as it stands is kept before anything of it is replaced;
      // without that snapshot nothing is.
      if (would_change(backup->biens, state.biens) ||
          would_change(backup->locataires, state.locataires) ||
          would_change(backup->paiements, state.paiements) ||
          would_change(backup->charges, state.charges)) {
        // Must precede the take calls, which overwrite the lists. On failure the function returns
        // with the portfolio still whole.
        Result<std::string> kept = write_snapshot(state, ws.snapshots, ctx.fs, ws.save_buffer,
                                                  SnapshotReason::pull);
        if (!kept) return fail(kept.error());
      }
      take(backup->biens, state.biens);
      take(backup->locataires, state.locataires);
      take(backup->paiements, state.paiements);
      take(backup->charges, state.charges);
      // Set even when the lists were already equal: the mark records a completed pull, not a
      // change.
      state.sync.last_sync = now();
      return saved_view(ws, ctx);
    });
  });
}

// Changes and saves nothing. The local counts are read after the backup arrived, so they include
// edits made meanwhile. Only sizes are compared: [12,12] can hide records whose contents differ.
CommandResult apercu_sauvegarde(Context& ctx) {
  return ctx.held.with_site_turn([&]() -> CommandResult {
    Result<SyncState> sync = taken<SyncState>(ctx, [](Workspace& ws) { return ws.state.sync; });
    if (!sync) return fail(sync.error());
    Result<PulledSnapshot> backup = fetch_backup(*sync, ctx.site);
    if (!backup) return fail(backup.error());
    // A fresh value has no lists, so count_after falls back to the local size and each pair shows
    // equal numbers.
    if (backup->empty) backup = PulledSnapshot{};  // nothing would change
    return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
      const AppState& state = ws.state;
      return nlohmann::json{
          {"biens", counts(state.biens.size(), count_after(backup->biens, state.biens))},
          {"charges", counts(state.charges.size(), count_after(backup->charges, state.charges))},
          {"locataires",
           counts(state.locataires.size(), count_after(backup->locataires, state.locataires))},
          {"paiements",
           counts(state.paiements.size(), count_after(backup->paiements, state.paiements))},
      };
    });
  });
}

}  // namespace verandel
