/*
 * Builds the whole workspace view from an AppState and a list of snapshots as one nlohmann::json
 * object. Small helpers turn properties, payments, charges, chat turns, sync state and owed months
 * into JSON, and workspace_view puts their results together with figures computed from the state.
 * Properties and tenants are matched to their computed figures by position, so those figures must
 * come from the same state, unchanged in between. Dates and arrears depend on the current UTC day,
 * so the same state can give another view on another day.
 */
#include "support/view_tree.h"

#include "analytics/arrears.h"
#include "analytics/portfolio_figures.h"
#include "calendar/echeances.h"
#include "ledger/ledger.h"
#include "store/calendar_date.h"
#include "store/json_writer.h"
#include "store/persist.h"
#include "store/text.h"

namespace verandel::testing {
namespace {

constexpr const char* kContract = "2026-08-immo-desktop-1";

// `flow` and `tenant` are computed per property by the caller. A null `tenant` means no tenant and
// gives the text "Vacant", not a JSON null.
nlohmann::json property_object(const Bien& b, double flow, const std::string* tenant) {
  nlohmann::json object = nlohmann::json::object();
  object["adresse"] = b.adresse;
  object["cashflow"] = number_or_null(flow);
  object["code_postal"] = b.code_postal;
  object["credit_mensualite"] = number_or_null(b.credit_mensualite);
  object["id"] = b.id;
  object["locataire"] = tenant ? *tenant : std::string("Vacant");
  object["nom"] = b.nom;
  object["notes"] = b.notes;
  object["prix_achat"] = number_or_null(b.prix_achat);
  object["surface"] = number_or_null(b.surface);
  object["type_bien"] = b.type_bien;
  object["ville"] = b.ville;
  object["credit_capital"] = number_or_null(b.credit_capital);
  object["credit_taux"] = number_or_null(b.credit_taux);
  object["credit_duree"] = b.credit_duree;
  object["credit_debut"] = b.credit_debut;
  object["meuble"] = b.meuble;
  object["dpe_classe"] = b.dpe_classe;
  object["dpe_date"] = b.dpe_date;
  return object;
}

// The view shows every member, defaults included.
nlohmann::json full(const Paiement& p) {
  // Assigning through [] adds a member or overwrites it, so the result is the same whether or not
  // to_json already wrote these members.
  nlohmann::json object = to_json(p);
  object["ref_banque"] = p.ref_banque;
  object["date"] = p.date;
  return object;
}
nlohmann::json full(const Charge& c) {
  nlohmann::json object = to_json(c);
  object["annee"] = c.annee;
  object["recuperable"] = number_or_null(c.recuperable);
  return object;
}
// Needed so that record_array can call `full` on chat turns as it does on the other records.
nlohmann::json full(const ChatTurn& t) { return to_json(t); }

// The i-th cash flow and first tenant belong to the i-th property. The indexes are not checked, so
// both lists must be at least as long as `state.biens`.
nlohmann::json property_objects(const AppState& state, const PortfolioFigures& figures) {
  nlohmann::json array = nlohmann::json::array();
  // The json type has no reserve of its own, so this reaches the underlying array. get_ref throws
  // unless the value is already an array.
  array.get_ref<nlohmann::json::array_t&>().reserve(state.biens.size());
  for (std::size_t i = 0; i < state.biens.size(); ++i) {
    array.push_back(property_object(state.biens[i], figures.cashflows[i], figures.first_tenants[i]));
  }
  return array;
}

// A new record type needs its `full` overload declared above this template, because ordinary
// lookup sees only earlier declarations.
template <typename Record>
nlohmann::json record_array(const std::vector<Record>& records) {
  nlohmann::json array = nlohmann::json::array();
  array.get_ref<nlohmann::json::array_t&>().reserve(records.size());
  for (const Record& r : records) array.push_back(full(r));
  return array;
}

nlohmann::json sync_object(const SyncState& sync) {
  nlohmann::json object = nlohmann::json::object();
  object["base_url"] = sync.base_url;
  object["last_error"] = sync.last_error;
  object["last_ping"] = sync.last_ping;
  object["last_sync"] = sync.last_sync;
  object["token_present"] = !is_blank(sync.token);  // the token itself never leaves
  return object;
}

nlohmann::json months_owed(std::span<const MonthOwed> owed) {
  nlohmann::json array = nlohmann::json::array();
  for (const MonthOwed& m : owed) {
    // Each inner pair starts with a string, so nlohmann reads the braces as an object rather than
    // an array.
    array.push_back({{"annee", m.annee},
                     {"du", euros_of(m.du)},
                     {"mois", m.mois},
                     {"recu", euros_of(m.recu)}});
  }
  return array;
}

}  // namespace

nlohmann::json workspace_view(const AppState& state, const std::vector<SnapshotInfo>& snapshots) {
  // Read once, so that the figures and the arrears are computed for the same month.
  const YearMonth month = current_utc_month();
  const PortfolioFigures figures = portfolio_figures(state, month);
  const Arrears owed = arrears(state, month);
  nlohmann::json view = nlohmann::json::object();
  view["bailleur"] = {{"adresse", state.bailleur.adresse},
                      {"nom", state.bailleur.nom},
                      {"ville", state.bailleur.ville}};
  view["biens"] = property_objects(state, figures);
  view["brief"] = local_brief(state, figures);
  view["charges"] = record_array(state.charges);
  view["chat"] = record_array(state.chat);
  view["contract"] = kContract;
  view["data_dir"] = to_display_utf8(data_dir().string());
  // Set before the loop so that an empty list shows as [] and not as null.
  view["echeances"] = nlohmann::json::array();
  for (const Echeance& e : echeances(state, current_utc_date())) {
    // An entry without an amount gets a null `montant`, which stays distinct from an amount of
    // zero.
    view["echeances"].push_back({{"bien_id", e.bien_id},
                                 {"date", iso_date(e.date)},
                                 {"locataire_id", e.locataire_id},
                                 {"montant", e.montant ? nlohmann::json(*e.montant) : nlohmann::json()},
                                 {"titre", e.titre},
                                 {"type", e.type}});
  }
  view["irl_indices"] = nlohmann::json::object();
  // Keyed by quarter: if one occurs twice in the list, the later value wins.
  for (const IrlIndice& i : state.irl_indices.list) view["irl_indices"][i.trimestre] = i.valeur;
  view["locataires"] = nlohmann::json::array();
  // Loops by index because `owed.of(i)` finds a tenant's arrears by position in
  // `state.locataires`.
  for (std::size_t i = 0; i < state.locataires.size(); ++i) {
    const Locataire& l = state.locataires[i];
    // The view shows every member of a tenant, defaults included.
    nlohmann::json tenant = to_json(l);
    tenant["debut"] = l.debut;
    tenant["fin"] = l.fin;
    tenant["depot"] = l.depot;
    tenant["irl_reference"] = l.irl_reference;
    tenant["revise_le"] = l.revise_le;
    nlohmann::json terms = nlohmann::json::array();
    for (const LoyerAnterieur& t : l.loyers_anterieurs)
      terms.push_back({{"charges", t.charges}, {"jusqu_a", t.jusqu_a}, {"loyer", t.loyer}});
    tenant["loyers_anterieurs"] = terms;
    tenant["suivi_depuis"] = l.suivi_depuis;
    tenant["jour_echeance"] = l.jour_echeance;
    tenant["ref_virement"] = l.ref_virement;
    tenant["edl_conforme"] = l.edl_conforme;
    nlohmann::json retenues = nlohmann::json::array();
    for (const Retenue& r : l.depot_restitution.retenues)
      retenues.push_back({{"libelle", r.libelle}, {"montant", r.montant}});
    tenant["depot_restitution"] = {{"date", l.depot_restitution.date}, {"retenues", retenues}};
    tenant["irl_trimestre"] = l.irl_trimestre;
    tenant["impayes"] = months_owed(owed.of(i));
    // Summed in Cents and converted once at the end: 80000 due with 30000 received adds 50000,
    // shown as 500 euros.
    Cents owed_total = 0;
    for (const MonthOwed& m : owed.of(i)) owed_total += m.du - m.recu;
    tenant["impayes_total"] = euros_of(owed_total);
    // The deposit of an ended lease not yet returned: its deadline (one
    // month after `fin`, two when the exit inventory differed) and 10 % of
    // the rent of the month of `fin` per month of delay begun.
    tenant["depot_echeance"] = "";
    // These defaults stay for tenants who fail the test below, so both members are present for
    // each tenant.
    tenant["depot_penalite"] = 0.0;
    const auto fin = parse_calendar_date(l.fin);
    // A return date that does not parse, such as an empty one, counts as a deposit not yet
    // returned.
    if (!l.actif && fin && !parse_calendar_date(l.depot_restitution.date)) {
      const CalendarDate deadline = add_months(*fin, l.edl_conforme ? 1 : 2);
      tenant["depot_echeance"] = iso_date(deadline);
      const CalendarDate today = current_utc_date();
      std::int64_t late = 0;
      // Finds the smallest number of months which, added to the deadline, reaches today. With a
      // deadline of 10 April, 10 April gives 0, 11 April to 10 May give 1, and 11 May gives 2.
      // Each bound is counted from the deadline itself, not from the previous bound.
      while (day_number(today) > day_number(add_months(deadline, static_cast<std::int32_t>(late))))
        ++late;
      // Takes the rent from the terms for the month of `fin`, which may differ from the tenant's
      // current ones.
      const Cents rent = terme_du_mois(l, {fin->mois, fin->annee}).loyer;
      // Multiplies before dividing, so the tenth is taken once on the whole: a rent of 80000 cents
      // and 2 months give 16000 cents, or 160 euros. Zero months give zero.
      tenant["depot_penalite"] = euros_of(cents_ratio(rent * late, 1, 10));
    }
    view["locataires"].push_back(std::move(tenant));
  }
  view["next_action"] = next_action_code(state, figures);
  view["paiements"] = record_array(state.paiements);
  view["portfolio"] = portfolio_resume(state, figures);
  // Must follow the assignment above, which replaces the whole `portfolio` value.
  view["portfolio"]["impayes_total"] = number_or_null(owed.total);
  view["revisions_irl"] = nlohmann::json::array();
  for (std::string_view id : irl_revisions_due(state, current_utc_date())) {
    // The ids are string views; push_back copies their text, so the tree does not point into
    // `state`.
    view["revisions_irl"].push_back(id);
  }
  view["snapshots"] = nlohmann::json::array();
  for (const SnapshotInfo& info : snapshots) {
    view["snapshots"].push_back({{"biens", info.biens},
                                 {"charges", info.charges},
                                 {"date", info.date},
                                 {"locataires", info.locataires},
                                 {"nom", info.nom},
                                 {"paiements", info.paiements}});
  }
  view["sync"] = sync_object(state.sync);
  return view;
}


}  // namespace verandel::testing
