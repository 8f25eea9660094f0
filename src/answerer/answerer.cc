/*
 * Turns a French question about rented homes into a French sentence, computed from the workspace's
 * records alone. local_answer drives it: the question is normalised, its period is read, and the
 * longest key phrase found picks one intention. Help is answered at once; otherwise the names in
 * the question are looked up, and an ambiguous name gets a question back instead of an answer. The
 * intention then selects one answer function, which reads everything through a shared Asked and
 * puts named tenants or homes before the whole portfolio. Asked must therefore have its period and
 * subjects filled before an answer function runs.
 */
#include "answerer/answerer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "analytics/arrears.h"
#include "analytics/figures.h"
#include "analytics/portfolio_figures.h"
#include "answerer/question.h"
#include "calendar/dpe.h"
#include "calendar/lease_terms.h"
#include "ledger/deposit.h"
#include "ledger/ledger.h"
#include "ledger/loan.h"
#include "ledger/money.h"

namespace verandel {
namespace {

// ---- the table of key phrases ----

// A phrase is matched on whole words; a final '*' lets the last word go on
// ("impaye*" finds "impayes").
struct Phrases {
  Intention intention;
  // match_length compares bytes, so phrases are written as the normalised question is: lower case,
  // no accents, and a space where an apostrophe or hyphen stood ("n a pas paye*", "que puis je
  // demander").
  std::vector<std::string_view> phrases;
};

// Built once, on the first call, and shared by intention_of and vocabulary. The views point at
// string literals, so they stay valid for the whole run. Row order matters when two phrases have
// the same length: a question holding both "charges" and "credit" matches two stems of 6 letters,
// and the charges row wins because it stands first.
const std::vector<Phrases>& phrase_table() {
  static const std::vector<Phrases> table = {
      {Intention::aide,
       {"aide", "help", "que sais tu", "que peux tu", "quelles questions", "que puis je demander",
        "comment ca marche"}},
      {Intention::prochaine_action,
       {"prochaine action", "que faire", "quoi faire", "que dois je faire", "a faire", "priorite*",
        "brief", "par quoi commencer", "conseil*", "prochaine etape"}},
      {Intention::impayes_du_mois,
       {"pas paye*", "n a pas paye*", "n ont pas paye*", "manque*", "pas encore paye*",
        "non paye*", "non regle*", "pas regle*", "a t il paye*", "a t elle paye*"}},
      {Intention::arrieres,
       {"doit", "doivent", "dette*", "arriere*", "impaye*", "reste a payer", "reste du", "retard*",
        "qui doit", "combien me doit", "en souffrance"}},
      {Intention::encaisse,
       {"encaisse*", "recu", "recus", "percu*", "touche*", "rentre*", "loyers recus", "revenu*",
        "paiements recus"}},
      {Intention::ligne_211,
       {"211", "ligne 211", "declaration*", "2044", "revenus fonciers", "loyers bruts", "impot*",
        "fisc*"}},
      {Intention::cashflow,
       {"cash flow", "cashflow", "tresorerie", "rentabilite", "rapporte*", "benefice*", "flux"}},
      {Intention::charges,
       {"charge*", "depense*", "taxe fonciere", "fonciere", "copro*", "travaux", "assurance*", "pno",
        "frais"}},
      {Intention::credit,
       {"credit*", "emprunt*", "pret", "prets", "mensualite*", "interet*", "capital restant",
        "capital", "rembourse*"}},
      {Intention::vacants,
       {"vacant*", "vide*", "libre*", "inoccupe*", "sans locataire", "vacance*", "pas loue*",
        "non loue*"}},
      {Intention::revision_irl,
       {"irl", "revision*", "reviser", "revise", "revaloris*", "indexation", "indice*",
        "augmenter le loyer", "augmentation*"}},
      {Intention::fin_de_bail,
       {"fin du bail", "fin de bail", "fin des baux", "bail", "baux", "depot*", "caution",
        "restitu*", "rendre", "preavis", "se termine", "termine*", "depart*", "sortie"}},
      {Intention::dpe,
       {"dpe", "passoire*", "energ*", "classe", "diagnostic*", "interdit*", "interdiction*",
        "etiquette*"}},
  };
  return table;
}

// Where `phrase` matches `q` (normalised), its length, else 0.
std::size_t match_length(std::string_view q, std::string_view phrase) {
  // The star is taken off before the search, so the returned length counts only the stem:
  // "impaye*" scores 6 even when it found "impayes". A longer exact phrase therefore beats a stem
  // that covers the same words.
  const bool stem = !phrase.empty() && phrase.back() == '*';
  if (stem) phrase.remove_suffix(1);
  std::size_t at = 0;
  while ((at = q.find(phrase, at)) != std::string_view::npos) {
    // A match needs a space before it, so the first word of `q` is found only if `q` itself begins
    // with a space. In the same way, an exact phrase at the end needs a trailing space.
    const bool starts = at > 0 && q[at - 1] == ' ';
    const std::size_t end = at + phrase.size();
    const bool ends = stem || (end < q.size() && q[end] == ' ');
    if (starts && ends) return phrase.size();
    // Moves on by one byte after a failed boundary test, so an occurrence inside another word does
    // not hide a proper one later in the question.
    ++at;
  }
  return 0;
}

// The intention of the longest phrase found; the table's order settles a tie.
Intention intention_of(std::string_view q) {
  // Stays inconnue when no phrase matches, which local_answer answers with the list of what can be
  // asked.
  Intention best = Intention::inconnue;
  std::size_t longest = 0;
  for (const Phrases& row : phrase_table()) {
    for (std::string_view phrase : row.phrases) {
      const std::size_t n = match_length(q, phrase);
      // The strict comparison keeps the earlier row on equal lengths. For "revenus fonciers", the
      // encaisse row scores 6 through "revenu*", then the ligne_211 row scores 16 with the full
      // phrase and takes over although it comes later.
      if (n > longest) {
        longest = n;
        best = row.intention;
      }
    }
  }
  return best;
}

// The words the questions' own phrasing uses: a name is found by them only
// when spelt exactly.
const std::vector<std::string_view>& vocabulary() {
  static const std::vector<std::string_view> words = [] {
    std::vector<std::string_view> all = {
        "loyer",     "loyers",   "combien",    "quand",     "quel",      "quels",
        "bien",      "biens",    "locataire",  "locataires", "appartement", "appartements",
        "maison",    "maisons",  "studio",     "studios",   "logement",  "logements",
        "mois",      "annee",    "annees",     "dernier",   "derniere",  "prochain",
        "prochaine", "payer",    "paye",       "payes",     "payee",     "payees",
        "janvier",   "fevrier",  "mars",       "avril",     "mai",       "juin",
        "juillet",   "aout",     "septembre",  "octobre",   "novembre",  "decembre",
        "total",     "portefeuille", "velisse", "bonjour",  "merci",     "mensuel",
        "mensuelle", "encore",   "tous",       "toutes",    "tout",      "peux",
        "veux",      "voudrais", "savoir",     "montant",   "somme",     "euros",
        "ci",        "passe",    "depuis",     "jusqu",     "actuel",    "actuelle",
        "lis",       "moi",      "action",     "actions",   "ligne",     "date"};
    // Adds the words of the key phrases to the list, so a phrase newly put in the table is covered
    // here without a second edit.
    for (const Phrases& row : phrase_table()) {
      for (std::string_view phrase : row.phrases) {
        // Without this the star would stay attached to the word and no word of a question would
        // equal it. Only the stem is entered: "impaye" comes from "impaye*", but "impayes" does
        // not.
        if (!phrase.empty() && phrase.back() == '*') phrase.remove_suffix(1);
        // The list is static, so what it views must last as long; `phrase` views a string literal,
        // which does.
        for (std::string_view w : question_words(phrase)) all.push_back(w);
      }
    }
    return all;
  }();
  return words;
}

// ---- French text ----

constexpr std::array<const char*, 12> kMonthNames = {
    "janvier", "février", "mars",      "avril",   "mai",      "juin",
    "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};

// The two forms may carry a verb as well as a noun, so that the whole clause agrees with the
// count, as in "bien est vacant" and "biens sont vacants".
std::string plural(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n <= 1 ? one : many);  // "0 paiement", as French counts
}

// "A", "A et B", "A, B et C"; past `max`, "A, B et 3 autres".
std::string joined(const std::vector<std::string>& items, std::size_t max = 6,
                   std::string_view others = "autres") {
  // The min keeps the end iterator inside `items` when there are fewer than `max`. An empty list
  // gives an empty string, so callers test for emptiness before building a sentence around the
  // result.
  std::vector<std::string> shown(items.begin(),
                                 items.begin() + static_cast<std::ptrdiff_t>(std::min(max, items.size())));
  // The count of the rest becomes one more entry, so `shown` may hold `max` + 1 and the " et "
  // below falls before it. Nine names with a `max` of 6 give six names, then "et 3 autres".
  if (items.size() > max) shown.push_back(std::to_string(items.size() - max) + " " + std::string(others));
  std::string out;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (i > 0) out += i + 1 == shown.size() ? " et " : ", ";
    out += shown[i];
  }
  return out;
}

// Only a first letter from a to z is changed; text that begins with a digit or an accented letter
// comes back as it was.
std::string capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// Both forms are strict, and the callers rely on it: before(today, date) is false on the day
// itself, so a revision is due on its anniversary and a letting ban holds from its first day.
bool before(YearMonth a, YearMonth b) { return month_index(a) < month_index(b); }
bool before(CalendarDate a, CalendarDate b) { return day_number(a) < day_number(b); }

// An index as typed: two decimals at least, with a comma.
std::string index_text(double value) {
  char buffer[64];
  // Rounds to two decimals, so 145.473 reads "145,47". The buffer size given to snprintf bounds
  // the write for a huge value.
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  std::string text(buffer);
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

// Returns null for a code it does not know, so a label must be tested before it is made into a
// string. answer_charges uses the result for category_asked's codes untested, so a code added
// there needs its label here.
const char* category_label(std::string_view code) {
  if (code == "taxe_fonciere") return "Taxe foncière";
  if (code == "copro") return "Copropriété";
  if (code == "travaux") return "Travaux";
  if (code == "assurance_pno") return "Assurance PNO";
  if (code == "autre") return "Autre";
  return nullptr;
}

// The page's French names of the next action's codes.
const char* next_action_label(std::string_view code) {
  // The codes spelt here are the ones answer_next compares with too, so a renamed code has to
  // change in both. Any other code falls through to "nothing pending".
  if (code == "ajouter_premier_bien") return "Ajouter un premier bien";
  if (code == "relancer_vacants") return "Relancer les vacants";
  if (code == "encaisser_loyers_du_mois") return "Encaisser les loyers du mois";
  return "Rien de bloquant";
}

// Shown both by the help and when the question is not understood, so a new kind of answer should
// be added to this sentence as well.
constexpr const char* kCanAnswer =
    "Sans connexion, je réponds à partir de vos chiffres : qui n'a pas payé, ce que doit un "
    "locataire, le total des impayés, les loyers encaissés et la ligne 211, le cash-flow, les "
    "charges de l'année, le crédit, les biens vacants, la prochaine révision IRL, la fin d'un bail "
    "et le dépôt de garantie, les DPE à risque et la prochaine action.";

// ---- one question ----

struct Asked {
  // Held by reference, like `today`: both must outlive the Asked. local_answer keeps the Asked on
  // its own stack, and the indices in `sujets` hold only for this same, unchanged state.
  const AppState& state;
  const Today& today;
  std::string q;  // normalised
  Periode periode;
  Sujets sujets;
  YearMonth current() const { return today.month(); }
  // The year named in the question, else the year of today's UTC date.
  std::int32_t year() const { return periode.annee.value_or(today.utc.annee); }

  std::vector<std::size_t> tenants() const {
    // The result holds positions in state.locataires, in the order the names were found. An empty
    // result means no tenant was named, which the callers take as "do not narrow by tenant".
    std::vector<std::size_t> out;
    for (const Sujet& s : sujets.trouves)
      if (s.sorte == Sujet::Sorte::locataire) out.push_back(s.index);
    return out;
  }
  // The properties named, then those of the tenants named.
  std::vector<std::size_t> properties(bool with_tenants_homes = true) const {
    std::vector<std::size_t> out;
    // Skips an index already present, so two named tenants who share a home do not make that home
    // appear twice in an answer.
    const auto add = [&](std::size_t i) {
      if (std::find(out.begin(), out.end(), i) == out.end()) out.push_back(i);
    };
    for (const Sujet& s : sujets.trouves)
      if (s.sorte == Sujet::Sorte::bien) add(s.index);
    // Tenants' homes are a fallback only: once a property is named, the tenants named beside it
    // add nothing. Callers that must tell "no home was named" from "a tenant's home" pass false.
    if (with_tenants_homes && out.empty()) {
      for (std::size_t t : tenants()) {
        const std::string& home = state.locataires[t].bien_id;
        for (std::size_t i = 0; i < state.biens.size(); ++i) {
          if (state.biens[i].id == home) {
            // The first property with the id is taken. A tenant whose bien_id matches no property
            // adds nothing, so the result can be empty even though a tenant was named.
            add(i);
            break;
          }
        }
      }
    }
    return out;
  }
};

std::string tenant_name(const AppState& s, std::size_t i) { return s.locataires[i].nom; }

// ---- who has not paid, what is owed ----

std::string owed_item(const MonthOwed& m) {
  // A month paid in part shows what is left and what was due; a month without payment shows one
  // amount, since the two would be the same.
  if (m.recu > 0) return french_cents(m.reste()) + " sur " + french_cents(m.du);
  return french_cents(m.reste());
}

std::string unpaid_of_month(const Asked& a, YearMonth m) {
  // Answered before any arrears are computed, so a month to come is reported as not yet due and
  // not as paid.
  if (before(a.current(), m)) {
    return "Le mois de " + french_month_year(m) + " n'est pas encore arrivé : aucun loyer n'en est dû.";
  }
  const Arrears owed = arrears(a.state, m);
  std::vector<std::string> items;
  Cents total = 0;
  for (std::size_t i = 0; i < a.state.locataires.size(); ++i) {
    for (const MonthOwed& mo : owed.of(i)) {
      // The arrears run up to `m` and so include earlier months; only the month asked about is
      // kept here.
      if (mo.annee != m.annee || mo.mois != m.mois) continue;
      items.push_back(a.state.locataires[i].nom + " (" + owed_item(mo) + ")");
      total += mo.reste();
    }
  }
  if (items.empty()) return "Aucun loyer de " + french_month_year(m) + " ne manque.";
  std::string out = plural(items.size(), "loyer", "loyers") + " de " + french_month_year(m) +
                    (items.size() == 1 ? " manque : " : " manquent : ") + joined(items, 8);
  // The total covers every item, including those that joined folds into "autres" past the eighth.
  // With a single item it would only repeat the amount already in the brackets.
  if (items.size() > 1) out += ", soit " + french_cents(total);
  return out + ".";
}

std::string months_list(std::span<const MonthOwed> months) {
  std::vector<std::string> items;
  // YearMonth takes the month first, then the year.
  for (const MonthOwed& m : months) items.push_back(french_month_year({m.mois, m.annee}) + " (" + owed_item(m) + ")");
  return joined(items, 6, "autres mois");
}

std::string tenant_debt(const Asked& a, const Arrears& owed, std::size_t t) {
  const std::span<const MonthOwed> months = owed.of(t);
  const std::string& nom = a.state.locataires[t].nom;
  // The sentence vouches for the rents up to the current month, so `owed` must have been computed
  // up to that month. answer_arrears does so when the question names no month.
  if (months.empty()) {
    return nom + " ne doit rien : ses loyers jusqu'à " + french_month_year(a.current()) + " sont réglés.";
  }
  Cents total = 0;
  for (const MonthOwed& m : months) total += m.reste();
  return nom + " doit " + french_cents(total) + " sur " + plural(months.size(), "mois", "mois") +
         " : " + months_list(months) + ".";
}

// `owed`: the arrears up to month `m`.
std::string tenant_month(const Asked& a, const Arrears& owed, std::size_t t, YearMonth m) {
  const std::string& nom = a.state.locataires[t].nom;
  // Must stay ahead of the search: for a month to come the caller passes an empty Arrears, which
  // was not filled for any tenant.
  if (before(a.current(), m)) {
    return "Le mois de " + french_month_year(m) + " n'est pas encore arrivé : " + nom + " n'en doit rien.";
  }
  for (const MonthOwed& mo : owed.of(t)) {
    if (mo.annee == m.annee && mo.mois == m.mois) {
      return nom + " doit encore " + owed_item(mo) + " pour " + french_month_year(m) + ".";
    }
  }
  return nom + " ne doit rien pour " + french_month_year(m) + ".";
}

std::string answer_arrears(const Asked& a, Intention intention) {
  const std::vector<std::size_t> tenants = a.tenants();
  if (!tenants.empty()) {
    std::string out;
    const std::optional<YearMonth> m = a.periode.mois;
    // Computed once for all the tenants named. A month to come gets an empty Arrears, which
    // tenant_month returns without reading; otherwise the arrears run up to the month asked or,
    // without one, the current month.
    const Arrears owed = m && before(a.current(), *m) ? Arrears{} : arrears(a.state, m.value_or(a.current()));
    // At most four of the tenants named are answered, one sentence each.
    for (std::size_t k = 0; k < tenants.size() && k < 4; ++k) {
      if (k > 0) out += ' ';
      out += m ? tenant_month(a, owed, tenants[k], *m) : tenant_debt(a, owed, tenants[k]);
    }
    return out;
  }
  const std::vector<std::size_t> homes = a.properties();
  // No tenant was named at this point. The intention about a month goes to the month's list even
  // when a home is named; the one about arrears goes there only when a month is named without a
  // home.
  if (intention == Intention::impayes_du_mois || (a.periode.mois && homes.empty())) {
    return unpaid_of_month(a, a.periode.mois.value_or(a.current()));
  }
  const Arrears owed = arrears(a.state, a.current());
  if (!homes.empty()) {
    std::string out;
    for (std::size_t k = 0; k < homes.size() && k < 4; ++k) {
      const Bien& b = a.state.biens[homes[k]];
      Cents total = 0;
      std::vector<std::string> who;
      for (std::size_t t = 0; t < a.state.locataires.size(); ++t) {
        if (a.state.locataires[t].bien_id != b.id) continue;
        Cents tenant_total = 0;
        for (const MonthOwed& m : owed.of(t)) tenant_total += m.reste();
        // Tenants who owe nothing are left out, so an empty `who` means that nothing is owed for
        // this home.
        if (tenant_total == 0) continue;
        total += tenant_total;
        who.push_back(a.state.locataires[t].nom + " (" + french_cents(tenant_total) + ")");
      }
      if (k > 0) out += ' ';
      if (who.empty()) {
        out += "Aucun impayé pour " + b.nom + " jusqu'à " + french_month_year(a.current()) + ".";
      } else {
        out += "Les impayés de " + b.nom + " s'élèvent à " + french_cents(total) + " : " + joined(who) + ".";
      }
    }
    return out;
  }
  std::vector<std::string> who;
  std::size_t months = 0;
  for (std::size_t t = 0; t < a.state.locataires.size(); ++t) {
    Cents tenant_total = 0;
    for (const MonthOwed& m : owed.of(t)) tenant_total += m.reste();
    if (tenant_total == 0) continue;
    // Counts months tenant by tenant: two tenants who both owe March count as two months of rent.
    months += owed.of(t).size();
    who.push_back(a.state.locataires[t].nom + " (" + french_cents(tenant_total) + ")");
  }
  if (who.empty()) {
    return "Aucun impayé : tous les loyers dus jusqu'à " + french_month_year(a.current()) + " sont réglés.";
  }
  return "Les impayés s'élèvent à " + french_cents(owed.total_cents) + " : " +
         plural(months, "mois de loyer dû", "mois de loyer dus") + " par " +
         plural(who.size(), "locataire", "locataires") + ", " + joined(who) + ".";
}

// ---- rents received, line 211 ----

struct Received {
  // The answers state total minus rent as the charges part, so both fields must be summed over the
  // same payments.
  Cents total = 0;
  Cents rent = 0;  // the rent part, line 211
  std::size_t count = 0;
};

Received received(const Asked& a, const std::vector<std::size_t>& homes,
                  const std::vector<std::size_t>& tenants) {
  // The keys view the ids inside the state, which nothing here modifies, so they stay valid.
  // try_emplace keeps the first tenant when an id occurs twice.
  std::unordered_map<std::string_view, const Locataire*> by_id;
  for (const Locataire& l : a.state.locataires) by_id.try_emplace(l.id, &l);
  const auto wanted = [&](const Paiement& p) {
    // Tenants take precedence over homes, and with neither every payment is wanted. A home is
    // matched by the payment's own bien_id and not through the tenant's, so it does not depend on
    // where the tenant lives now. whose follows the same order, so the names shown fit the sums.
    if (!tenants.empty()) {
      return std::any_of(tenants.begin(), tenants.end(),
                         [&](std::size_t t) { return a.state.locataires[t].id == p.locataire_id; });
    }
    if (!homes.empty()) {
      return std::any_of(homes.begin(), homes.end(),
                         [&](std::size_t b) { return a.state.biens[b].id == p.bien_id; });
    }
    return true;
  };
  Received r;
  for (const Paiement& p : a.state.paiements) {
    // Selects by the month and year that the payment carries: that exact month when the question
    // names one, else the whole year.
    if (a.periode.mois ? (p.annee != a.periode.mois->annee || p.mois != a.periode.mois->mois)
                       : p.annee != a.year()) {
      continue;
    }
    if (!wanted(p)) continue;
    const Cents amount = cents_of(p.montant);
    // The whole amount counts as rent unless a split can be worked out: an unknown tenant, a month
    // outside 1 to 12 or a term totalling nothing leaves it so.
    Cents rent = amount;
    const auto tenant = by_id.find(p.locataire_id);
    if (tenant != by_id.end() && p.mois >= 1 && p.mois <= 12) {
      const Terme terme = terme_du_mois(*tenant->second, {p.mois, p.annee});
      // Splits the payment in the proportion of that month's term. With a rent of 800 in a total
      // of 900, a payment of 450 counts 400 as rent and leaves 50 as charges. The test on the
      // total keeps the divisor above zero.
      if (terme.total() > 0) rent = cents_ratio(amount, terme.loyer, terme.total());
    }
    r.total += amount;
    r.rent += rent;
    ++r.count;
  }
  return r;
}

std::string whose(const Asked& a, const std::vector<std::size_t>& homes,
                  const std::vector<std::size_t>& tenants) {
  std::vector<std::string> names;
  if (!tenants.empty()) {
    for (std::size_t t : tenants) names.push_back(a.state.locataires[t].nom);
  } else {
    for (std::size_t b : homes) names.push_back(a.state.biens[b].nom);
  }
  // No names means that nothing narrowed the sums, so the scope reads as the whole portfolio.
  return names.empty() ? "tous biens" : joined(names);
}

std::string answer_received(const Asked& a, bool line_211) {
  const std::vector<std::size_t> tenants = a.tenants();
  // Only homes named outright: a named tenant already narrows the payments through the tenant ids.
  const std::vector<std::size_t> homes = a.properties(false);
  const Received r = received(a, homes, tenants);
  const std::string period = a.periode.mois && !line_211 ? french_month_year(*a.periode.mois)
                                                         : std::to_string(a.year());
  const std::string scope = whose(a, homes, tenants);
  if (line_211) {
    return "Ligne 211 de " + std::to_string(a.year()) + " (" + scope + ") : " + french_cents(r.rent) +
           " de loyers, part des loyers de " + plural(r.count, "paiement", "paiements") +
           " encaissés pour " + french_cents(r.total) + ", sans les charges (" +
           french_cents(r.total - r.rent) + ").";
  }
  std::string out = "En " + period + ", vous avez encaissé " + french_cents(r.total) + " (" +
                    plural(r.count, "paiement", "paiements") + ", " + scope + ").";
  // The split between rent and charges is added for a whole year only, and only when there was a
  // payment to split.
  if (!a.periode.mois && r.count > 0) {
    out += " La part des loyers, ligne 211, est de " + french_cents(r.rent) + " ; le reste, " +
           french_cents(r.total - r.rent) + ", correspond aux charges.";
  }
  return out;
}

// ---- cash-flow ----

std::string answer_cashflow(const Asked& a) {
  const std::int32_t annee = a.year();
  // Closing words shared by the answers for named homes and for the portfolio, so both explain the
  // figure in the same way.
  const std::string counted = "loyers et charges des locataires actifs, moins la mensualité du "
                              "crédit et un douzième des charges de " + std::to_string(annee);
  const std::vector<std::size_t> homes = a.properties();
  if (!homes.empty()) {
    std::string out;
    // At most three of the homes are answered.
    for (std::size_t k = 0; k < homes.size() && k < 3; ++k) {
      const Bien& b = a.state.biens[homes[k]];
      const double flow = cashflow(a.state, b.id, annee);
      if (k > 0) out += ' ';
      // The figure is a double and may not fit in cents, so it is tested before cents_of converts
      // it. A home that fails gets its own sentence and the loop goes on with the next.
      if (!fits_cents(flow)) {
        out += "Le cash-flow de " + b.nom + " n'est pas calculable.";
        continue;
      }
      out += "Le cash-flow mensuel de " + b.nom + " est de " + french_cents(cents_of(flow)) + ".";
    }
    return out + " Il compte les " + counted + ".";
  }
  const PortfolioFigures f = property_figures(a.state, annee);
  if (a.state.biens.empty()) return "Aucun bien n'est saisi : pas de cash-flow à calculer.";
  if (!fits_cents(f.total)) return "Le cash-flow du portefeuille n'est pas calculable.";
  std::string out = "Le cash-flow mensuel du portefeuille est de " + french_cents(cents_of(f.total)) +
                    " sur " + plural(a.state.biens.size(), "bien", "biens");
  // With up to four properties each one's figure follows the total; a larger portfolio gets the
  // total alone. `f.cashflows` is read by the property's position in state.biens.
  if (a.state.biens.size() <= 4) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < a.state.biens.size(); ++i) {
      items.push_back(a.state.biens[i].nom + " " + french_cents(cents_of(f.cashflows[i])));
    }
    out += " : " + joined(items);
  }
  return out + ". Il compte les " + counted + ".";
}

// ---- charges ----

std::string_view category_asked(std::string_view q) {
  // The first test that matches decides, so a question with both "copropriete" and "travaux" is
  // taken as copro. An empty result means all categories, and the codes returned are compared as
  // they stand with a charge's `categorie`.
  if (match_length(q, "fonciere") || match_length(q, "taxe fonciere")) return "taxe_fonciere";
  if (match_length(q, "copro*")) return "copro";
  if (match_length(q, "travaux")) return "travaux";
  if (match_length(q, "assurance*") || match_length(q, "pno")) return "assurance_pno";
  return {};
}

std::string answer_charges(const Asked& a) {
  const std::int32_t annee = a.year();
  const std::vector<std::size_t> homes = a.properties();
  const std::string_view category = category_asked(a.q);
  // A vector searched in line keeps the categories in the order the charges first show them, and
  // that is the order of the sentence.
  std::vector<std::pair<std::string, Cents>> by_category;
  Cents total = 0, recoverable = 0;
  std::size_t count = 0;
  for (const Charge& c : a.state.charges) {
    if (!charge_de_l_annee(c, annee)) continue;
    if (!category.empty() && c.categorie != category) continue;
    // Without a home the filter is off. A named tenant narrows by home here, because properties()
    // falls back to the tenant's home.
    if (!homes.empty() && std::none_of(homes.begin(), homes.end(), [&](std::size_t b) {
          return a.state.biens[b].id == c.bien_id;
        })) {
      continue;
    }
    const Cents amount = cents_of(c.montant);
    const char* label = category_label(c.categorie);
    // An unknown code is shown as it was entered and an empty one gets a name of its own, so each
    // charge in the total also stands under some category. Grouping is by this displayed name.
    const std::string name = label ? label : (c.categorie.empty() ? "Sans catégorie" : c.categorie);
    auto it = std::find_if(by_category.begin(), by_category.end(),
                           [&](const auto& e) { return e.first == name; });
    if (it == by_category.end()) {
      by_category.emplace_back(name, amount);
    } else {
      it->second += amount;
    }
    total += amount;
    // Summed beside the total, not taken from it: the last sentence presents it as a part of the
    // same charges.
    recoverable += cents_of(c.recuperable);
    ++count;
  }
  const std::string scope = whose(a, homes, {});
  // category_label can return null, but the codes category_asked returns are all known to it, so
  // the string is built without a test.
  const std::string what = category.empty() ? "charge" : std::string(category_label(category));
  if (count == 0) {
    return category.empty()
               ? "Aucune charge n'est saisie pour " + std::to_string(annee) + " (" + scope + ")."
               : "Aucune charge « " + what + " » n'est saisie pour " + std::to_string(annee) + " (" +
                     scope + ").";
  }
  std::string out;
  if (!category.empty()) {
    out = what + " de " + std::to_string(annee) + " (" + scope + ") : " + french_cents(total) + ", " +
          plural(count, "charge", "charges") + ".";
  } else {
    std::vector<std::string> items;
    for (const auto& [name, amount] : by_category) items.push_back(name + " " + french_cents(amount));
    out = "Les charges de " + std::to_string(annee) + " (" + scope + ") s'élèvent à " +
          french_cents(total) + " en " + plural(count, "charge", "charges") + " : " + joined(items) + ".";
  }
  if (recoverable > 0) out += " Dont " + french_cents(recoverable) + " récupérables auprès des locataires.";
  return out;
}

// ---- the loan ----

std::string answer_credit(const Asked& a) {
  const std::int32_t annee = a.year();
  // The capital left is given after the instalment of the month named or, without one, of the
  // current month. The interest is for the whole year.
  const YearMonth after = a.periode.mois.value_or(a.current());
  std::vector<std::size_t> homes = a.properties();
  // Without a name, the homes with an instalment or a described loan are gathered instead, so the
  // answer covers the homes that have some loan data.
  const bool named = !homes.empty();
  if (!named) {
    for (std::size_t i = 0; i < a.state.biens.size(); ++i) {
      if (a.state.biens[i].credit_mensualite > 0 || loan_described(a.state.biens[i])) homes.push_back(i);
    }
    if (homes.empty()) return "Aucun crédit n'est saisi.";
  }
  // Also taken when no home was named and just one has loan data, so a portfolio with one loan
  // gets the detailed answer.
  if (homes.size() == 1) {
    const Bien& b = a.state.biens[homes[0]];
    const bool described = loan_described(b);
    // Can hold only for a home named in the question, since the gathered ones passed the opposite
    // test. Written as a negated comparison, it also treats a NaN instalment as no loan.
    if (!(b.credit_mensualite > 0) && !described) return b.nom + " n'a pas de crédit saisi.";
    std::string out = "Crédit de " + b.nom + " : mensualité de " + french_cents(cents_of(b.credit_mensualite));
    // Without the loan's description only the instalment is known, and the sentence says so
    // instead of giving a zero for the interest or the capital.
    if (!described) {
      return out + ". Le prêt n'est pas décrit (capital, taux, durée, premier mois) : je ne calcule "
                   "ni les intérêts ni le capital restant.";
    }
    return out + ", " + french_cents(loan_interest(b, annee).value_or(0)) + " d'intérêts en " +
           std::to_string(annee) + ", capital restant dû de " +
           french_cents(loan_remaining(b, after).value_or(0)) + " après l'échéance de " +
           french_month_year(after) + ".";
  }
  Cents instalments = 0, interest = 0, remaining = 0;
  std::size_t described = 0;
  std::vector<std::string> undescribed;
  for (std::size_t i : homes) {
    const Bien& b = a.state.biens[i];
    instalments += cents_of(b.credit_mensualite);
    // The instalment is added for each home, but interest and capital only for described loans.
    // The described ones are counted so the sentence can say how many loans those two sums cover.
    if (loan_described(b)) {
      ++described;
      interest += loan_interest(b, annee).value_or(0);
      remaining += loan_remaining(b, after).value_or(0);
    } else {
      undescribed.push_back(b.nom);
    }
  }
  std::string out = plural(homes.size(), "crédit", "crédits") + " : mensualités de " +
                    french_cents(instalments) + " par mois.";
  if (described > 0) {
    out += " Sur " + plural(described, "prêt décrit", "prêts décrits") + ", " + french_cents(interest) +
           " d'intérêts en " + std::to_string(annee) + " et " + french_cents(remaining) +
           " de capital restant dû après l'échéance de " + french_month_year(after) + ".";
  }
  if (!undescribed.empty()) {
    out += " " + capitalised(plural(undescribed.size(), "prêt n'est pas décrit", "prêts ne sont pas décrits")) +
           " (" + joined(undescribed, 4) + ") : ni intérêts ni capital restant calculés.";
  }
  return out;
}

// ---- vacancies ----

std::string answer_vacants(const Asked& a) {
  // Homes named outright only: a question that names just a tenant is answered for the whole
  // portfolio.
  const std::vector<std::size_t> homes = a.properties(false);
  if (!homes.empty()) {
    std::string out;
    for (std::size_t k = 0; k < homes.size() && k < 4; ++k) {
      const Bien& b = a.state.biens[homes[k]];
      // Only active tenants count as occupants, so a home whose tenants are all inactive is
      // reported vacant. Several active tenants of one home are all listed.
      std::vector<std::string> who;
      for (const Locataire& l : a.state.locataires)
        if (l.actif && l.bien_id == b.id) who.push_back(l.nom);
      if (k > 0) out += ' ';
      out += who.empty() ? b.nom + " est vacant." : b.nom + " est loué à " + joined(who) + ".";
    }
    return out;
  }
  const PortfolioFigures f = property_figures(a.state, a.year());
  if (a.state.biens.empty()) return "Aucun bien n'est saisi.";
  if (f.vacant.empty()) {
    return "Aucun bien n'est vacant : les " + plural(a.state.biens.size(), "bien", "biens") +
           " ont un locataire actif.";
  }
  // joined takes strings, so the names in the figures are copied first.
  std::vector<std::string> names(f.vacant.begin(), f.vacant.end());
  return plural(names.size(), "bien est vacant", "biens sont vacants") + " : " + joined(names, 8) + ".";
}

// ---- the rent's revision ----

// The lease's next revision by the IRL: its anniversary, due once it has
// come this year and the lease is a year old, unless revised this year.
struct Revision {
  CalendarDate date;
  bool due = false;
};
std::optional<Revision> next_revision(const Locataire& l, CalendarDate today) {
  // The reference index is the divisor in revised_rent. The negated comparison turns away zero,
  // negative values and NaN, and isfinite turns away infinity. A tenant without a usable index
  // therefore has no revision at all.
  if (!l.actif || !(l.irl_reference > 0) || !std::isfinite(l.irl_reference)) return std::nullopt;
  const std::optional<CalendarDate> start = parse_calendar_date(l.debut);
  if (!start) return std::nullopt;
  const CalendarDate first = add_months(*start, 12);
  // During the first year the next date is the first anniversary, and nothing is due yet.
  if (before(today, first)) return Revision{first, false};
  // The anniversary within the current calendar year. For a lease begun on 15 May 2023, 12 * (2025
  // - 2023) = 24 months give 15 May 2025: on 1 March 2025 that date is still to come, on 1 June
  // 2025 it has passed.
  const CalendarDate anniversary = add_months(*start, 12 * (today.annee - start->annee));
  if (before(today, anniversary)) return Revision{anniversary, false};
  const std::optional<CalendarDate> revised = parse_calendar_date(l.revise_le);
  // Only the year of the last revision is compared. In the example, a revision recorded at any
  // date in 2025 moves the next one to 15 May 2026; without one, the revision stays due since 15
  // May 2025.
  if (revised && revised->annee == today.annee) return Revision{add_months(anniversary, 12), false};
  return Revision{anniversary, true};
}

// The rent freeze (calendar/dpe.h): the current term's start when the
// home's rating freezes the tenant's rent.
std::optional<CalendarDate> frozen_since(const AppState& s, const Locataire& l, CalendarDate today) {
  // The first property with the tenant's bien_id decides. With no such property there is no rating
  // to freeze the rent, so the rent counts as not frozen.
  for (const Bien& b : s.biens) {
    if (b.id != l.bien_id) continue;
    if (!gel_des_loyers(b, l, today)) return std::nullopt;
    return debut_periode(l, b.meuble, today);
  }
  return std::nullopt;
}

// Returns a clause, "<home> est classé <rating>", and an empty string when the tenant's home is
// not found. answer_irl asks for it only after frozen_since has found that home.
std::string home_of(const AppState& s, const Locataire& l) {
  for (const Bien& b : s.biens)
    if (b.id == l.bien_id) return b.nom + " est classé " + b.dpe_classe;
  return {};
}

// "T2 2025" one year on: "T2 2026".
std::optional<std::string> next_quarter(std::string_view trimestre) {
  // The same quarter a year later is the one compared with the reference. Text that does not parse
  // gives no quarter, and revised_rent then says it is not entered.
  const std::optional<Trimestre> t = parse_trimestre(trimestre);
  if (!t) return std::nullopt;
  return trimestre_texte({t->numero, t->annee + 1});
}

// The new rent, or why it cannot be computed yet.
std::string revised_rent(const AppState& s, const Locataire& l, bool brief) {
  // Callers must have obtained a revision from next_revision first, which ensures a finite
  // reference above zero for the division. `brief` selects the short form that fits inside a
  // list's brackets. A missing quarter or index gives an explanatory text, never a guessed rent.
  const std::optional<std::string> quarter = next_quarter(l.irl_trimestre);
  if (!quarter) {
    return brief ? "trimestre de l'indice non saisi"
                 : "Le trimestre de l'indice de référence n'est pas saisi : je ne peux pas calculer "
                   "le nouveau loyer.";
  }
  const double* index = s.irl_indices.find(*quarter);
  if (!index) {
    return brief ? "IRL du " + *quarter + " non saisi"
                 : "L'IRL du " + *quarter + " n'est pas encore saisi : je ne peux pas calculer le nouveau loyer.";
  }
  const Cents before_revision = cents_of(l.loyer);
  // The conversion to cents comes after the multiplication and division, so nothing is rounded on
  // the way. A rent of 800 with a reference of 140 and a new index of 143.5 gives 800 * 143.5 /
  // 140 = 820.
  const Cents after_revision = cents_of(l.loyer * *index / l.irl_reference);
  if (brief) return french_cents(before_revision) + " → " + french_cents(after_revision);
  return "Avec l'IRL du " + *quarter + " (" + index_text(*index) + " contre " +
         index_text(l.irl_reference) + "), le loyer passerait de " + french_cents(before_revision) +
         " à " + french_cents(after_revision) + " hors charges.";
}

std::string answer_irl(const Asked& a) {
  const std::vector<std::size_t> tenants = a.tenants();
  const CalendarDate today = a.today.utc;
  if (!tenants.empty()) {
    std::string out;
    for (std::size_t k = 0; k < tenants.size() && k < 2; ++k) {
      const Locataire& l = a.state.locataires[tenants[k]];
      if (k > 0) out += ' ';
      // next_revision also refuses an inactive tenant, but would leave only the message about
      // missing data; testing here first gives the real reason.
      if (!l.actif) {
        out += "Le bail de " + l.nom + " n'est plus actif : pas de révision.";
        continue;
      }
      const std::optional<Revision> r = next_revision(l, today);
      // The freeze is looked up only when a revision would otherwise come, so a lease without
      // index or start date falls to the message below. It must precede the revision text, or a
      // new rent would be announced for a frozen one.
      if (const std::optional<CalendarDate> term = r ? frozen_since(a.state, l, today) : std::nullopt) {
        out += "Le loyer de " + l.nom + " est gelé : " + home_of(a.state, l) + " et le bail en cours a commencé le " +
               french_day(*term) + ", après le 24 août 2022 ; pas de révision IRL.";
        continue;
      }
      if (!r) {
        out += "Le bail de " + l.nom + " n'a pas d'indice de référence IRL ou de date de début : pas de révision prévue.";
        continue;
      }
      out += r->due ? "La révision IRL du loyer de " + l.nom + " est à faire depuis le " + french_day(r->date) +
                          ", anniversaire du bail."
                    : "La prochaine révision IRL du loyer de " + l.nom + " tombe le " + french_day(r->date) +
                          ", anniversaire du bail.";
      out += " " + revised_rent(a.state, l, false);
    }
    return out;
  }
  struct Item {
    // Points into the state's tenants, which stay in place while the answer is built.
    const Locataire* l;
    Revision r;
  };
  std::vector<Item> items;
  for (const Locataire& l : a.state.locataires)
    if (const std::optional<Revision> r = next_revision(l, today)) items.push_back({&l, *r});
  if (items.empty()) return "Aucun bail actif n'a d'indice de référence IRL : pas de révision prévue.";
  // Earliest first, so the lists below keep the nearest dates when joined cuts them. Leases with
  // the same date keep the tenants' order.
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& x, const Item& y) { return before(x.r.date, y.r.date); });
  std::vector<std::string> due, coming, frozen;
  for (const Item& i : items) {
    // Frozen rents are set apart before the others are split into due and coming, so each lease
    // appears in just one of the three lists.
    if (frozen_since(a.state, *i.l, today)) {
      frozen.push_back(i.l->nom);
      continue;
    }
    const std::string text = i.l->nom + " (" + french_day(i.r.date) + ", " + revised_rent(a.state, *i.l, true) + ")";
    (i.r.due ? due : coming).push_back(text);
  }
  std::string out;
  if (!due.empty()) {
    out = plural(due.size(), "révision IRL est à faire", "révisions IRL sont à faire") + " : " + joined(due, 5) + ".";
  }
  if (!coming.empty()) {
    if (!out.empty()) out += ' ';
    out += "Prochaines révisions : " + joined(coming, 3, "autres baux") + ".";
  }
  if (!frozen.empty()) {
    if (!out.empty()) out += ' ';
    out += "Loyer gelé, logement classé F ou G : " + joined(frozen, 4) + ".";
  }
  return out;
}

// ---- the lease's end and the deposit ----

std::string lease_end(const Asked& a, const Locataire& l) {
  const CalendarDate today = a.today.utc;
  const std::optional<CalendarDate> fin = parse_calendar_date(l.fin);
  const Cents depot = cents_of(l.depot);
  if (!fin) {
    std::string out = "Le bail de " + l.nom + " n'a pas de date de fin saisie.";
    if (depot > 0) {
      // With no end date no deadline can be computed, so the general rule is stated instead of a
      // day.
      out += " Le dépôt de garantie (" + french_cents(depot) +
             ") sera à rendre dans le mois qui suit la fin, deux mois si l'état des lieux de sortie diffère de celui d'entrée.";
    }
    return out;
  }
  // A lease that ends today still reads as ending, not as ended.
  std::string out = before(*fin, today) ? "Le bail de " + l.nom + " a pris fin le " + french_day(*fin) + "."
                                        : "Le bail de " + l.nom + " se termine le " + french_day(*fin) + ".";
  if (depot <= 0) return out + " Aucun dépôt de garantie n'est saisi.";
  // Tested before the deadline: once the return is recorded, no limit or penalty is mentioned.
  if (depot_restitue(l)) {
    const std::optional<CalendarDate> rendu = parse_calendar_date(l.depot_restitution.date);
    // A return date that does not parse is shown as it was entered.
    return out + " Le dépôt de garantie a été rendu le " + (rendu ? french_day(*rendu) : l.depot_restitution.date) +
           " : " + french_cents(depot_rendu(l)) + " rendus, " + french_cents(depot_retenues(l)) + " retenus.";
  }
  const std::optional<CalendarDate> limit = depot_echeance(l);
  if (!limit) return out;
  // The limit day itself is still on time; lateness starts the day after.
  if (!before(*limit, today)) {
    return out + " Le dépôt de garantie (" + french_cents(depot) + ") est à rendre au plus tard le " +
           french_day(*limit) + ".";
  }
  // Reached only when the limit has passed, so the months late are counted from an earlier day to
  // a later one, as the conversion to an unsigned count requires. The penalty is the one reached
  // today and grows with the date of the question.
  return out + " Le dépôt de garantie (" + french_cents(depot) + ") devait être rendu le " + french_day(*limit) +
         " : " +
         plural(static_cast<std::size_t>(depot_mois_de_retard(*limit, today)), "mois de retard commencé",
                "mois de retard commencés") +
         ", pénalité de " + french_cents(depot_penalite(l, today)) + " à ce jour.";
}

std::string answer_lease(const Asked& a) {
  const std::vector<std::size_t> tenants = a.tenants();
  if (!tenants.empty()) {
    std::string out;
    for (std::size_t k = 0; k < tenants.size() && k < 2; ++k) {
      if (k > 0) out += ' ';
      out += lease_end(a, a.state.locataires[tenants[k]]);
    }
    return out;
  }
  const CalendarDate today = a.today.utc;
  struct Item {
    const Locataire* l;
    CalendarDate fin;
  };
  std::vector<Item> items;
  for (const Locataire& l : a.state.locataires) {
    const std::optional<CalendarDate> fin = parse_calendar_date(l.fin);
    if (!fin) continue;
    // Keeps leases that end today or later, and ended ones whose deposit has not been returned.
    // Whether the tenant is active is not looked at, since a deposit can remain due after a
    // departure.
    if (!before(*fin, today) || (cents_of(l.depot) > 0 && !depot_restitue(l))) items.push_back({&l, *fin});
  }
  if (items.empty()) return "Aucun bail ne se termine et aucun dépôt de garantie ne reste à rendre.";
  // Earliest end first, so the long-ended leases that still hold a deposit come before those about
  // to end.
  std::stable_sort(items.begin(), items.end(), [](const Item& x, const Item& y) { return before(x.fin, y.fin); });
  std::vector<std::string> texts;
  for (const Item& i : items) {
    std::string text = i.l->nom + " (fin le " + french_day(i.fin);
    const std::optional<CalendarDate> limit = depot_echeance(*i.l);
    // The deadline is added only where there is a deposit still to return; otherwise the entry
    // shows the end date alone.
    if (cents_of(i.l->depot) > 0 && !depot_restitue(*i.l) && limit) {
      text += ", dépôt de " + french_cents(cents_of(i.l->depot)) + " à rendre au plus tard le " + french_day(*limit);
    }
    texts.push_back(text + ")");
  }
  return capitalised(plural(items.size(), "bail se termine ou attend", "baux se terminent ou attendent")) +
         " le retour du dépôt : " + joined(texts, 4, "autres baux") + ".";
}

// ---- energy ratings ----

// The letting ban of the home's rating (calendar/dpe.h), as a sentence's end.
std::optional<std::string> ban_text(const Bien& b, CalendarDate today) {
  // No ban for the rating gives no text, and the callers use that to tell homes at risk from the
  // others. The text begins at "classé", so it fits both after "est" and inside brackets.
  const std::optional<CalendarDate> from = dpe_interdiction(b);
  if (!from) return std::nullopt;
  return "classé " + b.dpe_classe +
         (before(today, *from) ? ", interdit à la location à partir du "
                               : ", interdit à la location depuis le ") +
         french_day(*from);
}

std::string answer_dpe(const Asked& a) {
  const CalendarDate today = a.today.utc;
  const std::vector<std::size_t> homes = a.properties();
  if (!homes.empty()) {
    std::string out;
    for (std::size_t k = 0; k < homes.size() && k < 4; ++k) {
      const Bien& b = a.state.biens[homes[k]];
      if (k > 0) out += ' ';
      // A missing rating is tested first: without it no ban would be found, and the home would
      // wrongly be described as free of one.
      if (b.dpe_classe.empty()) {
        out += b.nom + " n'a pas de DPE saisi.";
      } else if (const std::optional<std::string> ban = ban_text(b, today)) {
        out += b.nom + " est " + *ban + ".";
      } else {
        out += b.nom + " est classé " + b.dpe_classe + " : pas d'interdiction de location prévue.";
      }
    }
    return out;
  }
  // Homes without a rating are kept apart and named, so they do not pass silently for homes
  // without risk.
  std::vector<std::string> risky, unknown;
  for (const Bien& b : a.state.biens) {
    if (b.dpe_classe.empty()) {
      unknown.push_back(b.nom);
    } else if (const std::optional<std::string> ban = ban_text(b, today)) {
      risky.push_back(b.nom + " (" + *ban + ")");
    }
  }
  std::string out = risky.empty() ? "Aucun bien n'a un DPE classé E, F ou G."
                                  : plural(risky.size(), "bien a un DPE à risque", "biens ont un DPE à risque") +
                                        " : " + joined(risky, 5) + ".";
  if (!unknown.empty()) {
    out += " " + capitalised(plural(unknown.size(), "bien n'a pas de DPE saisi", "biens n'ont pas de DPE saisi")) +
           " : " + joined(unknown, 5) + ".";
  }
  return out;
}

// ---- next action, help ----

std::string answer_next(const Asked& a) {
  // The code and the names that explain it come from the same figures for the current month, so
  // the action and its list agree.
  const PortfolioFigures f = portfolio_figures(a.state, a.current());
  const std::string_view code = next_action_code(a.state, f);
  std::string out = std::string("Prochaine action : ") + next_action_label(code) + ".";
  std::vector<std::string> names;
  if (code == "ajouter_premier_bien") return out + " Aucun bien n'est encore saisi.";
  if (code == "relancer_vacants") {
    names.assign(f.vacant.begin(), f.vacant.end());
    return out + " " + capitalised(plural(names.size(), "bien vacant", "biens vacants")) + " : " + joined(names) + ".";
  }
  if (code == "encaisser_loyers_du_mois") {
    names.assign(f.unpaid.begin(), f.unpaid.end());
    return out + " Sans paiement saisi pour " + french_month_year(a.current()) + " : " + joined(names) + ".";
  }
  // Reached for any code other than the three above, in step with the fallback of
  // next_action_label.
  return out + " Aucun bien vacant, et chaque locataire actif a un paiement saisi pour " +
         french_month_year(a.current()) + ".";
}

std::string answer_help(const Asked& a) {
  std::string first_name;
  for (const Locataire& l : a.state.locataires) {
    if (!l.actif) continue;
    // Takes the first word of the first active tenant's name for the example. A name without a
    // space is kept whole, because find then returns npos and substr runs to the end.
    first_name = l.nom.substr(0, l.nom.find(' '));
    break;
  }
  // Going through the month index carries over the year: in January the example names December,
  // where subtracting 1 from the month number would give 0 and read before the array.
  const YearMonth last = month_of_index(month_index(a.current()) - 1);
  return std::string(kCanAnswer) + " Par exemple : « Qui n'a pas payé en " + kMonthNames[last.mois - 1] +
         " ? », « Combien ai-je encaissé en " + std::to_string(a.current().annee) + " ? », « Quand réviser le loyer" +
         (first_name.empty() ? std::string("s") : " de " + first_name) + " ? ».";
}

std::string ask_which(const Asked& a) {
  std::vector<std::string> names;
  for (const Sujet& s : a.sujets.ambigus) {
    // Each name carries its own "de ", so the pieces can be joined after "Vous parlez".
    names.push_back("de " + (s.sorte == Sujet::Sorte::bien ? a.state.biens[s.index].nom : tenant_name(a.state, s.index)));
  }
  std::string out = "Vous parlez ";
  const std::size_t shown = std::min<std::size_t>(names.size(), 4);
  for (std::size_t i = 0; i < shown; ++i) {
    // " ou " stands before the last name shown even when more remain; those are counted in a
    // sentence of their own. Six names give "de A, de B, de C ou de D ?" and then "2 autres noms
    // conviennent aussi."
    if (i > 0) out += i + 1 == shown ? " ou " : ", ";
    out += names[i];
  }
  out += " ?";
  if (names.size() > shown) {
    out += " " + plural(names.size() - shown, "autre nom convient", "autres noms conviennent") + " aussi.";
  }
  return out;
}

}  // namespace

std::string french_month_year(YearMonth m) {
  // A month outside 1 to 12 would index past the names, so it is written in its ISO form instead.
  if (m.mois < 1 || m.mois > 12) return iso_month(m);
  return std::string(kMonthNames[m.mois - 1]) + " " + std::to_string(m.annee);
}

std::string french_day(CalendarDate d) {
  if (d.mois < 1 || d.mois > 12) return iso_date(d);
  // French writes the first of a month as an ordinal: day 1 of month 5 in 2025 reads "1er mai
  // 2025", the next day "2 mai 2025".
  return (d.jour == 1 ? std::string("1er") : std::to_string(d.jour)) + " " + kMonthNames[d.mois - 1] + " " +
         std::to_string(d.annee);
}

LocalAnswer local_answer(const AppState& state, std::string_view question, const Today& today) {
  // The period and subjects start empty because both are read from the normalised text, which this
  // line produces.
  Asked a{state, today, normalise_question(question), {}, {}};
  a.periode = periode_of(a.q, today.month());
  const Intention intention = intention_of(a.q);
  // The intention is returned even when the text turns out to be a question about an ambiguous
  // name.
  LocalAnswer out{intention, {}};
  // Help comes before the name lookup, so a word that resembles several names cannot turn a
  // request for help into a question.
  if (intention == Intention::aide) {
    out.text = answer_help(a);
    return out;
  }
  // The vocabulary keeps ordinary question words from being loosely taken for a tenant or a home.
  a.sujets = sujets_of(state, question_words(a.q), vocabulary());
  // Stops before any figure is computed, whatever the intention, so no answer is given about the
  // wrong tenant or home.
  if (!a.sujets.ambigus.empty()) {
    out.text = ask_which(a);
    return out;
  }
  switch (intention) {
    case Intention::inconnue:
      out.text = "Je ne sais pas répondre à cette question sans connexion. " + std::string(kCanAnswer) +
                 " Demandez « aide » pour des exemples.";
      break;
    // Already answered above; listed so that the switch names this intention too.
    case Intention::aide:
      break;
    case Intention::prochaine_action: out.text = answer_next(a); break;
    case Intention::impayes_du_mois:
    case Intention::arrieres: out.text = answer_arrears(a, intention); break;
    case Intention::encaisse: out.text = answer_received(a, false); break;
    case Intention::ligne_211: out.text = answer_received(a, true); break;
    case Intention::cashflow: out.text = answer_cashflow(a); break;
    case Intention::charges: out.text = answer_charges(a); break;
    case Intention::credit: out.text = answer_credit(a); break;
    case Intention::vacants: out.text = answer_vacants(a); break;
    case Intention::revision_irl: out.text = answer_irl(a); break;
    case Intention::fin_de_bail: out.text = answer_lease(a); break;
    case Intention::dpe: out.text = answer_dpe(a); break;
  }
  return out;
}

}  // namespace verandel
