#pragma once
// The figures of one workspace reading, computed once and shared by the
// summary, the next action, the brief and the property objects of the view.
// Views point into the workspace, which outlives them under the caller's lock.
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "analytics/figures.h"
#include "store/records.h"

namespace verandel {

struct PortfolioFigures {
  // One entry per property, in property list order.
  std::vector<double> cashflows;
  std::vector<const std::string*> first_tenants;  // nullptr when vacant
  double total = 0.0;  // the cash-flows added in property list order
  std::vector<std::string_view> vacant;
  std::vector<std::string_view> unpaid;  // empty until the month is known
};

// Everything but the unpaid rents, which need the clock.
PortfolioFigures property_figures(const AppState& state, std::int32_t annee);
std::vector<std::string_view> unpaid_tenants(const AppState& state, YearMonth month);
PortfolioFigures portfolio_figures(const AppState& state, YearMonth month);

nlohmann::json portfolio_resume(const AppState& state, const PortfolioFigures& figures);
std::string_view next_action_code(const AppState& state, const PortfolioFigures& figures);
std::string local_brief(const AppState& state, const PortfolioFigures& figures);

// A JSON number, or null when the figure is not finite.
inline nlohmann::json number_or_null(double value) {
  if (std::isfinite(value)) return value;
  return nullptr;
}

// The same readings for a given month, without touching the clock.
nlohmann::json portfolio_resume(const AppState& state, YearMonth month);
std::string suggested_next(const AppState& state, YearMonth month);
std::string local_brief(const AppState& state, YearMonth month);

}  // namespace verandel
