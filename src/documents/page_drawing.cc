// The pages, laid out with pango on a cairo PDF surface.
#include "documents/page_drawing.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>

#include "store/persist.h"
#include "store/text.h"

namespace verandel {
namespace {

// Counted from zero: month 7 is kMonths[6], "juillet".
constexpr std::array<const char*, 12> kMonths = {
    "janvier", "février", "mars",      "avril",   "mai",      "juin",
    "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};

template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using Surface = std::unique_ptr<cairo_surface_t, Freer<cairo_surface_t, cairo_surface_destroy>>;
using Cairo = std::unique_ptr<cairo_t, Freer<cairo_t, cairo_destroy>>;
using FontOptions =
    std::unique_ptr<cairo_font_options_t, Freer<cairo_font_options_t, cairo_font_options_destroy>>;

void unref_object(void* object) { g_object_unref(object); }
using Object = std::unique_ptr<void, Freer<void, unref_object>>;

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

constexpr double kBottom = kPageHeight - kMargin;

// cairo calls this with successive pieces of the PDF; closure is the string in draw_pdf, which has
// to outlive the surface.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Only the first day takes the ordinal "1er". A month outside 1 to 12 prints as "?" instead of
// reading past kMonths.
std::string french_date(CalendarDate date) {
  const std::string day = date.jour == 1 ? "1er" : std::to_string(date.jour);
  const char* month = date.mois >= 1 && date.mois <= 12 ? kMonths[date.mois - 1] : "?";
  return day + " " + month + " " + std::to_string(date.annee);
}

std::string french_month(std::uint32_t mois, std::int32_t annee) {
  const char* month = mois >= 1 && mois <= 12 ? kMonths[mois - 1] : "?";
  return std::string(month) + " " + std::to_string(annee);
}

// A premier or dernier of 0 falls back to the month's first or last day: (2, 2026) gives "du 1er
// février 2026 au 28 février 2026". YearMonth takes the month first, CalendarDate the year first,
// so the brace lists below differ in order.
std::string period_text(std::uint32_t mois, std::int32_t annee, std::uint32_t premier,
                        std::uint32_t dernier) {
  const std::uint32_t last = days_in_month({mois, annee});
  const CalendarDate first_day{annee, mois, premier ? premier : 1};
  const CalendarDate last_day{annee, mois, dernier ? dernier : last};
  return "du " + french_date(first_day) + " au " + french_date(last_day);
}

std::string printable(std::string_view text, bool lines) {
  std::string out = to_display_utf8(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto u = static_cast<unsigned char>(out[i]);
    if (u == '\n' && lines) continue;
    // Testing single bytes is enough here: in UTF-8 the bytes of a longer character are 0x80 or
    // above, so they can't match.
    if (u < 0x20 || u == 0x7F) {
      out[i] = ' ';
    } else if (u == 0xC2 && i + 1 < out.size() &&
               static_cast<unsigned char>(out[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(out[i + 1]) <= 0x9F) {
      // U+0080..U+009F, the second set of control characters.
      out.replace(i, 2, " ");
    }
  }
  if (lines) {
    // No blank space at the ends of the lines.
    std::string tidy;
    std::size_t start = 0;
    while (start <= out.size()) {
      const std::size_t end = std::min(out.find('\n', start), out.size());
      // A break goes in only once there is text, so blank lines at the top vanish while those
      // between lines stay: "\n a \n\n b" becomes "a\n\nb".
      if (!tidy.empty()) tidy += '\n';
      tidy += trim(std::string_view(out).substr(start, end - start));
      start = end + 1;
    }
    out = std::move(tidy);
  }
  return std::string(trim(out));
}

// Cuts at eight bytes, then steps back while the byte at the cut continues a character. "abcdefgé"
// has nine bytes with the cut inside é, so end drops from 8 to 7 and the part is "abcdefg".
std::string id_part(std::string_view id) {
  std::size_t end = std::min<std::size_t>(8, id.size());
  while (end > 0 && end < id.size() && (static_cast<unsigned char>(id[end]) & 0xC0) == 0x80) --end;
  std::string part(id.substr(0, end));
  for (char& c : part) {
    const auto u = static_cast<unsigned char>(c);
    // Dots are replaced only in parts of one or two bytes, which covers "." and ".."; in a longer
    // part they stay.
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F || (c == '.' && part.size() <= 2)) c = '_';
  }
  return part;
}

// ---- PageWriter ----

PageWriter::PageWriter(cairo_t* cr, PangoContext* context) : cr_(cr), context_(context) {
  // The index is cast to Style, so fonts_ and line_heights_ need one slot for each Style value, in
  // the enum's order.
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    fonts_[i] = pango_font_description_from_string(font_of(static_cast<Style>(i)));
    PangoFontMetrics* metrics = pango_context_get_metrics(context_, fonts_[i], nullptr);
    line_heights_[i] =
        pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics);
    pango_font_metrics_unref(metrics);
  }
}

// Only the font descriptions are owned. The cairo and pango contexts are borrowed and must outlive
// the writer.
PageWriter::~PageWriter() {
  for (PangoFontDescription* font : fonts_) pango_font_description_free(font);
}

// A block taller than a page stays at the top margin, since a new page would only leave a blank
// one behind. With y_ at 770, keep(20) would reach 790, past kBottom at about 785.2, and opens a
// page.
void PageWriter::keep(double points) {
  if (y_ + points <= kBottom || y_ <= kMargin) return;
  cairo_show_page(cr_);
  y_ = kMargin;
}

// Lays out the whole text once, then places its lines one by one, so keep isn't used and a
// paragraph may span pages. y_ ends below the last line, on the page where that line was drawn.
void PageWriter::text(std::string_view content, Style style, Ink ink, int max_lines) {
  PangoLayout* layout = make_layout(content, style, kTextWidth, max_lines);
  // A long text runs on over the next page, line by line.
  PangoLayoutIter* lines = pango_layout_get_iter(layout);
  const double top = y_;
  double shift = 0;  // how far the text moved down to reach a new page
  do {
    PangoRectangle extent;
    pango_layout_iter_get_line_extents(lines, nullptr, &extent);
    const double line_top = top + shift + static_cast<double>(extent.y) / PANGO_SCALE;
    const double line_height = static_cast<double>(extent.height) / PANGO_SCALE;
    if (line_top + line_height > kBottom && line_top > kMargin) {
      cairo_show_page(cr_);
      shift += kMargin - line_top;
    }
    const int baseline = pango_layout_iter_get_baseline(lines);
    cairo_set_source_rgb(cr_, ink.r, ink.g, ink.b);
    cairo_move_to(cr_, kMargin + static_cast<double>(extent.x) / PANGO_SCALE,
                  top + shift + static_cast<double>(baseline) / PANGO_SCALE);
    pango_cairo_show_layout_line(cr_, pango_layout_iter_get_line_readonly(lines));
  } while (pango_layout_iter_next_line(lines));
  pango_layout_iter_free(lines);
  y_ = top + shift + height_of(layout);
  g_object_unref(layout);
}

void PageWriter::amount_row(std::string_view label, Cents amount, Style style) {
  row({{0.7, std::string(label)}, {0.3, french_cents(amount), true}}, style);
}

void PageWriter::amount_row(std::string_view label, double euros, Style style) {
  row({{0.7, std::string(label)}, {0.3, french_amount(euros), true}}, style);
}

// Measures the cells before drawing them, so that keep can move the row as a whole and the cells
// share one top edge. The tallest cell sets the row's height.
void PageWriter::row(const std::vector<Cell>& cells, Style style, Ink ink) {
  std::vector<PangoLayout*> layouts;
  double height = 0;
  for (const Cell& cell : cells) {
    // The 6 points left off form the gap between columns. A right cell has its gap in front, so it
    // is drawn at x + 6 and still ends at its column's edge.
    PangoLayout* layout = make_layout(cell.text, style, kTextWidth * cell.width - 6, 0);
    if (cell.right) pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
    height = std::max(height, height_of(layout));
    layouts.push_back(layout);
  }
  keep(height);
  double x = kMargin;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    draw(layouts[i], cells[i].right ? x + 6 : x, ink);
    x += kTextWidth * cells[i].width;
    g_object_unref(layouts[i]);
  }
  y_ += height + 4;
}

// The stroke is centred on its path, so 0.3 down makes the 0.6 line start at y_. y_ itself doesn't
// move; callers skip the space they want below.
void PageWriter::rule(double width, Ink ink) {
  keep(1);
  cairo_set_source_rgb(cr_, ink.r, ink.g, ink.b);
  cairo_set_line_width(cr_, 0.6);
  cairo_move_to(cr_, kMargin, y_ + 0.3);
  cairo_line_to(cr_, kMargin + width, y_ + 0.3);
  cairo_stroke(cr_);
}

// The caller owns the returned layout and must unref it.
PangoLayout* PageWriter::make_layout(std::string_view content, Style style, double width,
                                     int max_lines) {
  PangoLayout* layout = pango_layout_new(context_);
  pango_layout_set_font_description(layout, fonts_[static_cast<std::size_t>(style)]);
  pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  if (max_lines > 0) {
    // A height, not a count of lines: a count would hold per paragraph.
    const int line = line_heights_[static_cast<std::size_t>(style)];
    // Half a line of slack lets the last allowed line fit despite rounding, yet is too little for
    // one more. Pango heeds the height only with ellipsizing on.
    pango_layout_set_height(layout, max_lines * line + line / 2);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  }
  pango_layout_set_text(layout, content.data(), static_cast<int>(content.size()));
  return layout;
}

void PageWriter::draw(PangoLayout* layout, double x, Ink ink) {
  cairo_set_source_rgb(cr_, ink.r, ink.g, ink.b);
  cairo_move_to(cr_, x, y_);
  pango_cairo_show_layout(cr_, layout);
}

double PageWriter::height_of(PangoLayout* layout) {
  int width = 0, height = 0;
  pango_layout_get_size(layout, &width, &height);
  return static_cast<double>(height) / PANGO_SCALE;
}

// ---- the document ----

Result<std::string> draw_pdf(const std::string& title, const std::string& author,
                             const std::function<void(PageWriter&)>& draw) {
  // Declared before the surface so that it is destroyed after it: even on an early return, cairo
  // may still write into it while the surface closes.
  std::string bytes;
  bytes.reserve(24 * 1024);
  Surface surface(cairo_pdf_surface_create_for_stream(append_bytes, &bytes, kPageWidth, kPageHeight));
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_AUTHOR, author.c_str());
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
    {
      PageWriter page(cr.get(), pango);
      draw(page);
    }
    // A cairo context keeps its first error and ignores later drawing, so one check after draw is
    // enough.
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
      return fail(std::string("PDF : ") + cairo_status_to_string(cairo_status(cr.get())));
    }
  }
  // Finishing writes out the last page and the end of the file through append_bytes; before this,
  // bytes is not a complete PDF. The status is read afterwards so that errors from this step count
  // too.
  cairo_surface_finish(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return fail(std::string("PDF : ") + cairo_status_to_string(cairo_surface_status(surface.get())));
  }
  return bytes;
}

Result<std::string> write_export(Context& ctx, const std::string& name, std::string_view bytes,
                                 std::string_view what) {
  const std::filesystem::path exports = data_dir() / "exports";
  if (Status s = ctx.fs.create_directories(exports); !s) return fail("exports: " + s.error());
  const std::filesystem::path file = exports / name;
  if (Status s = ctx.fs.write_file(file, bytes, std::nullopt, false); !s)
    return fail("écriture " + std::string(what) + ": " + s.error());
  return to_display_utf8(file.string());
}

}  // namespace verandel
