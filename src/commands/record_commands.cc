#include "commands/record_commands.h"

#include <algorithm>

#include "analytics/workspace_view.h"
#include "store/persist.h"
#include "store/text.h"

namespace verandel {
namespace {

void give_id_if_blank(std::string& id) {
  if (is_blank(id)) id = new_uuid();
}

// Replaces the first record with the same id in place, or appends.
template <class Record>
void upsert(std::vector<Record>& list, Record record) {
  auto same = std::find_if(list.begin(), list.end(),
                           [&](const Record& r) { return r.id == record.id; });
  if (same != list.end()) *same = std::move(record);
  else list.push_back(std::move(record));
}

template <class Record>
void erase_for_bien(std::vector<Record>& list, const std::string& bien_id) {
  std::erase_if(list, [&](const Record& r) { return r.bien_id == bien_id; });
}

}  // namespace

CommandResult save_and_view(Workspace& workspace, Context& ctx) {
  if (Status saved = persist(workspace, ctx.fs); !saved) return fail(saved.error());
  return workspace_view_answer(workspace);
}

CommandResult load_workspace(Context& ctx) {
  return ctx.held.with_lock(
      [](Workspace& ws) -> CommandResult { return workspace_view_answer(ws); });
}

CommandResult save_bien(Bien payload, Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    if (is_blank(payload.nom)) return fail("Nom du bien requis");
    give_id_if_blank(payload.id);
    upsert(ws.state.biens, std::move(payload));
    return save_and_view(ws, ctx);
  });
}

CommandResult save_locataire(Locataire payload, Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    if (is_blank(payload.nom) || is_blank(payload.bien_id))
      return fail("Bien et nom locataire requis");
    give_id_if_blank(payload.id);
    payload.actif = true;
    upsert(ws.state.locataires, std::move(payload));
    return save_and_view(ws, ctx);
  });
}

CommandResult delete_bien(const std::string& id, Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    std::erase_if(ws.state.biens, [&](const Bien& b) { return b.id == id; });
    erase_for_bien(ws.state.locataires, id);
    erase_for_bien(ws.state.paiements, id);
    erase_for_bien(ws.state.charges, id);
    return save_and_view(ws, ctx);
  });
}

CommandResult save_paiement(Paiement payload, Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    give_id_if_blank(payload.id);
    if (is_blank(payload.statut)) payload.statut = "paye";
    ws.state.paiements.push_back(std::move(payload));
    return save_and_view(ws, ctx);
  });
}

CommandResult save_charge(Charge payload, Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    give_id_if_blank(payload.id);
    ws.state.charges.push_back(std::move(payload));
    return save_and_view(ws, ctx);
  });
}

}  // namespace verandel
