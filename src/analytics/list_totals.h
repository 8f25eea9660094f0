#pragma once
// The totals the page's lists show: the payments and the charges a filter
// keeps, summed in cents.
#include <cstdint>
#include <string>

#include "ledger/money.h"
#include "store/records.h"

namespace verandel {

// An empty id or a year 0 keeps every record.
struct ListFilter {
  std::string bien_id;
  std::string locataire_id;
  std::int32_t annee = 0;
};

struct ListTotal {
  Cents total = 0;
  std::size_t nombre = 0;
};

// The payments of that property, tenant and year.
ListTotal total_paiements(const AppState& state, const ListFilter& filter);
// The charges of that property counting in that year (every yearly charge
// and those of that year; annee 0: every charge); the tenant is not used.
ListTotal total_charges(const AppState& state, const ListFilter& filter);

}  // namespace verandel
