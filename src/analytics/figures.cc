// Monthly cash-flow, vacancies, unpaid rents, next action and local brief.
// Each list is walked once into per-call lookups; sums still run in list
// order, so every figure equals the one a scan per property would give.
#include "analytics/figures.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <unordered_map>
#include <unordered_set>

#include "analytics/portfolio_figures.h"
#include "store/clock.h"
#include "ledger/ledger.h"

namespace verandel {
namespace {

constexpr std::string_view kFirstProperty = "ajouter_premier_bien";
constexpr std::string_view kChaseVacancies = "relancer_vacants";
constexpr std::string_view kCollectRents = "encaisser_loyers_du_mois";
constexpr std::string_view kNothingBlocking = "rien_de_bloquant";

// What one property id adds up to. first_tenant points at a name inside the AppState, so it must
// not outlive that state or a change to its tenant list.
struct PropertyTotals {
  double loan = 0.0;
  double rent = 0.0;             // (loyer + charges) of each active tenant
  double charge_twelfths = 0.0;  // montant / 12 of each annual charge
  const std::string* first_tenant = nullptr;
};

// Subtracts in the same order as cashflow(), since regrouping doubles can change the last digits.
// Rent 850, loan 500 and one yearly charge of 1200 give 850 - 500 - 100 = 250.
double cashflow_of(const PropertyTotals& t) { return (t.rent - t.loan) - t.charge_twelfths; }

// Keyed by property id; tenants and charges naming no property are skipped,
// since no figure is ever asked for their id here.
using TotalsById = std::unordered_map<std::string_view, PropertyTotals>;

// Charges are those of `annee`: the yearly ones and the ones dated that year.
TotalsById totals_by_property(const AppState& state, std::int32_t annee) {
  // The properties must go in first: the two loops after them look ids up without inserting, so a
  // tenant or charge read earlier would be dropped. The keys are views of the ids in state.
  TotalsById totals;
  totals.reserve(state.biens.size());
  for (const Bien& b : state.biens) {
    totals.try_emplace(b.id, PropertyTotals{.loan = b.credit_mensualite});  // the first one wins
  }
  for (const Locataire& l : state.locataires) {
    if (!l.actif) continue;
    const auto it = totals.find(l.bien_id);
    if (it == totals.end()) continue;
    it->second.rent += l.loyer + l.charges;
    // Keeps the first active tenant in list order; later ones add to the rent without replacing
    // the name.
    if (!it->second.first_tenant) it->second.first_tenant = &l.nom;
  }
  for (const Charge& c : state.charges) {
    const auto it = totals.find(c.bien_id);
    if (it != totals.end() && charge_de_l_annee(c, annee)) it->second.charge_twelfths += c.montant / 12;
  }
  return totals;
}

std::vector<std::string> to_strings(const std::vector<std::string_view>& views) {
  return {views.begin(), views.end()};
}

nlohmann::json to_json_array(const std::vector<std::string_view>& views) {
  nlohmann::json array = nlohmann::json::array();
  for (std::string_view v : views) array.push_back(v);
  return array;
}

void append_joined(std::string& out, const std::vector<std::string_view>& names) {
  if (names.empty()) {
    out += "aucun";
    return;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += names[i];
  }
}

// Reads figures.cashflows by property position, so figures must have been computed from this same
// property list.
std::string resume_text(const AppState& state, const PortfolioFigures& figures) {
  std::string text;
  for (std::size_t i = 0; i < state.biens.size(); ++i) {
    if (i > 0) text += " \u00b7 ";
    text += state.biens[i].nom;
    text += " (";
    text += round_euros(figures.cashflows[i]);
    text += " \u20ac/mois CF)";
  }
  return text;
}

}  // namespace

YearMonth current_utc_month() { return system_clock().today().month(); }

CivilDate current_utc_date() { return system_clock().today().utc; }

CivilDate current_local_date() { return system_clock().today().local; }

// The returned ids are views into state and stay valid only as long as its tenants do.
std::vector<std::string_view> irl_revisions_due(const AppState& state, CivilDate today) {
  std::vector<std::string_view> due;
  for (const Locataire& l : state.locataires) {
    // Writing !(x > 0) rejects NaN along with zero and negative values; the isfinite test then
    // removes positive infinity.
    if (!l.actif || !(l.irl_reference > 0) || !std::isfinite(l.irl_reference)) continue;
    const std::optional<CivilDate> start = parse_calendar_date(l.debut);
    if (!start || start->annee >= today.annee) continue;
    // Together with the earlier-year test, this requires a full year: a lease begun on 15 June
    // 2023 is skipped on 14 June 2024 and passes the next day. One begun on 29 February passes on
    // 1 March in a common year.
    if (start->mois > today.mois || (start->mois == today.mois && start->jour > today.jour)) continue;
    const std::optional<CivilDate> revised = parse_calendar_date(l.revise_le);
    // Only a revision dated this year blocks the tenant; a missing or unreadable date counts as no
    // revision.
    if (revised && revised->annee == today.annee) continue;
    due.push_back(l.id);
  }
  return due;
}

double cashflow(const AppState& state, std::string_view bien_id) {
  return cashflow(state, bien_id, current_utc_month().annee);
}

// Scans the lists directly for one id, without the lookup table. Tenants and charges bearing an id
// that no property has still count here, with a loan of 0, whereas totals_by_property skips them.
double cashflow(const AppState& state, std::string_view bien_id, std::int32_t annee) {
  double rent = 0.0;
  for (const Locataire& l : state.locataires) {
    if (l.actif && l.bien_id == bien_id) rent += l.loyer + l.charges;
  }
  double loan = 0.0;
  for (const Bien& b : state.biens) {
    if (b.id == bien_id) {
      loan = b.credit_mensualite;
      break;
    }
  }
  double charges = 0.0;
  for (const Charge& c : state.charges) {
    if (c.bien_id == bien_id && charge_de_l_annee(c, annee)) charges += c.montant / 12;
  }
  return (rent - loan) - charges;
}

PortfolioFigures property_figures(const AppState& state, std::int32_t annee) {
  const TotalsById totals = totals_by_property(state, annee);
  PortfolioFigures figures;
  figures.cashflows.reserve(state.biens.size());
  figures.first_tenants.reserve(state.biens.size());
  for (const Bien& b : state.biens) {
    // The find cannot miss, since totals_by_property inserted every id of this same list.
    // Properties sharing an id read the same entry.
    const PropertyTotals& t = totals.find(b.id)->second;
    const double flow = cashflow_of(t);
    figures.cashflows.push_back(flow);
    figures.total += flow;
    figures.first_tenants.push_back(t.first_tenant);
    if (!t.first_tenant) figures.vacant.push_back(b.nom);
  }
  return figures;
}

// One payment for the month is enough to count as paid, whatever its amount; shortfalls are
// measured by arrears() instead. The names returned are views into state.
std::vector<std::string_view> unpaid_tenants(const AppState& state, YearMonth month) {
  std::unordered_set<std::string_view> paid;
  for (const Paiement& p : state.paiements) {
    if (p.mois == month.mois && p.annee == month.annee) paid.insert(p.locataire_id);
  }
  std::vector<std::string_view> unpaid;
  for (const Locataire& l : state.locataires) {
    if (l.actif && !paid.contains(l.id)) unpaid.push_back(l.nom);
  }
  return unpaid;
}

// The year selects the charges and the full month selects the payments, so both halves describe
// the same date.
PortfolioFigures portfolio_figures(const AppState& state, YearMonth month) {
  PortfolioFigures figures = property_figures(state, month.annee);
  figures.unpaid = unpaid_tenants(state, month);
  return figures;
}

// Copies the names into strings, so the result does not depend on state afterwards.
std::vector<std::string> vacant_names(const AppState& state) {
  return to_strings(property_figures(state, current_utc_month().annee).vacant);
}

std::vector<std::string> unpaid_names(const AppState& state, YearMonth month) {
  return to_strings(unpaid_tenants(state, month));
}

// The tests run in order of priority: a single vacancy hides any unpaid rent. It reads
// figures.unpaid, so figures from property_figures alone would never lead to kCollectRents.
std::string_view next_action_code(const AppState& state, const PortfolioFigures& figures) {
  if (state.biens.empty()) return kFirstProperty;
  if (!figures.vacant.empty()) return kChaseVacancies;
  if (!figures.unpaid.empty()) return kCollectRents;
  return kNothingBlocking;
}

// Must keep the same priorities as next_action_code. The year given to property_figures affects
// only the charges, not which properties are vacant, so the two clock readings cannot disagree on
// that point.
std::string suggested_next(const AppState& state) {
  if (state.biens.empty()) return std::string(kFirstProperty);
  if (!property_figures(state, current_utc_month().annee).vacant.empty()) return std::string(kChaseVacancies);
  // The clock is read only once the vacancies have not decided.
  if (!unpaid_tenants(state, current_utc_month()).empty()) return std::string(kCollectRents);
  return std::string(kNothingBlocking);
}

std::string suggested_next(const AppState& state, YearMonth month) {
  return std::string(next_action_code(state, portfolio_figures(state, month)));
}

std::string local_brief(const AppState& state, const PortfolioFigures& figures) {
  std::string brief = "Je lis le poste : ";
  brief += std::to_string(state.biens.size());
  brief += " bien(s), cash-flow ";
  brief += round_euros(figures.total);
  brief += " \u20ac/mois. Vacants : ";
  append_joined(brief, figures.vacant);
  brief += ". Loyers du mois non saisis : ";
  append_joined(brief, figures.unpaid);
  brief += ". Je n'ai pas de carte Hoguet. Le cr\u00e9dit, c'est Orlane Vestrac (ORIAS 31847062).";
  return brief;
}

std::string local_brief(const AppState& state, YearMonth month) {
  return local_brief(state, portfolio_figures(state, month));
}

std::string local_brief(const AppState& state) { return local_brief(state, current_utc_month()); }

// The figures must come from portfolio_figures for this state: the names, the count of vacancies
// and the next action are taken from them as they are.
nlohmann::json portfolio_resume(const AppState& state, const PortfolioFigures& figures) {
  nlohmann::json summary = nlohmann::json::object();
  summary["cashflow_mensuel"] = number_or_null(figures.total);
  summary["nb_biens"] = state.biens.size();
  summary["next_action"] = next_action_code(state, figures);
  summary["resume"] = resume_text(state, figures);
  summary["unpaid_names"] = to_json_array(figures.unpaid);
  summary["vacant_names"] = to_json_array(figures.vacant);
  summary["vacants"] = figures.vacant.size();
  return summary;
}

nlohmann::json portfolio_resume(const AppState& state, YearMonth month) {
  return portfolio_resume(state, portfolio_figures(state, month));
}

nlohmann::json portfolio_resume(const AppState& state) {
  return portfolio_resume(state, current_utc_month());
}

std::string round_euros(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  double whole = std::round(value);  // halves away from zero...
  // For 2.5, round gives 3, which is exactly 0.5 away and odd, so it becomes 2; 3.5 gives 4,
  // already even, and stays. For -2.5, copysign makes the step -1, and -3 becomes -2.
  if (std::fabs(whole - value) == 0.5 && std::fmod(whole, 2.0) != 0.0) {
    whole -= std::copysign(1.0, value);  // ...then back to the even neighbour
  }
  // The correction above can also lose the sign: -0.5 rounds to -1, then steps back to 0, and this
  // restores "-0".
  whole = std::copysign(whole, value);  // -0.3 stays "-0"
  char buffer[400];                      // DBL_MAX has 309 digits
  // to_chars ignores the locale and writes no terminating zero, so the string is built from the
  // end pointer it returns.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, whole,
                                    std::chars_format::fixed, 0);
  return std::string(buffer, result.ptr);
}

}  // namespace verandel
