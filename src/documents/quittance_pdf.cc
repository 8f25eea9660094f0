// The PDF receipt: one A4 page drawn by documents/page_drawing.
#include "documents/quittance_pdf.h"

#include "ledger/ledger.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "ledger/money.h"
#include "commands/quittance.h"
#include "store/persist.h"
#include "store/text.h"

namespace verandel {
namespace {

// Returns a pointer into the list, valid until the list changes, or null when no record has the
// id. With a repeated id the first one wins.
template <class Record>
const Record* find_by_id(const std::vector<Record>& list, const std::string& id) {
  auto found = std::find_if(list.begin(), list.end(), [&](const Record& r) { return r.id == id; });
  return found == list.end() ? nullptr : &*found;
}

// Every free text has a cap on its lines, so that the longest texts
// still end above the bottom margin (at about 770 points of 842).
void draw_quittance(PageWriter& page, const QuittanceFacts& f) {
  const std::string period = period_text(f.mois, f.annee, f.premier_jour, f.dernier_jour);
  // The total of the two lines as printed, so that the page adds up.
  const double du = (to_cents(f.loyer) + to_cents(f.charges)) / 100;

  page.text(f.paid_in_full ? "Quittance de loyer" : "Reçu de paiement partiel", Style::kTitle);
  page.skip(4);
  page.text("Période : " + period, Style::kSubtitle, kMuted);
  page.skip(22);

  // Every text wraps over as many lines as it needs, on further pages if
  // it must: a name or an address is never cut.
  const auto block = [&](const char* heading, const std::vector<std::string>& lines) {
    page.text(heading, Style::kHeading, kMuted);
    page.skip(3);
    for (const std::string& line : lines) page.text(line, Style::kBody, kText);
    page.skip(12);
  };
  block("BAILLEUR", {f.bailleur.nom, f.bailleur.adresse});
  block("LOCATAIRE", {f.locataire});
  // quittance_facts leaves the address empty when it finds no property, or one with neither
  // address nor name; the dash then fills the line.
  block("LOGEMENT LOUÉ", {f.logement_adresse.empty() ? "—" : f.logement_adresse,
                          f.logement_commune});

  page.skip(6);
  page.rule();
  page.skip(10);
  page.amount_row("Loyer hors charges", f.loyer, Style::kBody);
  page.amount_row("Provision pour charges", f.charges, Style::kBody);
  page.amount_row("Total du mois (loyer et charges)", du, Style::kStrong);
  page.skip(6);
  page.rule();
  page.skip(10);
  page.amount_row("Montant reçu", f.montant, Style::kStrong);
  // Shown only when the month's total differs from this payment, as it does when the rent came in
  // parts; otherwise the row would repeat the one above.
  if (to_cents(f.recu_du_mois) != to_cents(f.montant)) {
    page.amount_row("Reçu pour ce mois au total", f.recu_du_mois, Style::kBody);
  }
  if (!f.paid_in_full) page.amount_row("Reste dû pour ce mois", f.reste_du, Style::kStrong);
  page.skip(20);

  // "ci-dessus" with a no-break hyphen: never cut at the end of a line.
  std::string declaration = "Je soussigné(e) " + f.bailleur.nom +
                            ", bailleur du logement désigné ci\u2011dessus, déclare avoir reçu de " +
                            f.locataire;
  // The full wording names the month's rent and charges rather than this payment, since several
  // payments may have made them up.
  if (f.paid_in_full) {
    declaration += " le loyer et les charges de la période " + period + ", soit " +
                   french_amount(du) +
                   ", et lui en donne quittance, sous réserve de tous mes droits.";
  } else {
    declaration += " la somme de " + french_amount(f.montant) +
                   " en paiement partiel du loyer et des charges de la période " + period +
                   ". Il reste dû " + french_amount(f.reste_du) +
                   " pour ce mois. Ce reçu ne vaut pas quittance.";
  }
  page.text(declaration, Style::kBody, kText);
  page.skip(24);

  const std::string ville = f.bailleur.ville;
  const std::string date = french_date(f.fait_le);
  page.text(ville.empty() ? "Fait le " + date : "Fait à " + ville + ", le " + date, Style::kBody,
            kText);
  page.skip(18);
  page.text("Signature du bailleur", Style::kSmall, kMuted);
  // Room for the signature above the line.
  page.skip(40);
  page.rule(200, kText);
}

}  // namespace

std::string quittance_pdf_name(const Paiement& p) { return receipt_file_stem(p) + ".pdf"; }

// The first check that fails gives the message, before any fact is filled in. Texts pass through
// printable at this point, so draw_quittance can print the fields as they are.
Result<QuittanceFacts> quittance_facts(const AppState& state, const std::string& paiement_id,
                                       CivilDate fait_le) {
  const Paiement* p = find_by_id(state.paiements, paiement_id);
  if (p == nullptr) return fail("Paiement introuvable");
  if (is_blank(state.bailleur.nom) || is_blank(state.bailleur.adresse)) {
    return fail("Renseignez d'abord le bailleur (nom et adresse)");
  }
  const Locataire* tenant = find_by_id(state.locataires, p->locataire_id);
  if (tenant == nullptr) return fail("Locataire introuvable");
  if (p->mois < 1 || p->mois > 12) return fail("Mois du paiement invalide");

  QuittanceFacts f;
  f.bailleur = {printable(state.bailleur.nom), printable(state.bailleur.adresse, true),
                printable(state.bailleur.ville)};
  f.locataire = printable(tenant->nom);
  const Bien* bien = find_by_id(state.biens, p->bien_id);
  // The payment's own property comes first, the tenant's only when that one isn't found. Finding
  // neither is no error: the address stays empty.
  if (bien == nullptr) bien = find_by_id(state.biens, tenant->bien_id);
  if (bien != nullptr) {
    f.logement_adresse = printable(bien->adresse, true);
    if (f.logement_adresse.empty()) f.logement_adresse = printable(bien->nom);
    // The outer printable removes the space left over when the postcode or the town is blank: " "
    // + "Lyon" gives "Lyon".
    f.logement_commune = printable(std::string(trim(bien->code_postal)) + " " +
                                   std::string(trim(bien->ville)));
  }
  f.mois = p->mois;
  f.annee = p->annee;
  // The rent and charges in force in the payment's own month, for the days
  // the lease covers in it.
  const YearMonth month{p->mois, p->annee};
  const DuDuMois du = du_du_mois(*tenant, month);
  // A whole month leaves both days at 0, which period_text reads as the full month. A lease
  // starting on 10 June gives 21 of 30 days, so premier_jour is 10 and dernier_jour, with no end
  // in June, 30.
  if (du.partiel()) {
    const auto debut = parse_calendar_date(tenant->debut);
    const auto fin = parse_calendar_date(tenant->fin);
    f.premier_jour = debut && debut->annee == p->annee && debut->mois == p->mois ? debut->jour : 1;
    f.dernier_jour = fin && fin->annee == p->annee && fin->mois == p->mois ? fin->jour : du.jours_du_mois;
  }
  f.loyer = euros_of(du.loyer);
  f.charges = euros_of(du.charges);
  // Passing through cents rounds the amount the same way as the sum below.
  f.montant = euros_of(cents_of(p->montant));
  Cents paid = 0;
  for (const Paiement& other : state.paiements) {
    // Matches the tenant and the month, not the property, and includes this payment itself. With
    // 700 due and payments of 400 and 300, paid reaches 700, and the receipt of either one is a
    // full quittance.
    if (other.locataire_id == p->locataire_id && other.mois == p->mois && other.annee == p->annee) {
      paid += cents_of(other.montant);
    }
  }
  f.recu_du_mois = euros_of(paid);
  f.paid_in_full = paid >= du.total();
  // An overpaid month owes 0, not a negative amount.
  f.reste_du = f.paid_in_full ? 0 : euros_of(du.total() - paid);
  f.fait_le = fait_le;
  return f;
}

// The title repeats the page's heading and period, and the author is the landlord's name. The
// lambda may hold facts by reference because draw_pdf calls it before returning.
Result<std::string> quittance_pdf(const QuittanceFacts& facts) {
  const std::string title = std::string(facts.paid_in_full ? "Quittance de loyer" : "Reçu de paiement partiel") +
                            " — " + period_text(facts.mois, facts.annee, facts.premier_jour, facts.dernier_jour);
  return draw_pdf(title, facts.bailleur.nom, [&](PageWriter& page) { draw_quittance(page, facts); });
}

// The lock is held from reading the facts to writing the file, so the facts and the file name come
// from the same state. A failure in the facts or the drawing returns before write_export.
Result<std::string> export_quittance_pdf(const std::string& paiement_id, Context& ctx) {
  const CivilDate today = ctx.today().local;
  return ctx.held.with_lock([&](Workspace& ws) -> Result<std::string> {
    Result<QuittanceFacts> facts = quittance_facts(ws.state, paiement_id, today);
    if (!facts) return fail(facts.error());
    Result<std::string> pdf = quittance_pdf(*facts);
    if (!pdf) return fail(pdf.error());
    // Not null: quittance_facts found this id in the same list, under the same lock.
    const Paiement& p = *find_by_id(ws.state.paiements, paiement_id);
    return write_export(ctx, quittance_pdf_name(p), *pdf, "quittance");
  });
}

}  // namespace verandel
