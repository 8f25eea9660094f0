/*
 * Changes the workspace's records and answers the refreshed view. A command takes the workspace
 * lock once, checks its input, changes the state in memory and ends in save_and_view, which writes
 * the workspace and then builds the view from it. The small templates above the commands hold the
 * shared ways to find, replace and erase a record by id. Rent changes are prepared on a copy of
 * the tenant, which replaces the stored one only when the new term is accepted.
 */
#include "commands/record_commands.h"

#include <algorithm>
#include <cmath>

#include "analytics/figures.h"
#include "analytics/workspace_view.h"
#include "ledger/ledger.h"
#include "ledger/money.h"
#include "store/calendar_date.h"
#include "store/persist.h"
#include "store/text.h"

namespace verandel {
namespace {

// Runs before the record is stored, so a payload without an id is added as a new record instead of
// matching another blank one.
void give_id_if_blank(std::string& id) {
  if (is_blank(id)) id = new_uuid();
}

// Replaces the first record with the same id in place, or appends.
template <class Record>
void upsert(std::vector<Record>& list, Record record) {
  // Replacing in place keeps the record's position in the list; a new record goes last.
  auto same = std::find_if(list.begin(), list.end(),
                           [&](const Record& r) { return r.id == record.id; });
  if (same != list.end()) *same = std::move(record);
  else list.push_back(std::move(record));
}

constexpr const char* kNoPayment = "Paiement introuvable";
constexpr const char* kNoCharge = "Charge introuvable";
constexpr const char* kNoTenant = "Locataire introuvable";
constexpr const char* kBadEndDate = "Date de fin invalide : attendu AAAA-MM-JJ";
constexpr const char* kBadEffectMonth = "Mois d'effet invalide : attendu AAAA-MM";

// The first record with that id; none for a blank id.
template <class Record>
Record* find_by_id(std::vector<Record>& list, const std::string& id) {
  if (is_blank(id)) return nullptr;
  auto found = std::find_if(list.begin(), list.end(), [&](const Record& r) { return r.id == id; });
  return found == list.end() ? nullptr : &*found;
}

// Replaces the first record with the payload's id, or says it is not there.
template <class Record>
CommandResult replace_by_id(std::vector<Record>& list, Record payload, const char* missing,
                            Workspace& ws, Context& ctx) {
  // The id is read here, before the payload is moved into the record found.
  Record* stored = find_by_id(list, payload.id);
  if (!stored) return fail(missing);
  *stored = std::move(payload);
  return save_and_view(ws, ctx);
}

// Removes every record with that id, or says there is none.
template <class Record>
CommandResult erase_by_id(std::vector<Record>& list, const std::string& id, const char* missing,
                          Workspace& ws, Context& ctx) {
  // The blank test comes first, so a blank id erases nothing even if stored records have blank
  // ids. When no record matches, the error is answered without saving.
  if (is_blank(id) || std::erase_if(list, [&](const Record& r) { return r.id == id; }) == 0)
    return fail(missing);
  return save_and_view(ws, ctx);
}

template <class Record>
void erase_for_bien(std::vector<Record>& list, const std::string& bien_id) {
  std::erase_if(list, [&](const Record& r) { return r.bien_id == bien_id; });
}

}  // namespace

// Takes no lock itself: the mutex is not recursive, so calling with_lock from here would lock it
// twice on one thread. A failed save answers its error and no view is built.
CommandResult save_and_view(Workspace& workspace, Context& ctx) {
  if (Status saved = persist(workspace, ctx.fs); !saved) return fail(saved.error());
  return workspace_view_answer(workspace, ctx.today());
}

CommandResult load_workspace(Context& ctx) {
  return ctx.held.with_lock(
      [&](Workspace& ws) -> CommandResult { return workspace_view_answer(ws, ctx.today()); });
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
    // Whatever the payload says, a saved tenant is active; end_locataire is what clears the flag.
    payload.actif = true;
    upsert(ws.state.locataires, std::move(payload));
    return save_and_view(ws, ctx);
  });
}

// The property's tenants, payments and charges go with it, so none is left naming a property that
// is gone. An id that matches no property is not an error: the workspace is saved and the view
// answered all the same.
CommandResult delete_bien(const std::string& id, Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    std::erase_if(ws.state.biens, [&](const Bien& b) { return b.id == id; });
    erase_for_bien(ws.state.locataires, id);
    erase_for_bien(ws.state.paiements, id);
    erase_for_bien(ws.state.charges, id);
    return save_and_view(ws, ctx);
  });
}

// Appends without looking for the id. If a payload brings an id already in the list, both records
// stay: update_paiement then changes the first and delete_paiement removes both.
CommandResult save_paiement(Paiement payload, Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    give_id_if_blank(payload.id);
    if (is_blank(payload.statut)) payload.statut = "paye";
    ws.state.paiements.push_back(std::move(payload));
    return save_and_view(ws, ctx);
  });
}

// The month a revision applies from when none is given: this year's
// anniversary of the lease, else the current month.
static YearMonth revision_month(const Locataire& l, CalendarDate today) {
  // A lease begun on 2021-09-15 and revised on 2025-03-10 gives September 2025, a month still to
  // come; the day is dropped.
  if (const auto debut = parse_calendar_date(l.debut)) return {debut->mois, today.annee};
  return {today.mois, today.annee};
}

CommandResult reviser_loyer(const std::string& id, double irl_nouveau, Context& ctx,
                            const std::optional<std::string>& depuis) {
  // Read once, so the default month and `revise_le` come from the same day even if midnight passes
  // while waiting for the lock.
  const CalendarDate today = ctx.today().utc;
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    Locataire* tenant = find_by_id(ws.state.locataires, id);
    if (!tenant) return fail(kNoTenant);
    const double reference = tenant->irl_reference;
    // Written as !(x > 0) so that NaN, which fails every comparison, is refused along with zero
    // and negatives; the reference divides below.
    if (!(reference > 0) || !std::isfinite(reference)) {
      return fail("Indice de r\u00e9f\u00e9rence absent : renseignez l'IRL du bail");
    }
    if (!(irl_nouveau > 0) || !std::isfinite(irl_nouveau)) return fail("Indice IRL invalide");
    std::optional<YearMonth> from = revision_month(*tenant, today);
    // A given month replaces the default, and one that does not parse is an error rather than a
    // return to the default.
    if (depuis) {
      from = parse_year_month(*depuis);
      if (!from) return fail(kBadEffectMonth);
    }
    // A rent of 800 with the index going from 140 to 143.5 gives 800 × 143.5 / 140 = 820.00. The
    // charges are left out of the revision.
    const double loyer = round_to_cent(tenant->loyer * irl_nouveau / reference);
    if (!std::isfinite(loyer)) return fail("Indice IRL invalide");  // a rent beyond any number
    // Worked on as a copy: if commencer_terme refuses the month, the stored tenant keeps its rent,
    // index and revision date.
    Locataire revised = *tenant;
    if (Status s = commencer_terme(revised, loyer, revised.charges, *from); !s) return fail(s.error());
    revised.irl_reference = irl_nouveau;
    revised.revise_le = iso_date(today);
    *tenant = std::move(revised);
    return save_and_view(ws, ctx);
  });
}

CommandResult changer_loyer(const std::string& id, double loyer, double charges,
                            const std::string& depuis, Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    Locataire* tenant = find_by_id(ws.state.locataires, id);
    if (!tenant) return fail(kNoTenant);
    const std::optional<YearMonth> from = parse_year_month(depuis);
    if (!from) return fail(kBadEffectMonth);
    // Both amounts are checked before any change; a negative one is refused, while zero is not
    // caught by the sign test.
    if (!fits_cents(loyer) || loyer < 0 || !fits_cents(charges) || charges < 0)
      return fail("Loyer ou charges invalides");
    Locataire changed = *tenant;
    if (Status s = commencer_terme(changed, loyer, charges, *from); !s) return fail(s.error());
    *tenant = std::move(changed);
    return save_and_view(ws, ctx);
  });
}

CommandResult save_bailleur(Bailleur payload, Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    ws.state.bailleur = std::move(payload);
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

CommandResult update_paiement(Paiement payload, Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    // Filled in before the replacement, since the payload overwrites the whole record, its former
    // statut included.
    if (is_blank(payload.statut)) payload.statut = "paye";
    return replace_by_id(ws.state.paiements, std::move(payload), kNoPayment, ws, ctx);
  });
}

CommandResult delete_paiement(const std::string& id, Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    return erase_by_id(ws.state.paiements, id, kNoPayment, ws, ctx);
  });
}

CommandResult update_charge(Charge payload, Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    return replace_by_id(ws.state.charges, std::move(payload), kNoCharge, ws, ctx);
  });
}

CommandResult delete_charge(const std::string& id, Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    return erase_by_id(ws.state.charges, id, kNoCharge, ws, ctx);
  });
}

CommandResult end_locataire(const std::string& id, const std::string& fin, Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    Locataire* tenant = find_by_id(ws.state.locataires, id);
    if (!tenant) return fail(kNoTenant);
    // The date is checked before either field changes, so a bad one leaves the tenancy as it was;
    // `fin` is then stored as the text received.
    if (!parse_calendar_date(fin)) return fail(kBadEndDate);
    tenant->actif = false;
    tenant->fin = fin;
    return save_and_view(ws, ctx);
  });
}

}  // namespace verandel
