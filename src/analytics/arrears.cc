/*
 * Payments name their tenant by id, so tenants are first grouped by id and each group finds its
 * earliest payment. The tenancies are worked out next, because a tenant without a start date
 * begins at that payment. The months they cover then size one stretch per group in a single array
 * of monthly sums, and a last walk compares each tenant's dues with its group's stretch. Each step
 * reads what the one before it filled, so their order matters.
 */
#include "analytics/arrears.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "ledger/ledger.h"
#include "store/calendar_date.h"

namespace verandel {
namespace {

// The largest value, so that std::min replaces it with the first real month it meets, and a span
// beginning there is empty.
constexpr MonthIndex kNoMonth = std::numeric_limits<MonthIndex>::max();

MonthIndex month_index(std::int32_t annee, std::uint32_t mois) {
  return month_index(YearMonth{mois, annee});
}

// The calendar month of a payment, or kNoMonth when it names none.
MonthIndex payment_month(const Paiement& p) {
  if (p.mois < 1 || p.mois > 12 || p.annee < 1 || p.annee > 9999) return kNoMonth;
  return month_index(p.annee, p.mois);
}

std::optional<MonthIndex> date_month(const std::string& text) {
  const auto date = parse_calendar_date(text);
  if (!date) return std::nullopt;
  return month_index(date->annee, date->mois);
}

struct Span {
  MonthIndex begin = 0;  // both included; empty when begin > end
  MonthIndex end = -1;
  bool empty() const { return begin > end; }
};

// The tenants sharing one id share its payments.
struct Group {
  MonthIndex earliest_payment = kNoMonth;
  Span months{kNoMonth, -1};  // covers the tenancies of every tenant with the id
  std::size_t received_at = 0;
};

// Needs group.earliest_payment to be final, so all payments must have been read before. The result
// is also empty when the start falls after the end, as for a lease that begins next month.
Span tenancy(const Locataire& l, const Group& group, MonthIndex current) {
  const std::optional<MonthIndex> fin = date_month(l.fin);
  if (!l.actif && !fin) return {};
  const std::optional<YearMonth> first = premier_mois_du(l);
  MonthIndex begin = first ? month_index(*first) : group.earliest_payment;
  if (begin == kNoMonth) return {};
  // Can only move the start later; an unreadable value leaves it alone.
  if (const auto suivi = parse_year_month(l.suivi_depuis)) begin = std::max(begin, month_index(*suivi));
  return {begin, fin ? std::min(*fin, current) : current};
}

}  // namespace

Arrears arrears(const AppState& state, YearMonth current_month) {
  const MonthIndex current = month_index(current_month.annee, current_month.mois);
  const std::vector<Locataire>& tenants = state.locataires;

  std::unordered_map<std::string_view, std::uint32_t> group_of_id;
  group_of_id.reserve(tenants.size());
  std::vector<std::uint32_t> tenant_group(tenants.size());
  for (std::size_t i = 0; i < tenants.size(); ++i) {
    // The size is read before the insertion, so new ids are numbered from 0 without gaps: ids A,
    // B, A give groups 0, 1, 0.
    tenant_group[i] =
        group_of_id.try_emplace(tenants[i].id, static_cast<std::uint32_t>(group_of_id.size()))
            .first->second;
  }
  std::vector<Group> groups(group_of_id.size());

  // The payments of a known tenant and of a calendar month, read once into
  // a compact list, in payment list order.
  struct Received {
    std::uint32_t group;
    std::int32_t month;
    Cents montant;
  };
  std::vector<Received> received_list;
  received_list.reserve(state.paiements.size());
  for (const Paiement& p : state.paiements) {
    const MonthIndex m = payment_month(p);
    if (m == kNoMonth) continue;
    const auto found = group_of_id.find(p.locataire_id);
    if (found == group_of_id.end()) continue;
    received_list.push_back({found->second, static_cast<std::int32_t>(m), cents_of(p.montant)});
    Group& g = groups[found->second];
    g.earliest_payment = std::min(g.earliest_payment, m);
  }

  std::vector<Span> spans(tenants.size());
  for (std::size_t i = 0; i < tenants.size(); ++i) {
    Group& g = groups[tenant_group[i]];
    spans[i] = tenancy(tenants[i], g, current);
    if (spans[i].empty()) continue;
    g.months.begin = std::min(g.months.begin, spans[i].begin);
    g.months.end = std::max(g.months.end, spans[i].end);
  }

  // What came in, month by month, over each id's tenancies.
  std::size_t cells = 0;
  for (Group& g : groups) {
    // With groups covering months 10 to 12 and 11 to 12, the stretches start at 0 and 3 and cells
    // ends at 5; month 12 of the second group is cell 3 + (12 - 11) = 4.
    g.received_at = cells;
    if (!g.months.empty()) cells += static_cast<std::size_t>(g.months.end - g.months.begin + 1);
  }
  std::vector<Cents> received(cells, 0);
  for (const Received& r : received_list) {
    const Group& g = groups[r.group];
    // Also skips groups without any tenancy: their begin is still kNoMonth, above every payment
    // month, so they never index the array.
    if (r.month < g.months.begin || r.month > g.months.end) continue;
    received[g.received_at + static_cast<std::size_t>(r.month - g.months.begin)] += r.montant;
  }

  Arrears out;
  out.first.reserve(tenants.size() + 1);
  for (std::size_t i = 0; i < tenants.size(); ++i) {
    const Locataire& l = tenants[i];
    const Group& g = groups[tenant_group[i]];
    if (spans[i].empty()) {
      // Repeating the current offset gives this tenant an empty range and keeps one entry in first
      // per tenant, plus the leading 0.
      out.first.push_back(out.months.size());
      continue;
    }
    const DuesDuBail dues(l);
    for (MonthIndex m = spans[i].begin; m <= spans[i].end; ++m) {
      const YearMonth month = month_of_index(m);
      const Cents du = dues.du(month).total();
      const Cents recu = received[g.received_at + static_cast<std::size_t>(m - g.months.begin)];
      // A surplus in one month does not lower the debt of another. With 80000 due and 50000
      // received, the month is listed and 30000 is added.
      if (!(recu < du)) continue;
      out.months.push_back({month.annee, month.mois, du, recu});
      out.total_cents += du - recu;
    }
    out.first.push_back(out.months.size());
  }
  out.total = euros_of(out.total_cents);
  return out;
}

}  // namespace verandel
