#pragma once
// Which tenant month each line of a bank statement pays, from the workspace
// and the lines; no input or output.
//
// The candidates are the months the ledger finds owed (analytics/arrears.h)
// up to the month of `today`, that month only once its due day
// (`jour_echeance`, the month's last day at most) has come.
//
// A credit line names a tenant when its label holds every word of the
// tenant's name (case, accents and word order ignored), or the words of its
// family name when no other tenant's name holds them all (the words written
// in capitals, "MARTIN Paul", else the last word, "Sophie Dupré-Lefèvre"),
// or the tenant's `ref_virement`. Its amount then pays, oldest month first:
// - the remaining due of the oldest month owed: "nom + montant exact";
// - less than that: that month in part, "nom, paiement partiel";
// - the whole of the two (three...) oldest months: one proposal per month,
//   "deux mois" ("trois mois"...).
// Without a name, the amount alone proposes a tenant when exactly one
// tenant's oldest month owed has exactly that remaining due: "montant exact
// seul". Lines are taken in order and each proposal lowers what the next
// lines can pay.
//
// A debit equal to one property's `credit_mensualite` is that loan's
// instalment. A line whose ref is a payment's `ref_banque` is already
// imported and proposes nothing.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ledger/money.h"
#include "statements/statement.h"
#include "store/calendar_date.h"
#include "store/records.h"

namespace verandel {

inline constexpr const char* kNameAndAmount = "nom + montant exact";
inline constexpr const char* kAmountOnly = "montant exact seul";
inline constexpr const char* kNamePartial = "nom, paiement partiel";
inline constexpr const char* kLoanInstalment = "mensualité de prêt";

// A month a tenant owes, and what is left to pay of it.
struct OwedMonth {
  std::string locataire_id;
  std::string bien_id;
  std::string nom;
  std::uint32_t mois = 0;
  std::int32_t annee = 0;
  Cents reste = 0;
  bool operator==(const OwedMonth&) const = default;
};

// One month paid by a line (or, with `pret`, a loan's instalment: no
// tenant, no month).
struct Proposal {
  std::string locataire_id;
  std::string bien_id;
  std::uint32_t mois = 0;
  std::int32_t annee = 0;
  Cents montant = 0;
  std::string raison;
  bool pret = false;
  bool operator==(const Proposal&) const = default;
};

struct LineMatch {
  bool deja_importee = false;
  // None, one month, or several months oldest first.
  std::vector<Proposal> propositions;
  // Saved without a second look: a tenant named and an amount that fits.
  bool sure = false;
};

struct StatementMatch {
  std::vector<LineMatch> lines;  // one per statement line, in order
  std::vector<OwedMonth> owed;   // every candidate month, before the lines
};

// "deux mois", "trois mois"... for n ≥ 2.
std::string months_reason(std::size_t n);

StatementMatch match_statement(const AppState& state, std::span<const StatementLine> lines,
                               CalendarDate today);

}  // namespace verandel
