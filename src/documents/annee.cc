/*
 * Builds one year's rental figures from the stored records and renders them as CSV files or JSON.
 * bilan_annee on the state creates one row per property, adds charges, management fee and payments
 * to those rows, then sums the unfurnished ones into the total. Sums are kept in whole cents, so
 * both entry points that take a Context run amounts_fit first, under the same lock as the
 * computation. The CSV and JSON writers only read the finished BilanAnnee.
 */
#include "documents/annee.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "ledger/ledger.h"
#include "ledger/loan.h"
#include "ledger/money.h"
#include "store/persist.h"
#include "store/text.h"

namespace verandel {
namespace {

constexpr std::string_view kFurnished = "Location meublée : revenus BIC, hors 2044";
constexpr std::string_view kLoanUnknown = "Intérêts d'emprunt : renseignez le prêt";
constexpr Cents kManagementFee = 2000;           // line 222, per property let
constexpr Cents kMicroFoncierCeiling = 1500000;  // 15 000 € of rents

// The deductible line a charge's category feeds; co-ownership apart.
Cents LigneBien::*category_of(std::string_view categorie) {
  if (categorie == "taxe_fonciere") return &LigneBien::taxe_fonciere;
  if (categorie == "copro") return &LigneBien::copropriete;
  if (categorie == "travaux") return &LigneBien::travaux;
  if (categorie == "assurance_pno") return &LigneBien::assurance_pno;
  // An unknown or empty category lands here, so its amount still counts in the annual charges.
  return &LigneBien::autre;
}

// Must name every Cents field of LigneBien: a field left out would show in the rows but stay at
// zero in the total. Annual charges and result need no entry, being computed from these fields.
constexpr Cents LigneBien::*kColumns[] = {
    &LigneBien::loyers,        &LigneBien::charges_locatives, &LigneBien::frais_gestion,
    &LigneBien::assurance_pno, &LigneBien::travaux,           &LigneBien::taxe_fonciere,
    &LigneBien::copropriete,   &LigneBien::regularisation_copro, &LigneBien::autre,
    &LigneBien::interets,      &LigneBien::emprunt};

void add_row(LigneBien& total, const LigneBien& row) {
  for (Cents LigneBien::*column : kColumns) total.*column += row.*column;
}

// ---- CSV ----

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The formula guard comes before the quoting, so that the apostrophe ends up inside the quotes:
// =A;"B" first becomes '=A;"B" and is then written as "'=A;""B""".
void text_field(std::string& out, std::string_view raw) {
  std::string text = to_display_utf8(raw);
  // A spreadsheet runs a cell that starts like a formula: names pulled from
  // the site are not the user's own typing.
  if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos) {
    text.insert(0, 1, '\'');
  }
  if (text.find_first_of(";\"\r\n") == std::string::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// Amounts bypass text_field on purpose: its guard would put an apostrophe before the minus of a
// negative amount and turn it into text. The decimal comma needs no quotes, since the separator is
// a semicolon.
void cents_field(std::string& out, Cents cents) { out += decimal_comma_cents(cents); }

void end_row(std::string& out) { out += "\r\n"; }

// What the landlord should know of a row: furnished, or its interest unknown.
std::string remarque(const LigneBien& row) {
  // Furnished is tested first, so a furnished property with an undescribed loan gets only this
  // remark.
  if (row.meuble) return std::string(kFurnished);
  if (row.credit && !row.pret_decrit) return std::string(kLoanUnknown);
  return "";
}

// Interest is null when a loan exists but is not described, which keeps "unknown" apart from the
// plain 0 of a property without a loan.
nlohmann::json row_json(const LigneBien& row) {
  const auto euros = [](Cents cents) { return euros_of(cents); };
  return {{"nom", row.nom},
          {"loyers", euros(row.loyers)},
          {"charges_locatives", euros(row.charges_locatives)},
          {"frais_gestion", euros(row.frais_gestion)},
          {"assurance_pno", euros(row.assurance_pno)},
          {"travaux", euros(row.travaux)},
          {"taxe_fonciere", euros(row.taxe_fonciere)},
          {"copropriete", euros(row.copropriete)},
          {"regularisation_copro", euros(row.regularisation_copro)},
          {"autre", euros(row.autre)},
          {"charges_annuelles", euros(row.charges_annuelles())},
          {"interets", row.pret_decrit || !row.credit ? nlohmann::json(euros(row.interets))
                                                      : nlohmann::json(nullptr)},
          {"emprunt", euros(row.emprunt)},
          {"resultat", euros(row.resultat())},
          {"remarque", remarque(row)}};
}

// The year's figures are counted in cents: an amount beyond what whole
// cents hold (kCentsLimit) is named instead of counting as nothing.
Status amounts_fit(const AppState& state, std::int32_t annee) {
  const auto refused = [](const std::string& record) {
    return fail("Montant trop grand pour être compté au centime : " + record + ".");
  };
  for (const Bien& b : state.biens) {
    // The yearly amount is tested too, because the row stores twelve payments: one may fit in
    // cents while twelve do not.
    if (!fits_cents(b.credit_mensualite) || !fits_cents(12 * b.credit_mensualite))
      return refused("mensualité du bien « " + b.nom + " »");
  }
  // Charges of every year are checked, since bilan_annee converts a charge to cents before it
  // looks at its year.
  for (const Charge& c : state.charges) {
    if (!fits_cents(c.montant) || !fits_cents(c.recuperable))
      return refused("charge « " + c.libelle + " » (" + c.id + ")");
  }
  for (const Locataire& l : state.locataires) {
    if (!fits_cents(l.loyer) || !fits_cents(l.charges) || !fits_cents(l.loyer + l.charges))
      return refused("loyer du locataire « " + l.nom + " »");
  }
  for (const Paiement& p : state.paiements) {
    // Payments of other years are skipped before any conversion, so an oversized one there does
    // not block this year.
    if (p.annee == annee && !fits_cents(p.montant))
      return refused("paiement " + p.id + " (" + std::to_string(p.mois) + "/" +
                     std::to_string(p.annee) + ")");
  }
  return Status::success();
}

}  // namespace

// The rows must exist before the charges, tenants and payments are read, as each of these finds
// its property through row_of. The total comes last, once no row changes any more.
BilanAnnee bilan_annee(const AppState& state, std::int32_t annee) {
  BilanAnnee bilan;
  bilan.annee = annee;
  // Keys are views into the state's ids and values are positions in bilan.biens. When two
  // properties share an id, both get a row but only the first receives charges, fees and payments.
  std::unordered_map<std::string_view, std::size_t> row_of;  // the first property with an id
  bilan.biens.reserve(state.biens.size());
  for (const Bien& b : state.biens) {
    row_of.try_emplace(b.id, bilan.biens.size());
    LigneBien row;
    row.nom = b.nom;
    row.meuble = b.meuble;
    // A payment of 50000 cents gives 600000 here. This column is for information: resultat()
    // subtracts the interest, not the instalments.
    row.emprunt = 12 * cents_of(b.credit_mensualite);
    row.credit = row.emprunt != 0 || loan_described(b);
    // Without a value, pret_decrit stays false, and a row with credit set then shows its interest
    // as unknown instead of 0.
    if (const auto interest = loan_interest(b, annee)) {
      row.pret_decrit = true;
      row.interets = *interest;
    }
    bilan.biens.push_back(std::move(row));
  }
  for (const Charge& c : state.charges) {
    const auto row = row_of.find(c.bien_id);
    // A charge whose property is not in the list enters no row, and therefore no total.
    if (row == row_of.end()) continue;
    LigneBien& bien = bilan.biens[row->second];
    const Cents montant = cents_of(c.montant);
    const Cents recuperable = cents_of(c.recuperable);
    Cents LigneBien::*line = category_of(c.categorie);
    // For a charge of 120000 cents with 30000 recoverable, travaux gets 90000. Under copropriete
    // the full 120000 is deducted this year, and the 30000 comes back the year after as a negative
    // regularisation. The two tests are independent, so a co-ownership charge that counts in every
    // year meets both and nets 90000.
    if (charge_de_l_annee(c, annee)) {
      bien.*line += line == &LigneBien::copropriete ? montant : montant - recuperable;
    }
    // The co-ownership provisions of the year before, deducted in full then:
    // what the tenants refunded of them comes back.
    if (line == &LigneBien::copropriete && charge_de_l_annee(c, annee - 1)) {
      bien.regularisation_copro -= recuperable;
    }
  }
  // Each tenant's terms read once, for all of its payments.
  struct Tenant {
    // Points into state.locataires, which must stay unchanged while the map is in use.
    const Locataire* record;
    DuesDuBail dues;
  };
  std::unordered_map<std::string_view, Tenant> tenants;
  // The map keeps the first record of each id, but the fee is looked at for every record, so a
  // second record with the same id still marks its own property as let.
  for (const Locataire& l : state.locataires) {
    tenants.try_emplace(l.id, Tenant{&l, DuesDuBail(l)});
    const auto row = row_of.find(l.bien_id);
    // The fee is assigned, not added: two tenants following each other in one year still cost the
    // property 2000 cents once.
    if (row != row_of.end() && occupation_annee(l, annee).jours > 0)
      bilan.biens[row->second].frais_gestion = kManagementFee;
  }

  for (const Paiement& p : state.paiements) {
    if (p.annee != annee) continue;
    const auto tenant = tenants.find(p.locataire_id);
    const Tenant* t = tenant == tenants.end() ? nullptr : &tenant->second;
    const Locataire* l = t ? t->record : nullptr;
    LignePaiement line;
    line.mois = p.mois;
    line.locataire = l ? l->nom : "";
    line.montant = cents_of(p.montant);
    // The whole payment counts as rent unless a known tenant's term says how to divide it.
    line.loyer = line.montant;
    if (l) {
      // The term is that of the month being paid. With 80000 of rent and 20000 of charges, a
      // payment of 50000 gives 40000 of rent. A total of zero is skipped, as it cannot be divided
      // by.
      const Terme terme = t->dues.terme({p.mois, p.annee});
      if (terme.total() != 0) line.loyer = cents_ratio(line.montant, terme.loyer, terme.total());
    }
    // Taken as the remainder, not by a second rounding, so the two parts always add up to the
    // payment.
    line.charges = line.montant - line.loyer;
    line.statut = p.statut;
    const auto row = row_of.find(p.bien_id);
    // A payment for a property no longer listed stays in the payment list with an empty name, but
    // adds to no row or total.
    if (row != row_of.end()) {
      LigneBien& bien = bilan.biens[row->second];
      line.bien = bien.nom;
      bien.loyers += line.loyer;
      bien.charges_locatives += line.charges;
      // Rent received also counts as letting, which covers a late payment made after the tenant's
      // occupation ended.
      if (line.loyer > 0) bien.frais_gestion = kManagementFee;
    }
    bilan.paiements.push_back(std::move(line));
  }
  // The sort has to be stable to keep payments of the same month in list order.
  std::stable_sort(bilan.paiements.begin(), bilan.paiements.end(),
                   [](const LignePaiement& a, const LignePaiement& b) { return a.mois < b.mois; });
  for (const LigneBien& row : bilan.biens)
    if (!row.meuble) add_row(bilan.total, row);
  bilan.total.nom = "Total";
  // Starts true and is cleared by a single unfurnished property whose loan is undescribed, because
  // the sum of interest would then be incomplete.
  bilan.total.pret_decrit = true;
  for (const LigneBien& row : bilan.biens)
    if (!row.meuble && row.credit && !row.pret_decrit) bilan.total.pret_decrit = false;
  // With credit set, the writers' "interest known" test depends on pret_decrit alone, so the
  // total's interest is left blank as soon as one is missing.
  bilan.total.credit = true;
  // Rents of exactly 15 000 € still qualify. 1000000 cents of rents give 700000; above the ceiling
  // the value stays empty.
  if (bilan.total.loyers <= kMicroFoncierCeiling)
    bilan.micro_foncier = cents_ratio(bilan.total.loyers, 70, 100);
  return bilan;
}

std::string biens_csv(const BilanAnnee& bilan) {
  std::string out(kByteOrderMark);
  out += "Bien;Loyers reçus (ligne 211);Charges locatives reçues;Frais de gestion (ligne 222);"
         "Assurance PNO (ligne 223);Travaux (ligne 224);Taxe foncière hors TEOM (ligne 227);"
         "Copropriété (ligne 229);Régularisation copropriété (ligne 230);Autres charges;"
         "Intérêts d'emprunt (ligne 250);Résultat;Remarque";
  end_row(out);
  // The order of the amounts must follow the header written above, since nothing else links a
  // value to its column.
  const auto write_row = [&](const LigneBien& row) {
    text_field(out, row.nom);
    for (Cents cents : {row.loyers, row.charges_locatives, row.frais_gestion, row.assurance_pno,
                        row.travaux, row.taxe_fonciere, row.copropriete, row.regularisation_copro,
                        row.autre}) {
      out += ';';
      cents_field(out, cents);
    }
    out += ';';
    // Unknown interest leaves the field empty; the separators around it are written regardless, so
    // later columns do not shift.
    if (row.pret_decrit || !row.credit) cents_field(out, row.interets);
    out += ';';
    cents_field(out, row.resultat());
    out += ';';
    text_field(out, remarque(row));
    end_row(out);
  };
  // Unfurnished rows come first, with the total right under the rows it adds up; furnished ones
  // follow it, as they are not part of it.
  for (const LigneBien& row : bilan.biens)
    if (!row.meuble) write_row(row);
  write_row(bilan.total);
  for (const LigneBien& row : bilan.biens)
    if (row.meuble) write_row(row);
  return out;
}

std::string paiements_csv(const BilanAnnee& bilan) {
  std::string out(kByteOrderMark);
  out += "Année;Mois;Bien;Locataire;Montant;Dont loyer;Dont charges;Statut";
  end_row(out);
  for (const LignePaiement& line : bilan.paiements) {
    out += std::to_string(bilan.annee) + ';' + std::to_string(line.mois) + ';';
    text_field(out, line.bien);
    out += ';';
    text_field(out, line.locataire);
    // Loan and property are not needed here: each line already carries its own split, so the last
    // two amounts sum to the first.
    for (Cents cents : {line.montant, line.loyer, line.charges}) {
      out += ';';
      cents_field(out, cents);
    }
    out += ';';
    text_field(out, line.statut);
    end_row(out);
  }
  return out;
}

nlohmann::json bilan_json(const BilanAnnee& bilan) {
  nlohmann::json rows = nlohmann::json::array();
  nlohmann::json meubles = nlohmann::json::array();
  nlohmann::json remarques = nlohmann::json::array();
  bool loan_unknown = false;
  for (const LigneBien& row : bilan.biens) {
    (row.meuble ? meubles : rows).push_back(row_json(row));
    // Same condition as for the total's pret_decrit, so the general remark appears exactly when
    // the total's interest is null. Furnished properties do not trigger it.
    loan_unknown = loan_unknown || (!row.meuble && row.credit && !row.pret_decrit);
  }
  if (loan_unknown) remarques.push_back(kLoanUnknown);
  if (!meubles.empty()) remarques.push_back(kFurnished);
  return {{"annee", bilan.annee},
          {"biens", std::move(rows)},
          {"meubles", std::move(meubles)},
          {"total", row_json(bilan.total)},
          {"micro_foncier", bilan.micro_foncier ? nlohmann::json(euros_of(*bilan.micro_foncier))
                                                : nlohmann::json(nullptr)},
          {"remarques", std::move(remarques)}};
}

Result<std::string> export_annee(std::int32_t annee, Context& ctx) {
  // The lock is held until both files are written, so they describe the same state.
  return ctx.held.with_lock([&](Workspace& ws) -> Result<std::string> {
    if (Status fit = amounts_fit(ws.state, annee); !fit) return fail(fit.error());
    const BilanAnnee bilan = bilan_annee(ws.state, annee);
    const std::filesystem::path exports = data_dir() / "exports";
    if (Status s = ctx.fs.create_directories(exports); !s) return fail("exports: " + s.error());
    const std::string stem = "annee-" + std::to_string(annee);
    // Both contents are built before the first write. If the second write fails, the first file is
    // already in the folder.
    const std::pair<std::string, std::string> files[] = {
        {stem + "-biens.csv", biens_csv(bilan)}, {stem + "-paiements.csv", paiements_csv(bilan)}};
    for (const auto& [name, bytes] : files) {
      if (Status s = ctx.fs.write_file(exports / name, bytes, std::nullopt, false); !s)
        return fail("écriture export: " + s.error());
    }
    return to_display_utf8(exports.string());
  });
}

CommandResult bilan_annee(std::int32_t annee, Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
    if (Status fit = amounts_fit(ws.state, annee); !fit) return fail(fit.error());
    return bilan_json(bilan_annee(ws.state, annee));
  });
}

}  // namespace verandel
