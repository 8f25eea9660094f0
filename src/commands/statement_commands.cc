/*
 * Offers bank statement lines as matches with the months owed, then records the accepted ones as
 * payments. lire_releve parses the file first, then takes the lock, matches the lines against the
 * state and returns everything as JSON without changing a record. rapprocher takes accepted
 * matches, checks each one against the stored payments and against the rest of the batch, and
 * builds the new payments aside, so the state changes only once every element has passed. The bank
 * ref ties the two calls together: saved as ref_banque, it makes rapprocher refuse the same line
 * later.
 */
#include "commands/statement_commands.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <unordered_set>

#include "commands/record_commands.h"
#include "ledger/ledger.h"
#include "matching/matching.h"
#include "statements/statement.h"
#include "store/calendar_date.h"
#include "store/text.h"

namespace verandel {
namespace {

using nlohmann::json;

json amount_json(Cents c) { return euros_of(c); }

// The pointer aims into state.locataires, so it holds only while the lock is held and the list is
// unchanged. With a duplicated id the first record wins; an unknown id gives null.
const Locataire* tenant_by_id(const AppState& state, const std::string& id) {
  for (const Locataire& l : state.locataires)
    if (l.id == id) return &l;
  return nullptr;
}

std::string bien_name(const AppState& state, const std::string& id) {
  for (const Bien& b : state.biens)
    if (b.id == id) return b.nom;
  return {};
}

// The two shapes differ because a loan instalment has no tenant or month; the "pret" key, present
// only on that shape, tells them apart.
json proposal_json(const Proposal& p, const AppState& state) {
  json out = json::object();
  if (p.pret) {
    out["bien_id"] = p.bien_id;
    out["nom"] = bien_name(state, p.bien_id);
    out["pret"] = true;
  } else {
    const Locataire* tenant = tenant_by_id(state, p.locataire_id);
    out["locataire_id"] = p.locataire_id;
    out["bien_id"] = p.bien_id;
    // A tenant that cannot be found leaves an empty name, and the proposal is still returned.
    out["nom"] = tenant ? tenant->nom : std::string();
    out["mois"] = p.mois;
    out["annee"] = p.annee;
  }
  out["montant"] = amount_json(p.montant);
  out["montant_texte"] = french_cents(p.montant);
  out["raison"] = p.raison;
  return out;
}

// "1 loyer rapproché", "12 loyers rapprochés": French counts take the
// singular below two.
std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n < 2 ? one : many);
}

// "12 loyers rapprochés, 2 lignes sans correspondance, 5 déjà importées":
// the months proposed, the lines that propose nothing and the lines met
// before (a loan's instalment is none of these).
std::string summary(const StatementMatch& match) {
  // The counts have different units: loyers counts months, the other two count lines. One line
  // paying three months adds 3 to loyers, while a line whose sole proposal is a loan instalment
  // adds to none of them.
  std::size_t loyers = 0, sans = 0, deja = 0;
  for (const LineMatch& m : match.lines) {
    if (m.deja_importee) ++deja;
    else if (m.propositions.empty()) ++sans;
    for (const Proposal& p : m.propositions)
      if (!p.pret) ++loyers;
  }
  return counted(loyers, "loyer rapproché", "loyers rapprochés") + ", " +
         counted(sans, "ligne sans correspondance", "lignes sans correspondance") + ", " +
         counted(deja, "déjà importée", "déjà importées");
}

std::string refused(std::string why) { return "Rapprochement refusé : " + why; }

}  // namespace

CommandResult lire_releve(const std::string& path, Context& ctx) {
  // The file is read before the lock is taken: a slow disk holds no command.
  Result<Statement> statement = read_statement_file(path);
  if (!statement) return fail(statement.error());
  // The day is read once, so every line is matched against the same date.
  const CalendarDate today = ctx.today().utc;
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    const StatementMatch match = match_statement(ws.state, statement->lignes, today);
    json lignes = json::array();
    for (std::size_t i = 0; i < statement->lignes.size(); ++i) {
      const StatementLine& line = statement->lignes[i];
      // Line i of the statement is read with entry i of match.lines, so match_statement must give
      // one entry per line, in the same order.
      const LineMatch& m = match.lines[i];
      // A default json is null, which is what a line without any proposal sends; one proposal
      // sends an object and several send an array.
      json proposition;
      if (m.propositions.size() == 1) {
        proposition = proposal_json(m.propositions.front(), ws.state);
      } else if (m.propositions.size() > 1) {
        proposition = json::array();
        for (const Proposal& p : m.propositions) proposition.push_back(proposal_json(p, ws.state));
      }
      lignes.push_back({{"date", line.date},
                        {"libelle", line.libelle},
                        {"montant", amount_json(line.montant)},
                        {"montant_texte", french_cents(line.montant)},
                        {"ref", line.ref},
                        {"deja_importee", m.deja_importee},
                        {"coche", m.sure},
                        {"proposition", std::move(proposition)}});
    }
    json owed = json::array();
    for (const OwedMonth& o : match.owed) {
      owed.push_back({{"locataire_id", o.locataire_id},
                      {"bien_id", o.bien_id},
                      {"nom", o.nom},
                      {"mois", o.mois},
                      {"annee", o.annee},
                      {"reste", amount_json(o.reste)},
                      {"reste_texte", french_cents(o.reste)}});
    }
    return json{{"format", statement->format},
                {"compte", statement->compte},
                {"debut", statement->debut},
                {"fin", statement->fin},
                {"lignes", std::move(lignes)},
                {"mois_dus", std::move(owed)},
                {"resume", summary(match)}};
  });
}

CommandResult rapprocher(const std::vector<Rapprochement>& lignes, Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    AppState& state = ws.state;
    // These views point into the ref_banque strings of state.paiements, so nothing may be added to
    // that list while the set is still consulted: a reallocation would leave them dangling.
    std::unordered_set<std::string_view> stored;
    for (const Paiement& p : state.paiements)
      if (!p.ref_banque.empty()) stored.insert(p.ref_banque);
    // What each tenant month has received, in cents, as the batch adds to it.
    std::map<std::tuple<std::string, std::int32_t, std::uint32_t>, Cents> received;
    // The key leaves the property out, so a tenant's payments for one month add up whichever
    // property they name.
    for (const Paiement& p : state.paiements)
      received[{p.locataire_id, p.annee, p.mois}] += cents_of(p.montant);

    // One ref may pay several months or several tenants, but not the same tenant month twice. Two
    // different refs may share a month.
    std::set<std::tuple<std::string, std::string, std::int32_t, std::uint32_t>> seen;
    std::vector<Paiement> created;
    created.reserve(lignes.size());
    for (const Rapprochement& r : lignes) {
      const std::string ref(trim(r.ref));
      if (ref.empty()) return fail(refused("une ligne n’a pas de référence"));
      const std::string quoted = "« " + to_display_utf8(ref) + " »";
      // Only payments saved before this batch are in `stored`, so a ref repeated within the batch,
      // as for a line paying two months, passes here.
      if (stored.contains(ref)) return fail(refused("la ligne " + quoted + " est déjà importée"));
      if (!parse_calendar_date(r.date))
        return fail(refused("date de la ligne " + quoted + " invalide : attendu AAAA-MM-JJ"));
      const Locataire* tenant = is_blank(r.locataire_id) ? nullptr : tenant_by_id(state, r.locataire_id);
      if (!tenant)
        return fail(refused("locataire « " + to_display_utf8(r.locataire_id) + " » introuvable"));
      std::string bien_id = r.bien_id.empty() ? tenant->bien_id : r.bien_id;
      // Looks through every record with this id, not only the first one found, so an id listed
      // with two properties can pay for either.
      const bool lets_it = std::any_of(state.locataires.begin(), state.locataires.end(),
                                       [&](const Locataire& l) {
                                         return l.id == tenant->id && l.bien_id == bien_id;
                                       });
      if (!lets_it)
        return fail(refused("le locataire « " + to_display_utf8(tenant->nom) +
                            " » ne loue pas le bien « " + to_display_utf8(bien_id) + " »"));
      if (r.mois < 1 || r.mois > 12 || r.annee < 1 || r.annee > 9999)
        return fail(refused("mois de la ligne " + quoted + " invalide"));
      if (r.montant <= 0 || r.montant > kCentsLimit)
        return fail(refused("montant de la ligne " + quoted + " invalide"));
      if (!seen.insert({ref, tenant->id, r.annee, r.mois}).second)
        return fail(refused("la ligne " + quoted + " paie deux fois le même mois"));

      // The entry starts at zero when the month has no payment yet. With 80000 cents due and 30000
      // stored, an element of 20000 brings it to 50000 and is "partiel"; a later one of 30000
      // reaches 80000 and is "paye".
      Cents& got = received[{tenant->id, r.annee, r.mois}];
      got += r.montant;
      const Cents due = du_du_mois(*tenant, YearMonth{r.mois, r.annee}).total();
      Paiement p;
      p.id = new_uuid();
      p.bien_id = std::move(bien_id);
      p.locataire_id = tenant->id;
      p.mois = r.mois;
      p.annee = r.annee;
      p.montant = euros_of(r.montant);
      p.statut = got >= due ? "paye" : "partiel";
      p.ref_banque = ref;
      p.date = r.date;
      created.push_back(std::move(p));
    }
    // Every refusal returns before this point, so a refused batch leaves the payments as they
    // were.
    for (Paiement& p : created) state.paiements.push_back(std::move(p));
    return save_and_view(ws, ctx);
  });
}

}  // namespace verandel
