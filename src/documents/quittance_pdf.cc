// The PDF receipt, laid out with pango on a cairo PDF surface: one A4 page,
// its text kept as text (searchable, copyable) in embedded font subsets.
#include "documents/quittance_pdf.h"

#include "ledger/ledger.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string_view>
#include <vector>

#include "ledger/money.h"
#include "commands/quittance.h"
#include "store/persist.h"
#include "store/text.h"

namespace verandel {
namespace {

constexpr std::array<const char*, 12> kMonths = {
    "janvier", "février", "mars",      "avril",   "mai",      "juin",
    "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};

template <class Record>
const Record* find_by_id(const std::vector<Record>& list, const std::string& id) {
  auto found = std::find_if(list.begin(), list.end(), [&](const Record& r) { return r.id == id; });
  return found == list.end() ? nullptr : &*found;
}

// A text from the workspace as the page prints it: valid UTF-8, without the
// spaces around it.
// Control characters (C0, DEL, C1) show as spaces: the font has nothing to
// draw for them and a NUL would end the text. An address keeps its line
// breaks.
std::string printable(std::string_view text, bool keep_line_breaks = false) {
  std::string shown = to_display_utf8(text);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto byte = static_cast<unsigned char>(shown[i]);
    if (byte == '\n' && keep_line_breaks) continue;
    if (byte < 0x20 || byte == 0x7F) {
      shown[i] = ' ';
    } else if (byte == 0xC2 && i + 1 < shown.size() &&
               static_cast<unsigned char>(shown[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(shown[i + 1]) <= 0x9F) {
      shown.replace(i, 2, " ");
    }
  }
  return std::string(trim(shown));
}

// ---- drawing ----

// A4 in PostScript points, with 2 cm margins.
constexpr double kPageWidth = 595.2756;
constexpr double kPageHeight = 841.8898;
constexpr double kMargin = 56.6929;
constexpr double kTextWidth = kPageWidth - 2 * kMargin;

struct Ink {
  double r, g, b;
};
constexpr Ink kText{0.11, 0.13, 0.17};
constexpr Ink kMuted{0.38, 0.42, 0.48};

template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using Surface = std::unique_ptr<cairo_surface_t, Freer<cairo_surface_t, cairo_surface_destroy>>;
using Cairo = std::unique_ptr<cairo_t, Freer<cairo_t, cairo_destroy>>;
using FontOptions =
    std::unique_ptr<cairo_font_options_t, Freer<cairo_font_options_t, cairo_font_options_destroy>>;
using FontDescription =
    std::unique_ptr<PangoFontDescription,
                    Freer<PangoFontDescription, pango_font_description_free>>;

void unref_object(void* object) { g_object_unref(object); }
using Object = std::unique_ptr<void, Freer<void, unref_object>>;

enum class Style { kTitle, kSubtitle, kHeading, kBody, kStrong, kSmall };

const char* font_of(Style style) {
  switch (style) {
    case Style::kTitle: return "Sans Bold 22";
    case Style::kSubtitle: return "Sans 12";
    case Style::kHeading: return "Sans Bold 9";
    case Style::kStrong: return "Sans Bold 11";
    case Style::kSmall: return "Sans 9";
    case Style::kBody: break;
  }
  return "Sans 11";
}

// One page being drawn from the top down.
class PageWriter {
 public:
  PageWriter(cairo_t* cr, PangoContext* context) : cr_(cr), context_(context) {
    for (std::size_t i = 0; i < fonts_.size(); ++i) {
      fonts_[i].reset(pango_font_description_from_string(font_of(static_cast<Style>(i))));
      PangoFontMetrics* metrics = pango_context_get_metrics(context_, fonts_[i].get(), nullptr);
      line_heights_[i] =
          pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics);
      pango_font_metrics_unref(metrics);
    }
  }

  double y() const { return y_; }
  void skip(double points) { y_ += points; }

  // A block of text across the page, wrapped over as many lines as it
  // needs; a line that would cross the bottom margin starts a new page.
  void text(std::string_view content, Style style, Ink ink = kText) {
    PangoLayout* layout = make_layout(content, style, kTextWidth, 0);
    cairo_set_source_rgb(cr_, ink.r, ink.g, ink.b);
    double top = y_;  // where the layout's top stands on this page
    PangoLayoutIter* line = pango_layout_get_iter(layout);
    do {
      PangoRectangle extents;
      pango_layout_iter_get_line_extents(line, nullptr, &extents);
      const double line_top = static_cast<double>(extents.y) / PANGO_SCALE;
      const double line_bottom = line_top + static_cast<double>(extents.height) / PANGO_SCALE;
      if (top + line_bottom > kPageHeight - kMargin && top + line_top > kMargin) {
        cairo_show_page(cr_);
        top = kMargin - line_top;
      }
      const double baseline = static_cast<double>(pango_layout_iter_get_baseline(line)) / PANGO_SCALE;
      cairo_move_to(cr_, kMargin + static_cast<double>(extents.x) / PANGO_SCALE, top + baseline);
      pango_cairo_show_layout_line(cr_, pango_layout_iter_get_line_readonly(line));
      y_ = top + line_bottom;
    } while (pango_layout_iter_next_line(line));
    pango_layout_iter_free(line);
    g_object_unref(layout);
  }
  // A label on the left and an amount aligned on the right, on one line.
  void amount_row(std::string_view label, double euros, Style style) {
    PangoLayout* left = make_layout(label, style, kTextWidth * 0.7, 1);
    PangoLayout* right = make_layout(french_amount(euros), style, kTextWidth, 1);
    room_for(std::max(height_of(left), height_of(right)));
    pango_layout_set_alignment(right, PANGO_ALIGN_RIGHT);
    draw(left, kMargin, kText);
    draw(right, kMargin, kText);
    y_ += std::max(height_of(left), height_of(right)) + 4;
    g_object_unref(left);
    g_object_unref(right);
  }

  void rule(double width = kTextWidth, Ink ink = kMuted) {
    room_for(1);
    cairo_set_source_rgb(cr_, ink.r, ink.g, ink.b);
    cairo_set_line_width(cr_, 0.6);
    cairo_move_to(cr_, kMargin, y_ + 0.3);
    cairo_line_to(cr_, kMargin + width, y_ + 0.3);
    cairo_stroke(cr_);
  }

 private:
  // Starts a new page when `height` more points would cross the bottom margin.
  void room_for(double height) {
    if (y_ + height > kPageHeight - kMargin && y_ > kMargin) {
      cairo_show_page(cr_);
      y_ = kMargin;
    }
  }
  PangoLayout* make_layout(std::string_view content, Style style, double width, int max_lines) {
    PangoLayout* layout = pango_layout_new(context_);
    pango_layout_set_font_description(layout, fonts_[static_cast<std::size_t>(style)].get());
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    if (max_lines > 0) {
      // A height, not a count of lines: a count would hold per paragraph.
      const int line = line_heights_[static_cast<std::size_t>(style)];
      pango_layout_set_height(layout, max_lines * line + line / 2);
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
    pango_layout_set_text(layout, content.data(), static_cast<int>(content.size()));
    return layout;
  }

  void draw(PangoLayout* layout, double x, Ink ink) {
    cairo_set_source_rgb(cr_, ink.r, ink.g, ink.b);
    cairo_move_to(cr_, x, y_);
    pango_cairo_show_layout(cr_, layout);
  }

  static double height_of(PangoLayout* layout) {
    int width = 0, height = 0;
    pango_layout_get_size(layout, &width, &height);
    return static_cast<double>(height) / PANGO_SCALE;
  }

  cairo_t* cr_;
  PangoContext* context_;
  std::array<FontDescription, 6> fonts_;
  std::array<int, 6> line_heights_{};  // in pango units
  double y_ = kMargin;
};

// Every text is whole: a long one wraps, and goes on a next page when the
// first is full.
void draw_quittance(PageWriter& page, const QuittanceFacts& f) {
  const std::string period = period_text(f.mois, f.annee, f.premier_jour, f.dernier_jour);
  // The total of the two lines as printed, so that the page adds up.
  const double du = (to_cents(f.loyer) + to_cents(f.charges)) / 100;

  page.text(f.paid_in_full ? "Quittance de loyer" : "Reçu de paiement partiel", Style::kTitle);
  page.skip(4);
  page.text("Période : " + period, Style::kSubtitle, kMuted);
  page.skip(22);

  const auto block = [&](const char* heading, const std::vector<std::string>& lines) {
    page.text(heading, Style::kHeading, kMuted);
    page.skip(3);
    for (const std::string& line : lines) page.text(line, Style::kBody);
    page.skip(12);
  };
  block("BAILLEUR", {f.bailleur.nom, f.bailleur.adresse});
  block("LOCATAIRE", {f.locataire});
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
  if (to_cents(f.recu_du_mois) != to_cents(f.montant)) {
    page.amount_row("Reçu pour ce mois au total", f.recu_du_mois, Style::kBody);
  }
  if (!f.paid_in_full) page.amount_row("Reste dû pour ce mois", f.reste_du, Style::kStrong);
  page.skip(20);

  // "ci-dessus" with a no-break hyphen: never cut at the end of a line.
  std::string declaration = "Je soussigné(e) " + f.bailleur.nom +
                            ", bailleur du logement désigné ci\u2011dessus, déclare avoir reçu de " +
                            f.locataire;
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
  page.text(declaration, Style::kBody);
  page.skip(24);

  const std::string ville = f.bailleur.ville;
  const std::string date = french_date(f.fait_le);
  page.text(ville.empty() ? "Fait le " + date : "Fait à " + ville + ", le " + date, Style::kBody);
  page.skip(18);
  page.text("Signature du bailleur", Style::kSmall, kMuted);
  page.skip(40);
  page.rule(200, kText);
}

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string french_date(CivilDate date) {
  const std::string day = date.jour == 1 ? "1er" : std::to_string(date.jour);
  const char* month = date.mois >= 1 && date.mois <= 12 ? kMonths[date.mois - 1] : "?";
  return day + " " + month + " " + std::to_string(date.annee);
}

std::string period_text(std::uint32_t mois, std::int32_t annee, std::uint32_t premier,
                        std::uint32_t dernier) {
  using namespace std::chrono;
  const year_month_day_last last{year(annee) / month(mois) / std::chrono::last};
  const CivilDate first_day{annee, mois, premier ? premier : 1};
  const CivilDate last_day{annee, mois, dernier ? dernier : static_cast<unsigned>(last.day())};
  return "du " + french_date(first_day) + " au " + french_date(last_day);
}

std::string quittance_pdf_name(const Paiement& p) { return receipt_file_stem(p) + ".pdf"; }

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
  if (bien == nullptr) bien = find_by_id(state.biens, tenant->bien_id);
  if (bien != nullptr) {
    f.logement_adresse = printable(bien->adresse, true);
    if (f.logement_adresse.empty()) f.logement_adresse = printable(bien->nom);
    f.logement_commune = printable(std::string(trim(bien->code_postal)) + " " +
                                   std::string(trim(bien->ville)));
  }
  f.mois = p->mois;
  f.annee = p->annee;
  // The rent and charges in force in the payment's own month, for the days
  // the lease covers in it.
  const YearMonth month{p->mois, p->annee};
  const DuDuMois du = du_du_mois(*tenant, month);
  if (du.partiel()) {
    const auto debut = parse_calendar_date(tenant->debut);
    const auto fin = parse_calendar_date(tenant->fin);
    f.premier_jour = debut && debut->annee == p->annee && debut->mois == p->mois ? debut->jour : 1;
    f.dernier_jour = fin && fin->annee == p->annee && fin->mois == p->mois ? fin->jour : du.jours_du_mois;
  }
  f.loyer = euros_of(du.loyer);
  f.charges = euros_of(du.charges);
  f.montant = euros_of(cents_of(p->montant));
  Cents paid = 0;
  for (const Paiement& other : state.paiements) {
    if (other.locataire_id == p->locataire_id && other.mois == p->mois && other.annee == p->annee) {
      paid += cents_of(other.montant);
    }
  }
  f.recu_du_mois = euros_of(paid);
  f.paid_in_full = paid >= du.total();
  f.reste_du = f.paid_in_full ? 0 : euros_of(du.total() - paid);
  f.fait_le = fait_le;
  return f;
}

Result<std::string> quittance_pdf(const QuittanceFacts& facts) {
  std::string bytes;
  bytes.reserve(24 * 1024);
  Surface surface(cairo_pdf_surface_create_for_stream(append_bytes, &bytes, kPageWidth, kPageHeight));
  const std::string title = std::string(facts.paid_in_full ? "Quittance de loyer" : "Reçu de paiement partiel") +
                            " — " + period_text(facts.mois, facts.annee, facts.premier_jour, facts.dernier_jour);
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_AUTHOR, facts.bailleur.nom.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Verandel Desktop");
  {
    Cairo cr(cairo_create(surface.get()));
    // Metrics as the font designs them, not snapped to a screen's pixels.
    Object context(pango_font_map_create_context(pango_cairo_font_map_get_default()));
    auto* pango = static_cast<PangoContext*>(context.get());
    FontOptions options(cairo_font_options_create());
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(pango, options.get());
    pango_context_set_round_glyph_positions(pango, FALSE);
    pango_cairo_update_context(cr.get(), pango);
    PageWriter page(cr.get(), pango);
    draw_quittance(page, facts);
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
      return fail(std::string("PDF : ") + cairo_status_to_string(cairo_status(cr.get())));
    }
  }
  cairo_surface_finish(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return fail(std::string("PDF : ") + cairo_status_to_string(cairo_surface_status(surface.get())));
  }
  return bytes;
}

Result<std::string> export_quittance_pdf(const std::string& paiement_id, Context& ctx) {
  const CivilDate today = ctx.today().local;
  return ctx.held.with_lock([&](Workspace& ws) -> Result<std::string> {
    Result<QuittanceFacts> facts = quittance_facts(ws.state, paiement_id, today);
    if (!facts) return fail(facts.error());
    Result<std::string> pdf = quittance_pdf(*facts);
    if (!pdf) return fail(pdf.error());
    const Paiement& p = *find_by_id(ws.state.paiements, paiement_id);
    const std::filesystem::path exports = data_dir() / "exports";
    if (Status s = ctx.fs.create_directories(exports); !s) return fail("exports: " + s.error());
    const std::filesystem::path file = exports / quittance_pdf_name(p);
    if (Status s = ctx.fs.write_file(file, *pdf, std::nullopt, false); !s)
      return fail("écriture quittance: " + s.error());
    return to_display_utf8(file.string());
  });
}

}  // namespace verandel
