/*
 * Proposes, for each bank statement line, the owed months or the loan instalment it pays.
 * match_statement first lists the owed months and each tenant's folded words, then takes the lines
 * in order: already imported lines and debits are settled first, credits go through the label, and
 * the amount alone is tried only when no single tenant is named. The running balances in `left`
 * link the lines together, since each tenant proposal lowers what later lines can match. Nothing
 * is written to the state; the result only carries proposals.
 */
#include "matching/matching.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "analytics/arrears.h"
#include "statements/folded_text.h"

namespace verandel {
namespace {

// Splits on spaces and drops the empty pieces that repeated, leading or trailing spaces produce.
std::vector<std::string> words_of(std::string_view folded) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < folded.size()) {
    std::size_t end = folded.find(' ', at);
    if (end == std::string_view::npos) end = folded.size();
    if (end > at) out.emplace_back(folded.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// The words that name a person: civilities and short links left out.
std::vector<std::string> name_words(const std::string& nom) {
  static const std::set<std::string_view> kIgnored = {
      "m", "mr", "mme", "mlle", "monsieur", "madame", "mademoiselle", "et",
      "de", "du", "des", "la", "le", "les", "sci", "sarl"};
  std::vector<std::string> out;
  for (std::string& w : words_of(fold_text(nom)))
    if (w.size() >= 2 && !kIgnored.contains(w)) out.push_back(std::move(w));
  // Sorted and without duplicates: the `holds` check in match_statement runs a binary search on
  // these words.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The family name's words: the words of the name written in capitals
// ("MARTIN Paul"), else of its last word ("Sophie Dupré-Lefèvre").
std::vector<std::string> family_words(const std::string& nom) {
  std::vector<std::string_view> tokens;
  for (std::size_t at = 0; at < nom.size();) {
    std::size_t end = nom.find(' ', at);
    if (end == std::string::npos) end = nom.size();
    const std::string_view token = std::string_view(nom).substr(at, end - at);
    at = end + 1;
    // A token that folds to nothing but ignored words, such as "Mme" or "de", must not count as a
    // name word, or it could be taken for the capitals or the last word.
    if (!name_words(std::string(token)).empty()) tokens.push_back(token);
  }
  if (tokens.empty()) return {};
  std::vector<std::string_view> capitals;
  for (std::string_view t : tokens) {
    // Only ASCII letters are tested, so accented bytes count neither for nor against capitals; a
    // token needs at least one plain capital and no plain lower-case letter.
    const bool upper = std::none_of(t.begin(), t.end(), [](char c) { return c >= 'a' && c <= 'z'; }) &&
                       std::any_of(t.begin(), t.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    if (upper) capitals.push_back(t);
  }
  std::string family;
  // Capitals mark the family name only when they set some words apart. "MARTIN Paul" gives
  // "martin"; in "PAUL MARTIN" every word is in capitals, so the last one is taken instead.
  if (!capitals.empty() && capitals.size() < tokens.size()) {
    for (std::string_view t : capitals) family += std::string(t) + ' ';
  } else {
    family = tokens.back();
  }
  return name_words(family);
}

std::string without_spaces(std::string text) {
  std::erase(text, ' ');
  return text;
}

struct Tenant {
  const Locataire* record;
  std::vector<std::string> words;
  std::vector<std::string> family;
  std::string reference;  // folded ref_virement without spaces
  std::vector<std::size_t> months;  // indices in the owed list, oldest first
};

// The due day of a month: jour_echeance, within the month.
bool due_day_has_come(const Locataire& l, CalendarDate today) {
  // A due day of 31 falls on the 30th in April, and a stored 0 is treated as the 1st.
  const std::uint32_t last = days_in_month(YearMonth{today.mois, today.annee});
  const std::uint32_t due = std::clamp<std::uint32_t>(l.jour_echeance, 1, last);
  return today.jour >= due;
}

}  // namespace

// Counts up to twelve are spelled out, larger ones use digits: 13 gives "13 mois".
std::string months_reason(std::size_t n) {
  static const char* const kNumbers[] = {"",       "un",   "deux", "trois", "quatre",
                                         "cinq",   "six",  "sept", "huit",  "neuf",
                                         "dix",    "onze", "douze"};
  if (n < std::size(kNumbers)) return std::string(kNumbers[n]) + " mois";
  return std::to_string(n) + " mois";
}

StatementMatch match_statement(const AppState& state, std::span<const StatementLine> lines,
                               CalendarDate today) {
  StatementMatch out;
  const YearMonth current{today.mois, today.annee};
  const Arrears owed = arrears(state, current);

  // The candidate months, and each tenant's words.
  std::vector<Tenant> tenants;
  // The keys are views into the ids held by `state`, which must stay unchanged while this function
  // runs.
  std::unordered_map<std::string_view, std::size_t> tenant_of_id;
  for (std::size_t i = 0; i < state.locataires.size(); ++i) {
    const Locataire& l = state.locataires[i];
    // Tenants without an id are skipped, and only the first of several sharing an id is kept, so
    // its months are not offered twice.
    if (l.id.empty() || tenant_of_id.contains(l.id)) continue;
    Tenant t{&l, name_words(l.nom), family_words(l.nom),
             without_spaces(fold_text(l.ref_virement)), {}};
    // Arrears are looked up by the tenant's position in state.locataires, not by its index in
    // `tenants`, which differs once a tenant has been skipped.
    for (const MonthOwed& m : owed.of(i)) {
      if (m.reste() <= 0) continue;
      if (m.annee == current.annee && m.mois == current.mois && !due_day_has_come(l, today))
        continue;
      t.months.push_back(out.owed.size());
      out.owed.push_back({l.id, l.bien_id, l.nom, m.mois, m.annee, m.reste()});
    }
    tenant_of_id.emplace(l.id, tenants.size());
    tenants.push_back(std::move(t));
  }
  // Is a tenant's family name the only one of its kind: no other tenant's
  // name holds all its words?
  const auto holds = [](const std::vector<std::string>& words, const std::vector<std::string>& part) {
    return !part.empty() && std::all_of(part.begin(), part.end(), [&](const std::string& w) {
      return std::binary_search(words.begin(), words.end(), w);
    });
  };
  std::vector<bool> unique_family(tenants.size(), false);
  for (std::size_t i = 0; i < tenants.size(); ++i) {
    // An empty family name can never identify anyone. With "MARTIN Paul" and "MARTIN Julie",
    // neither family name is unique, so a label holding just "martin" names neither of them.
    unique_family[i] = !tenants[i].family.empty();
    for (std::size_t j = 0; j < tenants.size() && unique_family[i]; ++j)
      if (j != i && holds(tenants[j].words, tenants[i].family)) unique_family[i] = false;
  }

  std::unordered_set<std::string_view> imported;
  for (const Paiement& p : state.paiements)
    if (!p.ref_banque.empty()) imported.insert(p.ref_banque);

  // What remains of each owed month as lines are consumed, indexed like out.owed, whose own
  // amounts stay as they were before the lines.
  std::vector<Cents> left(out.owed.size());
  for (std::size_t k = 0; k < out.owed.size(); ++k) left[k] = out.owed[k].reste;
  // The months a tenant still owes, oldest first.
  const auto still_owed = [&](const Tenant& t) {
    std::vector<std::size_t> months;
    for (std::size_t k : t.months)
      if (left[k] > 0) months.push_back(k);
    return months;
  };
  // Every tenant proposal goes through here so that the balance drops with it; a month brought to
  // zero disappears from still_owed for the following lines.
  const auto propose = [&](LineMatch& match, std::size_t k, Cents amount, std::string reason) {
    const OwedMonth& m = out.owed[k];
    match.propositions.push_back(
        {m.locataire_id, m.bien_id, m.mois, m.annee, amount, std::move(reason), false});
    left[k] -= amount;
  };

  out.lines.reserve(lines.size());
  for (const StatementLine& line : lines) {
    LineMatch& match = out.lines.emplace_back();
    if (imported.contains(line.ref)) {
      match.deja_importee = true;
      continue;
    }
    if (line.montant < 0) {
      const Bien* loan = nullptr;
      int count = 0;
      for (const Bien& b : state.biens) {
        // Debits are negative, hence the sign change before comparing with the monthly instalment.
        if (b.credit_mensualite > 0 && cents_of(b.credit_mensualite) == -line.montant) {
          loan = &b;
          ++count;
        }
      }
      // Two properties with the same instalment leave the loan ambiguous, so nothing is proposed.
      // A match keeps the negative amount and is not marked sure.
      if (count == 1) {
        match.propositions.push_back(
            {"", loan->id, 0, 0, line.montant, kLoanInstalment, true});
      }
      continue;
    }
    if (line.montant == 0) continue;

    // The tenants the label names: every word of the name, or a word no
    // other name has, or the transfer reference.
    const std::string folded = fold_text(line.libelle);
    const std::vector<std::string> label_list = words_of(folded);
    // The set holds views into label_list, which must outlive it.
    const std::unordered_set<std::string_view> label(label_list.begin(), label_list.end());
    const std::string compact = without_spaces(folded);
    std::vector<std::size_t> full, partial;
    for (std::size_t i = 0; i < tenants.size(); ++i) {
      const Tenant& t = tenants[i];
      // The reference is compared with all spaces removed, so a bank's own spacing does not
      // matter. References under three characters are ignored, as they would turn up by chance
      // inside other words.
      if (t.reference.size() >= 3 && compact.find(t.reference) != std::string::npos) {
        full.push_back(i);
        continue;
      }
      if (t.words.empty()) continue;
      const bool all = std::all_of(t.words.begin(), t.words.end(),
                                   [&](const std::string& w) { return label.contains(w); });
      if (all) {
        full.push_back(i);
      } else if (unique_family[i] &&
                 std::all_of(t.family.begin(), t.family.end(),
                             [&](const std::string& w) { return label.contains(w); })) {
        partial.push_back(i);
      }
    }
    const Tenant* named = nullptr;
    // A full match outranks family-name matches, and two tenants at the same level name nobody;
    // the line then falls through to the amount alone.
    if (full.size() == 1) named = &tenants[full.front()];
    else if (full.empty() && partial.size() == 1) named = &tenants[partial.front()];

    if (named) {
      const std::vector<std::size_t> months = still_owed(*named);
      if (months.empty()) continue;
      const Cents first = left[months.front()];
      if (line.montant == first) {
        propose(match, months.front(), line.montant, kNameAndAmount);
        match.sure = true;
      } else if (line.montant < first) {
        propose(match, months.front(), line.montant, kNamePartial);
        match.sure = true;
      } else {
        // Adds whole months, oldest first, until the line is covered. With 800.00 owed for each of
        // two months, 1600.00 pays both, while 1000.00 stops at a sum of 1600.00 and proposes
        // nothing.
        Cents sum = 0;
        std::size_t n = 0;
        while (n < months.size() && sum < line.montant) sum += left[months[n++]];
        if (sum == line.montant && n >= 2) {
          const std::string reason = months_reason(n);
          for (std::size_t j = 0; j < n; ++j) propose(match, months[j], left[months[j]], reason);
          match.sure = true;
        }
      }
      // A named tenant whose amount fits no rule ends here, so the amount alone cannot credit the
      // payment to somebody else.
      continue;
    }
    // The amount alone: exactly one tenant's oldest month owed is that.
    const Tenant* only = nullptr;
    int count = 0;
    for (const Tenant& t : tenants) {
      const std::vector<std::size_t> months = still_owed(t);
      if (!months.empty() && left[months.front()] == line.montant) {
        only = &t;
        ++count;
      }
    }
    // Left unsure, since only the amount points to this tenant.
    if (count == 1) propose(match, still_owed(*only).front(), line.montant, kAmountOnly);
  }
  return out;
}

}  // namespace verandel
