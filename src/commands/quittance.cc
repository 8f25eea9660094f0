// Rent receipts: a plain UTF-8 text file per payment in the exports folder.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "commands/quittance.h"
#include "commands/record_commands.h"
#include "store/persist.h"
#include "store/text.h"

namespace verandel {
namespace {

// The answer refers to the name inside `list`, or to `fallback` itself when no id matches, so both
// must outlive its use; a temporary fallback would dangle.
template <class Record>
const std::string& name_of(const std::vector<Record>& list, const std::string& id,
                           const std::string& fallback) {
  for (const Record& r : list)
    if (r.id == id) return r.nom;
  return fallback;
}

// Pads but never cuts: 3 gives "03", 12 gives "12" and 123 stays "123".
std::string two_digits_at_least(std::uint32_t n) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02u", n);
  return buffer;
}

}  // namespace

std::string format_amount(double value) {
  // NaN and the infinities are spelled here because printf's own spelling of them varies between
  // platforms.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // printf rounds from the exact binary value, an exact half to even, as
  // the receipt needs (0.125 -> 0.12, 0.375 -> 0.38).
  char buffer[400];
  // The largest double has 309 digits before the point, so 400 bytes hold any finite value with
  // its sign and decimals.
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

std::string receipt_file_name(const Paiement& p) { return receipt_file_stem(p) + ".txt"; }

std::string receipt_file_stem(const Paiement& p) {
  // At most eight bytes of the id, never cut inside a UTF-8 character, and
  // nothing that could leave the exports folder or hide in a listing.
  std::string_view id = p.id;
  // For "abcdefgé", nine bytes long, a cut at 8 would fall on the second byte of "é", so the end
  // steps back to 7 and "abcdefg" is kept; an id of eight bytes or fewer stays whole.
  std::size_t end = std::min<std::size_t>(8, id.size());
  while (end > 0 && end < id.size() && (static_cast<unsigned char>(id[end]) & 0xC0) == 0x80) --end;
  std::string part(id.substr(0, end));
  for (char& c : part) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) c = '_';
  }
  // Month 3 of 2025 with the id "a/b" gives "quittance-2025-03-a_b".
  return "quittance-" + std::to_string(p.annee) + "-" + two_digits_at_least(p.mois) + "-" + part;
}

std::string receipt_text(const AppState& state, const Paiement& p) {
  static const std::string kBien = "Bien";
  static const std::string kLocataire = "Locataire";
  std::string text;
  text += "QUITTANCE DE LOYER\n\n";
  text += "Bien : " + name_of(state.biens, p.bien_id, kBien) + "\n";
  text += "Locataire : " + name_of(state.locataires, p.locataire_id, kLocataire) + "\n";
  text += "Période : " + two_digits_at_least(p.mois) + "/" + std::to_string(p.annee) + "\n";
  text += "Montant : " + format_amount(p.montant) + " EUR\n";
  text += "Statut : " + p.statut + "\n\n";
  text += "Document pédagogique Verandel Desktop.\n";
  text += "N'est pas un acte d'huissier. Velisse n'est pas agente Hoguet.\n";
  return text;
}

// The lock is held from the lookup until the file is written: `found` points into the live list of
// payments, which another command could otherwise change.
Result<std::string> export_quittance(const std::string& paiement_id, Context& ctx) {
  return ctx.held.with_lock([&](Workspace& ws) -> Result<std::string> {
    const auto& paiements = ws.state.paiements;
    auto found = std::find_if(paiements.begin(), paiements.end(),
                              [&](const Paiement& p) { return p.id == paiement_id; });
    if (found == paiements.end()) return fail("Paiement introuvable");

    const std::string text = receipt_text(ws.state, *found);
    const std::filesystem::path exports = data_dir() / "exports";
    if (Status s = ctx.fs.create_directories(exports); !s) return fail("exports: " + s.error());
    const std::filesystem::path file = exports / receipt_file_name(*found);
    if (Status s = ctx.fs.write_file(file, text, std::nullopt, false); !s)
      return fail("écriture quittance: " + s.error());
    // A path may hold bytes that are not UTF-8, which JSON text cannot carry; they come back as
    // U+FFFD.
    return to_display_utf8(file.string());
  });
}

}  // namespace verandel
