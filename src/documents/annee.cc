#include "documents/annee.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "ledger/money.h"
#include "store/persist.h"
#include "store/text.h"

namespace verandel {
namespace {

double LigneBien::*category_of(std::string_view categorie) {
  if (categorie == "taxe_fonciere") return &LigneBien::taxe_fonciere;
  if (categorie == "copro") return &LigneBien::copropriete;
  if (categorie == "travaux") return &LigneBien::travaux;
  if (categorie == "assurance_pno") return &LigneBien::assurance_pno;
  return &LigneBien::autre;
}

void add_row(LigneBien& total, const LigneBien& row) {
  for (double LigneBien::*column :
       {&LigneBien::loyers, &LigneBien::charges_locatives, &LigneBien::taxe_fonciere,
        &LigneBien::copropriete, &LigneBien::travaux, &LigneBien::assurance_pno, &LigneBien::autre,
        &LigneBien::emprunt}) {
    total.*column += row.*column;
  }
}

// ---- CSV ----

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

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

void cents_field(std::string& out, double cents) { out += decimal_comma(cents / 100); }

void end_row(std::string& out) { out += "\r\n"; }

nlohmann::json row_json(const LigneBien& row) {
  const auto euros = [](double cents) { return cents / 100; };
  return {{"nom", row.nom},
          {"loyers", euros(row.loyers)},
          {"charges_locatives", euros(row.charges_locatives)},
          {"taxe_fonciere", euros(row.taxe_fonciere)},
          {"copropriete", euros(row.copropriete)},
          {"travaux", euros(row.travaux)},
          {"assurance_pno", euros(row.assurance_pno)},
          {"autre", euros(row.autre)},
          {"charges_annuelles", euros(row.charges_annuelles())},
          {"emprunt", euros(row.emprunt)},
          {"resultat", euros(row.resultat())}};
}

// The year's figures are counted in cents: an amount beyond what whole
// cents hold (kCentsLimit) is named instead of giving an empty cell.
Status amounts_fit(const AppState& state, std::int32_t annee) {
  const auto refused = [](const std::string& record) {
    return fail("Montant trop grand pour être compté au centime : " + record + ".");
  };
  for (const Bien& b : state.biens) {
    if (!fits_cents(b.credit_mensualite) || !fits_cents(12 * b.credit_mensualite))
      return refused("mensualité du bien « " + b.nom + " »");
  }
  for (const Charge& c : state.charges) {
    if (!fits_cents(c.montant)) return refused("charge « " + c.libelle + " » (" + c.id + ")");
  }
  for (const Locataire& l : state.locataires) {
    if (!fits_cents(l.loyer) || !fits_cents(l.charges) || !fits_cents(l.loyer + l.charges))
      return refused("loyer du locataire « " + l.nom + " »");
  }
  for (const Paiement& p : state.paiements) {
    if (p.annee == annee && !fits_cents(p.montant))
      return refused("paiement " + p.id + " (" + std::to_string(p.mois) + "/" +
                     std::to_string(p.annee) + ")");
  }
  return Status::success();
}

}  // namespace

BilanAnnee bilan_annee(const AppState& state, std::int32_t annee) {
  BilanAnnee bilan;
  bilan.annee = annee;
  std::unordered_map<std::string_view, std::size_t> row_of;  // the first property with an id
  bilan.biens.reserve(state.biens.size());
  for (const Bien& b : state.biens) {
    row_of.try_emplace(b.id, bilan.biens.size());
    LigneBien row;
    row.nom = b.nom;
    row.emprunt = 12 * to_cents(b.credit_mensualite);
    bilan.biens.push_back(std::move(row));
  }
  for (const Charge& c : state.charges) {
    const auto row = row_of.find(c.bien_id);
    if (row != row_of.end()) bilan.biens[row->second].*category_of(c.categorie) += to_cents(c.montant);
  }
  std::unordered_map<std::string_view, const Locataire*> tenants;
  for (const Locataire& l : state.locataires) tenants.try_emplace(l.id, &l);

  for (const Paiement& p : state.paiements) {
    if (p.annee != annee) continue;
    const auto tenant = tenants.find(p.locataire_id);
    const Locataire* l = tenant == tenants.end() ? nullptr : tenant->second;
    LignePaiement line;
    line.mois = p.mois;
    line.locataire = l ? l->nom : "";
    line.montant = to_cents(p.montant);
    line.loyer = line.montant;
    if (l && l->loyer + l->charges != 0) {
      line.loyer = round_half_away(line.montant * l->loyer / (l->loyer + l->charges), 0);
    }
    line.charges = line.montant - line.loyer;
    line.statut = p.statut;
    const auto row = row_of.find(p.bien_id);
    if (row != row_of.end()) {
      LigneBien& bien = bilan.biens[row->second];
      line.bien = bien.nom;
      bien.loyers += line.loyer;
      bien.charges_locatives += line.charges;
    }
    bilan.paiements.push_back(std::move(line));
  }
  std::stable_sort(bilan.paiements.begin(), bilan.paiements.end(),
                   [](const LignePaiement& a, const LignePaiement& b) { return a.mois < b.mois; });
  for (const LigneBien& row : bilan.biens) add_row(bilan.total, row);
  bilan.total.nom = "Total";
  return bilan;
}

std::string biens_csv(const BilanAnnee& bilan) {
  std::string out(kByteOrderMark);
  out += "Bien;Loyers reçus (ligne 211);Charges locatives reçues;Taxe foncière (ligne 227);"
         "Copropriété (ligne 229);Travaux (ligne 224);Assurance PNO (ligne 223);Autres charges;"
         "Emprunt (12 mensualités);Résultat";
  end_row(out);
  for (const LigneBien& row : bilan.biens) {
    text_field(out, row.nom);
    for (double cents : {row.loyers, row.charges_locatives, row.taxe_fonciere, row.copropriete,
                         row.travaux, row.assurance_pno, row.autre, row.emprunt, row.resultat()}) {
      out += ';';
      cents_field(out, cents);
    }
    end_row(out);
  }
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
    for (double cents : {line.montant, line.loyer, line.charges}) {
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
  for (const LigneBien& row : bilan.biens) rows.push_back(row_json(row));
  return {{"annee", bilan.annee}, {"biens", std::move(rows)}, {"total", row_json(bilan.total)}};
}

Result<std::string> export_annee(std::int32_t annee, Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> Result<std::string> {
    if (Status fit = amounts_fit(ws.state, annee); !fit) return fail(fit.error());
    const BilanAnnee bilan = bilan_annee(ws.state, annee);
    const std::filesystem::path exports = data_dir() / "exports";
    if (Status s = ctx.fs.create_directories(exports); !s) return fail("exports: " + s.error());
    const std::string stem = "annee-" + std::to_string(annee);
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
