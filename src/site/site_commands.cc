#include "site/site_commands.h"

#include <string_view>
#include <utility>
#include <vector>

#include "analytics/workspace_view.h"
#include "store/json_reader.h"
#include "store/json_writer.h"
#include "store/persist.h"
#include "store/text.h"

namespace verandel {
namespace {

constexpr std::string_view kPingPath = "/api/desktop/immo/ping";
constexpr std::string_view kSnapshotPath = "/api/desktop/immo/snapshot";

CommandResult saved_view(Workspace& ws, Context& ctx) {
  if (Status saved = persist(ws, ctx.fs); !saved) return fail(saved.error());
  return workspace_view_answer(ws.state);
}

// A site failure is remembered in last_error; a failed save speaks instead.
CommandResult remember_failure(Workspace& ws, Context& ctx, const std::string& error) {
  ws.state.sync.last_error = error;
  if (Status saved = persist(ws, ctx.fs); !saved) return fail(saved.error());
  return fail(error);
}

CommandResult answered(Workspace& ws, Context& ctx, nlohmann::json answer) {
  if (Status saved = persist(ws, ctx.fs); !saved) return fail(saved.error());
  return answer;
}

template <class Record>
nlohmann::json records_json(const std::vector<Record>& records) {
  nlohmann::json list = nlohmann::json::array();
  for (const Record& record : records) list.push_back(to_json(record));
  return list;
}

nlohmann::json snapshot_of(const AppState& state) {
  return nlohmann::json{{"biens", records_json(state.biens)},
                        {"charges", records_json(state.charges)},
                        {"locataires", records_json(state.locataires)},
                        {"paiements", records_json(state.paiements)}};
}

bool says_empty(const nlohmann::json& answer) {
  if (!answer.is_object()) return false;
  auto empty = answer.find("empty");
  return empty != answer.end() && empty->is_boolean() && empty->get<bool>();
}

// Replaces `local` with the list the site sent under `key`, when it reads
// whole.
template <class Record, class Reader>
void take_list(const nlohmann::json& answer, const char* key, Reader read, std::vector<Record>& local,
               bool keep_when_empty) {
  if (!answer.is_object()) return;
  auto member = answer.find(key);
  if (member == answer.end() || !member->is_array()) return;
  auto records = read(*member);
  if (!records || (keep_when_empty && records->empty())) return;
  local = std::move(records).value();
}

void take_snapshot(const nlohmann::json& answer, AppState& state) {
  // A missing or unreadable list leaves the local one alone; the properties
  // are never emptied by a pull.
  take_list(answer, "biens", read_biens, state.biens, true);
  take_list(answer, "locataires", read_locataires, state.locataires, false);
  take_list(answer, "paiements", read_paiements, state.paiements, false);
  take_list(answer, "charges", read_charges, state.charges, false);
}

}  // namespace

CommandResult save_sync(const std::string& base_url, const std::string& token, Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    ws.state.sync.base_url = std::string(trim(base_url));
    if (std::string_view kept = trim(token); !kept.empty()) ws.state.sync.token = std::string(kept);
    return saved_view(ws, ctx);
  });
}

CommandResult ping_site(Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    auto answer = ctx.site.request("GET", ws.state.sync, kPingPath, nullptr);
    if (!answer) return remember_failure(ws, ctx, answer.error());
    ws.state.sync.last_ping = now();
    ws.state.sync.last_error.clear();
    return answered(ws, ctx, std::move(answer).value());
  });
}

CommandResult push_snapshot(Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    const nlohmann::json snapshot = snapshot_of(ws.state);
    auto answer = ctx.site.request("POST", ws.state.sync, kSnapshotPath, &snapshot);
    if (!answer) return remember_failure(ws, ctx, answer.error());
    ws.state.sync.last_sync = now();
    ws.state.sync.last_error.clear();
    return answered(ws, ctx, std::move(answer).value());
  });
}

CommandResult pull_snapshot(Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    auto answer = ctx.site.request("GET", ws.state.sync, kSnapshotPath, nullptr);
    if (!answer) return fail(answer.error());
    if (says_empty(*answer)) return workspace_view_answer(ws.state);
    take_snapshot(*answer, ws.state);
    ws.state.sync.last_sync = now();
    return saved_view(ws, ctx);
  });
}

}  // namespace verandel
