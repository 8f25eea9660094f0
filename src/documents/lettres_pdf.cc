/*
 * Builds the landlord's letters as PDFs from the workspace's state. Each exported command reads
 * today's date, then works under the workspace lock: it finds the tenant, checks the landlord and
 * the letter's own conditions, gathers the figures from the ledger and arrears code, and passes a
 * drawing function to one shared writer. Checks come before any drawing, so a refusal leaves no
 * file behind. The figures are worked out once, outside the drawing function, so the amounts in
 * the tables and in the sentences agree. The drawing functions capture locals by reference and
 * must therefore run before the letter's function returns.
 */
#include "documents/lettres_pdf.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "analytics/arrears.h"
#include "documents/page_drawing.h"
#include "ledger/deposit.h"
#include "ledger/ledger.h"
#include "ledger/money.h"
#include "ledger/regularisation.h"
#include "store/text.h"

namespace verandel {
namespace {

constexpr const char* kNoTenant = "Locataire introuvable";
constexpr const char* kNoLandlord = "Renseignez d'abord le bailleur (nom et adresse)";
constexpr const char* kBadYear = "Année invalide";

// Who writes to whom, about which dwelling, as the page prints them.
struct Parties {
  std::string bailleur_nom;
  std::string bailleur_adresse;  // its lines kept
  std::string bailleur_ville;
  std::string locataire;
  std::string logement_adresse;  // its lines kept
  std::string logement_commune;  // "69003 Lyon"
  // "12 rue de la Gare, 69003 Lyon", on one line.
  std::string logement_en_ligne() const {
    // Without a commune no comma is added, and without an address the commune stands alone. With
    // neither, the result is empty, which the reminder and the notice test before writing " au ".
    std::string line = logement_adresse;
    std::replace(line.begin(), line.end(), '\n', ' ');
    if (!logement_commune.empty()) line += (line.empty() ? "" : ", ") + logement_commune;
    return line;
  }
};

// The tenant and its index in the list, or nothing.
std::optional<std::size_t> tenant_index(const AppState& state, const std::string& id) {
  // A blank id is refused before the search, so it cannot match a tenant stored without one. If
  // two tenants share an id, the first is taken. The index is returned rather than the tenant
  // because the arrears are looked up by position.
  if (is_blank(id)) return std::nullopt;
  for (std::size_t i = 0; i < state.locataires.size(); ++i)
    if (state.locataires[i].id == id) return i;
  return std::nullopt;
}

Parties parties_of(const AppState& state, const Locataire& l) {
  Parties p;
  p.bailleur_nom = printable(state.bailleur.nom);
  p.bailleur_adresse = printable(state.bailleur.adresse, true);
  p.bailleur_ville = printable(state.bailleur.ville);
  p.locataire = printable(l.nom);
  // The first dwelling with the tenant's bien_id is used. When none matches, both dwelling fields
  // stay empty and the page shows dashes for them; the letter is still made.
  for (const Bien& b : state.biens) {
    if (b.id != l.bien_id) continue;
    p.logement_adresse = printable(b.adresse, true);
    // A dwelling without an address is named by its own label instead, so the reader can still
    // tell which one is meant.
    if (p.logement_adresse.empty()) p.logement_adresse = printable(b.nom);
    p.logement_commune = printable(std::string(trim(b.code_postal)) + " " + std::string(trim(b.ville)));
    break;
  }
  return p;
}

// The tenant and the landlord's checks every letter makes first.
Result<std::size_t> letter_tenant(const AppState& state, const std::string& id) {
  // The order decides which error is shown: an unknown tenant is reported before missing landlord
  // details. The returned index is valid for `state` as long as its tenant list is not changed,
  // which holds while the caller keeps the lock.
  const std::optional<std::size_t> index = tenant_index(state, id);
  if (!index) return fail(kNoTenant);
  if (is_blank(state.bailleur.nom) || is_blank(state.bailleur.adresse)) return fail(kNoLandlord);
  return *index;
}

// 7 gives "07" and 12 gives "12", so file names of one year sort by month.
std::string two_digits(std::uint32_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// The place and date a letter is written: "Fait à Paris, le 1er juillet 2026".
std::string fait_le(const Parties& p, CalendarDate today) {
  // Without a town the sentence drops "à" and its comma: "Fait le 1er juillet 2026".
  return p.bailleur_ville.empty() ? "Fait le " + french_date(today)
                                  : "Fait à " + p.bailleur_ville + ", le " + french_date(today);
}

void heading(PageWriter& page, const std::string& title, const std::string& subtitle) {
  page.text(title, Style::kTitle);
  page.skip(4);
  // An empty subtitle takes no line, but the space below the heading is kept either way.
  if (!subtitle.empty()) page.text(subtitle, Style::kSubtitle, kMuted);
  page.skip(22);
}

void block(PageWriter& page, const char* title, const std::vector<std::string>& lines) {
  page.keep(60);
  page.text(title, Style::kHeading, kMuted);
  page.skip(3);
  // An empty value is printed as a dash, so a missing field shows as missing instead of leaving
  // its title with nothing under it.
  for (const std::string& line : lines) page.text(line.empty() ? "—" : line, Style::kBody);
  page.skip(12);
}

void parties(PageWriter& page, const Parties& p) {
  block(page, "BAILLEUR", {p.bailleur_nom, p.bailleur_adresse});
  block(page, "LOCATAIRE", {p.locataire});
  block(page, "LOGEMENT LOUÉ", {p.logement_adresse, p.logement_commune});
}

void separator(PageWriter& page) {
  page.skip(6);
  page.rule();
  page.skip(10);
}

void signature(PageWriter& page, const Parties& p, CalendarDate today) {
  page.skip(20);
  page.keep(90);
  page.text(fait_le(p, today), Style::kBody);
  page.skip(18);
  page.text("Signature du bailleur", Style::kSmall, kMuted);
  page.text(p.bailleur_nom, Style::kBody);
  // The gap between the landlord's name and the rule is left for signing by hand.
  page.skip(30);
  page.rule(200, kText);
}

// Draws and writes one letter.
Result<std::string> write_letter(Context& ctx, const std::string& name, const std::string& title,
                                 const Parties& p, const std::function<void(PageWriter&)>& draw) {
  // The whole PDF is made in memory first; when drawing fails, its error is returned and
  // write_export is not reached. The landlord's name is passed along with the title, and `name`
  // serves for both name arguments of write_export.
  Result<std::string> pdf = draw_pdf(title, p.bailleur_nom, draw);
  if (!pdf) return fail(pdf.error());
  return write_export(ctx, name, *pdf, name);
}

// ---- the rent call ----

Result<std::string> avis_echeance(const AppState& state, const std::string& id,
                                  std::uint32_t mois, std::int32_t annee, CalendarDate today,
                                  Context& ctx) {
  Result<std::size_t> index = letter_tenant(state, id);
  if (!index) return fail(index.error());
  // Month and year are checked before anything is computed from them, since the month index, the
  // days in the month and the file name all rely on a real month.
  if (mois < 1 || mois > 12) return fail("Mois du paiement invalide");
  if (annee < 1 || annee > 9999) return fail(kBadYear);
  const Locataire& l = state.locataires[*index];
  const YearMonth month{mois, annee};
  // No call for a month outside the lease.
  const auto debut = parse_calendar_date(l.debut);
  // Whole months are compared, so the months of entry and of leaving are both accepted. For a
  // lease from 15 March to 10 September 2026, March to September pass, February and October are
  // refused. A date that cannot be read sets no limit on its side.
  const auto fin = parse_calendar_date(l.fin);
  if ((debut && month_index(month) < month_index({debut->mois, debut->annee})) ||
      (fin && month_index(month) > month_index({fin->mois, fin->annee})))
    return fail("Le bail ne couvre pas ce mois");
  const Parties p = parties_of(state, l);
  const DuDuMois du = du_du_mois(l, month);
  // Both stay 0 for a full month, and period_text then receives no day range. For a partial month,
  // each bound is the lease's own day if it falls in this month, else the month's first or last
  // day: a lease starting on 15 April with no end in April gives 15 to 30.
  std::uint32_t premier = 0, dernier = 0;
  if (du.partiel()) {
    premier = debut && debut->annee == annee && debut->mois == mois ? debut->jour : 1;
    dernier = fin && fin->annee == annee && fin->mois == mois ? fin->jour : du.jours_du_mois;
  }
  const std::string period = period_text(mois, annee, premier, dernier);
  // The due day is brought into the month: 31 becomes 28 in February 2026, and 0 becomes 1.
  // months_due uses the same rule, so the date printed here is the one from which the month counts
  // as late; change both together.
  const std::uint32_t due_day =
      std::clamp<std::uint32_t>(l.jour_echeance, 1, days_in_month(month));
  const std::string reference = printable(l.ref_virement);
  const std::string name =
      "avis-echeance-" + std::to_string(annee) + "-" + two_digits(mois) + "-" + id_part(l.id) + ".pdf";
  return write_letter(ctx, name, "Avis d'échéance — " + period, p, [&](PageWriter& page) {
    heading(page, "Avis d'échéance", "Période : " + period);
    parties(page, p);
    separator(page);
    page.amount_row("Loyer hors charges", du.loyer, Style::kBody);
    page.amount_row("Provision pour charges", du.charges, Style::kBody);
    page.amount_row("Total à payer", du.total(), Style::kStrong);
    separator(page);
    page.text("À régler au plus tard le " + french_date({annee, mois, due_day}) + ".",
              Style::kStrong);
    // The transfer reference is optional; without one the line and its spacing are left out.
    if (!reference.empty()) {
      page.skip(6);
      page.text("Référence à indiquer sur votre virement : " + reference, Style::kBody);
    }
    page.skip(12);
    page.text("Madame, Monsieur, je vous prie de bien vouloir régler la somme de " +
                  french_cents(du.total()) + " au titre du loyer et des charges de la période " +
                  period + ".",
              Style::kBody);
    page.skip(8);
    page.text("Ce document n'est pas une quittance.", Style::kStrong);
    signature(page, p, today);
  });
}

// ---- the reminder and the formal notice ----

// The months owed whose due day has come by `today`.
std::vector<MonthOwed> months_due(const AppState& state, std::size_t index, CalendarDate today) {
  // The arrears are asked for up to the current month included, so the current month can be listed
  // before its rent is due. The loop below takes it out in that case.
  const Arrears owed = arrears(state, {today.mois, today.annee});
  const Locataire& l = state.locataires[index];
  std::vector<MonthOwed> out;
  for (const MonthOwed& m : owed.of(index)) {
    // Settled months are dropped. A month with a negative remainder would go too, so it could not
    // lower the total claimed for the others.
    if (m.reste() <= 0) continue;
    const YearMonth month{m.mois, m.annee};
    const std::uint32_t due_day =
        std::clamp<std::uint32_t>(l.jour_echeance, 1, days_in_month(month));
    // A month due today is kept, since just later days are skipped. With a due day of 5, a letter
    // made on 3 July leaves July out and keeps an unpaid June; made on 5 July, it includes July.
    if (day_number({m.annee, m.mois, due_day}) > day_number(today)) continue;
    out.push_back(m);
  }
  return out;
}

void owed_table(PageWriter& page, const std::vector<MonthOwed>& months, Cents total) {
  // The header and the month lines share this function so that their columns line up. The four
  // widths are shares of the line and add up to 1: 0.34 + 3 × 0.22.
  const auto row = [&](std::string period, std::string du, std::string recu, std::string reste,
                       Style style, Ink ink) {
    page.row({{0.34, std::move(period)},
              {0.22, std::move(du), true},
              {0.22, std::move(recu), true},
              {0.22, std::move(reste), true}},
             style, ink);
  };
  row("Période", "Dû", "Reçu", "Reste dû", Style::kHeading, kMuted);
  page.rule();
  page.skip(6);
  for (const MonthOwed& m : months) {
    const std::string month = french_month(m.mois, m.annee);
    // Changing one byte is enough for the capital: French month names all begin with a plain ASCII
    // letter, the accents in "février", "août" and "décembre" coming later. "juillet 2026" becomes
    // "Juillet 2026".
    row(std::string(1, static_cast<char>(std::toupper(month[0]))) + month.substr(1),
        french_cents(m.du), french_cents(m.recu), french_cents(m.reste()), Style::kBody, kText);
  }
  page.rule();
  page.skip(6);
  page.amount_row("Total restant dû", total, Style::kStrong);
}

// Picks the title, the file name, the tone and the delay; the months and the total are found the
// same way for both letters.
enum class Chase { kRelance, kMiseEnDemeure };

// Makes the reminder or the formal notice from one list of months. The same `today` decides which
// months are due, goes into the file name and is printed on the page, so a letter cannot carry one
// date and count by another.
Result<std::string> chase(const AppState& state, const std::string& id, CalendarDate today,
                          Chase kind, Context& ctx) {
  Result<std::size_t> index = letter_tenant(state, id);
  if (!index) return fail(index.error());
  const std::vector<MonthOwed> months = months_due(state, *index, today);
  if (months.empty()) return fail("Aucun loyer impayé pour ce locataire");
  // Adds what is left on each listed month, not the full rent: a month of 850 € with 800 €
  // received and one wholly unpaid give 50 + 850 = 900 €. The table's last line and the closing
  // paragraph both print this sum.
  Cents total = 0;
  for (const MonthOwed& m : months) total += m.reste();
  const Locataire& l = state.locataires[*index];
  const Parties p = parties_of(state, l);
  const bool notice = kind == Chase::kMiseEnDemeure;
  const std::string title = notice ? "Mise en demeure de payer" : "Relance — loyers impayés";
  const std::string name = std::string(notice ? "mise-en-demeure-" : "relance-") +
                           iso_date(today) + "-" + id_part(l.id) + ".pdf";
  const std::string lieu = p.logement_en_ligne();
  return write_letter(ctx, name, title, p, [&](PageWriter& page) {
    // The reminder shows its place and date under the title; the notice shows how it is to be sent
    // there, and its date appears with the signature.
    heading(page, title,
            notice ? "Lettre recommandée avec accusé de réception" : fait_le(p, today));
    parties(page, p);
    page.text("Madame, Monsieur,", Style::kBody);
    page.skip(8);
    if (notice) {
      // When the dwelling has no address or commune, " au " is left out with it and the sentence
      // still reads correctly.
      page.text("Malgré mes précédentes demandes, les loyers et charges suivants du logement "
                "que vous occupez" + (lieu.empty() ? std::string() : " au " + lieu) +
                    " restent impayés à ce jour :",
                Style::kBody);
    } else {
      page.text("Sauf erreur de ma part, les loyers et charges suivants du logement que vous "
                "occupez" + (lieu.empty() ? std::string() : " au " + lieu) +
                    " restent impayés à ce jour :",
                Style::kBody);
    }
    page.skip(10);
    owed_table(page, months, total);
    page.skip(14);
    if (notice) {
      // The notice gives 15 days from receipt and mentions legal proceedings, where the reminder
      // gives 8 days and allows for a payment that crossed it in the post.
      page.text("Par la présente, je vous mets en demeure de me régler la somme de " +
                    french_cents(total) +
                    " dans un délai de 15 jours à compter de la réception de cette lettre. "
                    "À défaut de paiement dans ce délai, je me réserve d'engager les procédures "
                    "prévues par la loi pour obtenir le recouvrement des sommes dues.",
                Style::kBody);
      page.skip(8);
      page.text("Cette lettre vous est adressée par lettre recommandée avec accusé de "
                "réception.",
                Style::kBody);
    } else {
      page.text("Je vous remercie de bien vouloir régler la somme de " + french_cents(total) +
                    " dans un délai de 8 jours à compter de la réception de ce courrier. Si votre "
                    "paiement a croisé ce courrier, je vous prie de ne pas tenir compte de cette "
                    "relance.",
                Style::kBody);
    }
    page.skip(8);
    page.text("Je vous prie d'agréer, Madame, Monsieur, l'expression de mes salutations "
              "distinguées.",
              Style::kBody);
    signature(page, p, today);
  });
}

// ---- the deposit ----

Result<std::string> restitution_depot(const AppState& state, const std::string& id,
                                      CalendarDate today, Context& ctx) {
  Result<std::size_t> index = letter_tenant(state, id);
  if (!index) return fail(index.error());
  const Locataire& l = state.locataires[*index];
  // Both checks must stay ahead of the reads below, which take the dates out of their optionals
  // without testing them again. An ended lease is asked for first, so its error comes before the
  // one about an unrecorded return.
  if (!bail_termine(l)) return fail("Bail non terminé");
  if (!depot_restitue(l)) return fail("Restitution du dépôt non enregistrée");
  const Parties p = parties_of(state, l);
  const CalendarDate fin = *parse_calendar_date(l.fin);
  const CalendarDate rendu_le = *parse_calendar_date(l.depot_restitution.date);
  const CalendarDate echeance = *depot_echeance(l);
  // The penalty is worked out from the recorded day of return, not from today, so printing the
  // letter again later does not raise it.
  const Cents penalite = depot_penalite(l, rendu_le);
  const Cents rendu = depot_rendu(l);
  const std::string name = "restitution-depot-" + id_part(l.id) + ".pdf";
  const std::string title = "Restitution du dépôt de garantie";
  return write_letter(ctx, name, title, p, [&](PageWriter& page) {
    heading(page, title, "Bail terminé le " + french_date(fin));
    parties(page, p);
    separator(page);
    page.amount_row("Dépôt de garantie versé", cents_of(l.depot), Style::kBody);
    // Deductions are stored as positive amounts and negated for the page, so the column reads as a
    // subtraction from the deposit. Their total is printed when there is at least one.
    for (const Retenue& r : l.depot_restitution.retenues) {
      page.amount_row("Retenue : " + printable(r.libelle), -cents_of(r.montant), Style::kBody);
    }
    if (!l.depot_restitution.retenues.empty())
      page.amount_row("Total des retenues", -depot_retenues(l), Style::kBody);
    page.amount_row("Montant restitué", rendu, Style::kStrong);
    // The penalty is kept apart from the amount returned and added on its own line: 500 € returned
    // and 80 € of penalty show a total of 580 €. For a return in time both lines are left out, and
    // the amount returned is the last figure.
    if (penalite > 0) {
      page.amount_row("Majoration pour restitution tardive", penalite, Style::kBody);
      page.amount_row("Total dû au locataire", rendu + penalite, Style::kStrong);
    }
    separator(page);
    page.text("Date de la restitution : " + french_date(rendu_le), Style::kBody);
    // The reason in brackets follows edl_conforme, while the date comes from depot_echeance. If
    // the rule for the deadline changes there, this wording has to change with it.
    page.text(std::string("Date limite de restitution : ") + french_date(echeance) +
                  (l.edl_conforme ? " (un mois après la fin du bail, l'état des lieux de sortie "
                                    "étant conforme à celui d'entrée)"
                                  : " (deux mois après la fin du bail, l'état des lieux de "
                                    "sortie différant de celui d'entrée)"),
              Style::kBody);
    if (penalite > 0) {
      page.skip(8);
      page.text("Le dépôt étant restitué après la date limite, il est majoré de " +
                    french_cents(penalite) +
                    ", soit 10 % du loyer mensuel hors charges pour chaque mois de retard "
                    "commencé.",
                Style::kBody);
    }
    signature(page, p, today);
  });
}

// ---- the charges statement ----

// The French name of a charge's category, as the window's form offers them;
// another text as it is.
std::string nature_of(const std::string& categorie) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"taxe_fonciere", "Taxe foncière"}, {"copro", "Copropriété"}, {"travaux", "Travaux"},
      {"assurance_pno", "Assurance PNO"}, {"autre", "Autre"}};
  // Matched on the exact code, so "travaux" gives "Travaux", whereas "Travaux" is not a code and
  // is shown as typed. A category with nothing to print becomes a dash, so the column is not left
  // blank.
  for (const auto& [code, name] : kNames)
    if (categorie == code) return name;
  const std::string shown = printable(categorie);
  return shown.empty() ? "—" : shown;
}

Result<std::string> regularisation(const AppState& state, const std::string& id,
                                   std::int32_t annee, CalendarDate today, Context& ctx) {
  Result<std::size_t> index = letter_tenant(state, id);
  if (!index) return fail(index.error());
  if (annee < 1 || annee > 9999) return fail(kBadYear);
  const Locataire& l = state.locataires[*index];
  const Parties p = parties_of(state, l);
  // The charges, the provisions and the balance come from this one result; the page does no
  // sharing out of its own. The occupation below is fetched to explain the proportion to the
  // tenant, for example 184 days out of 365 for a lease starting on 1 July 2025.
  const Regularisation r = regularisation_charges(state, l, annee);
  const Occupation occupation = occupation_annee(l, annee);
  const std::string year = std::to_string(annee);
  const std::string title = "Régularisation des charges — année " + year;
  const std::string name = "regularisation-charges-" + year + "-" + id_part(l.id) + ".pdf";
  return write_letter(ctx, name, title, p, [&](PageWriter& page) {
    heading(page, title, fait_le(p, today));
    parties(page, p);
    page.text("Occupation du logement en " + year + " : " + std::to_string(occupation.jours) +
                  " jours sur " + std::to_string(occupation.jours_annee) +
                  ". Les charges récupérables de l'année sont comptées en proportion.",
              Style::kBody);
    page.skip(10);
    page.row({{0.3, "Nature"}, {0.45, "Libellé"}, {0.25, "Montant", true}}, Style::kHeading,
             kMuted);
    page.rule();
    page.skip(6);
    for (const ChargeRecuperee& c : r.recuperables) {
      page.row({{0.3, nature_of(c.categorie)},
                {0.45, printable(c.libelle)},
                {0.25, french_cents(c.montant), true}},
               Style::kBody);
    }
    // With no charge to list, a sentence takes the place of the rows; the totals still follow,
    // since provisions may have been received and be owed back.
    if (r.recuperables.empty()) page.text("Aucune charge récupérable cette année.", Style::kBody);
    page.rule();
    page.skip(6);
    page.amount_row("Total des charges récupérables", r.total_recuperable, Style::kStrong);
    page.amount_row("Provisions pour charges reçues", r.provisions, Style::kBody);
    separator(page);
    const Cents solde = r.solde();
    // The sign picks the wording and the amount is printed positive: charges of 600 € against
    // provisions of 720 € give a balance of -120 €, shown as 120 € to refund. A balance of zero is
    // shown as nothing left to pay, and neither sentence below is added.
    if (solde >= 0) page.amount_row("Reste à payer", solde, Style::kStrong);
    else page.amount_row("À vous rembourser", -solde, Style::kStrong);
    page.skip(12);
    if (solde > 0) {
      page.text("Le total des charges récupérables dépassant les provisions reçues, il reste à "
                "payer " + french_cents(solde) + " au titre de l'année " + year + ".",
                Style::kBody);
    } else if (solde < 0) {
      page.text("Les provisions reçues dépassant le total des charges récupérables, la somme de " +
                    french_cents(-solde) + " vous sera remboursée au titre de l'année " + year +
                    ".",
                Style::kBody);
    }
    page.skip(8);
    page.text("Les pièces justificatives de ces charges sont tenues à votre disposition sur "
              "demande pendant six mois à compter de l'envoi de ce décompte.",
              Style::kBody);
    signature(page, p, today);
  });
}

}  // namespace

Result<std::string> export_avis_echeance(const std::string& id, std::uint32_t mois,
                                         std::int32_t annee, Context& ctx) {
  // The date is read once and passed down, so each part of the letter uses the same day even if
  // midnight passes while it is drawn.
  const CalendarDate today = ctx.today().local;
  // Drawing and writing happen inside the lock as well, because the letter works on references
  // into the state and not on a copy.
  return ctx.held.with_lock([&](Workspace& ws) -> Result<std::string> {
    return avis_echeance(ws.state, id, mois, annee, today, ctx);
  });
}

Result<std::string> export_relance(const std::string& id, Context& ctx) {
  const CalendarDate today = ctx.today().local;
  // The return type is spelled out, as in the other commands, so the function given to with_lock
  // returns the same Result as the command, errors included.
  return ctx.held.with_lock([&](Workspace& ws) -> Result<std::string> {
    return chase(ws.state, id, today, Chase::kRelance, ctx);
  });
}

Result<std::string> export_mise_en_demeure(const std::string& id, Context& ctx) {
  const CalendarDate today = ctx.today().local;
  return ctx.held.with_lock([&](Workspace& ws) -> Result<std::string> {
    return chase(ws.state, id, today, Chase::kMiseEnDemeure, ctx);
  });
}

Result<std::string> export_restitution_depot(const std::string& id, Context& ctx) {
  const CalendarDate today = ctx.today().local;
  // A recorded return is required but not created here: the command reads the deposit's state and
  // leaves it as it is.
  return ctx.held.with_lock([&](Workspace& ws) -> Result<std::string> {
    return restitution_depot(ws.state, id, today, ctx);
  });
}

Result<std::string> export_regularisation(const std::string& id, std::int32_t annee,
                                          Context& ctx) {
  const CalendarDate today = ctx.today().local;
  return ctx.held.with_lock([&](Workspace& ws) -> Result<std::string> {
    // The year is passed on unchecked; regularisation refuses one outside 1 to 9999, after the
    // tenant and landlord checks.
    return regularisation(ws.state, id, annee, today, ctx);
  });
}

}  // namespace verandel
