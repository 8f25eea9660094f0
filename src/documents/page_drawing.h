#pragma once
// The documents' pages: A4 PDF drawn with pango on a cairo PDF surface, text
// kept as text (searchable, copyable) in embedded font subsets, written from
// the top down; the French dates and periods they print; writing the file to
// the exports folder. The receipt and the letters share it.
#include <pango/pangocairo.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/context.h"
#include "ledger/money.h"
#include "store/calendar_date.h"

namespace verandel {

// "1er juillet 2026", "15 décembre 2026".
std::string french_date(CalendarDate date);
// "juillet 2026"; `mois` 1 to 12.
std::string french_month(std::uint32_t mois, std::int32_t annee);
// "du 1er juillet 2026 au 31 juillet 2026"; `mois` 1 to 12; from day
// `premier` to day `dernier` when given (a part month).
std::string period_text(std::uint32_t mois, std::int32_t annee, std::uint32_t premier = 0,
                        std::uint32_t dernier = 0);

// A text from the workspace as a page prints it: valid UTF-8, control
// characters shown as spaces (line breaks kept when `lines`), without the
// spaces around it.
std::string printable(std::string_view text, bool lines = false);

// A4 in PostScript points, with 2 cm margins.
inline constexpr double kPageWidth = 595.2756;
inline constexpr double kPageHeight = 841.8898;
inline constexpr double kMargin = 56.6929;
inline constexpr double kTextWidth = kPageWidth - 2 * kMargin;

struct Ink {
  double r, g, b;
};
inline constexpr Ink kText{0.11, 0.13, 0.17};
inline constexpr Ink kMuted{0.38, 0.42, 0.48};

enum class Style { kTitle, kSubtitle, kHeading, kBody, kStrong, kSmall };

// One column of a table row: its share of the text width, its text, and
// whether it sits on the right (amounts).
struct Cell {
  double width;
  std::string text;
  bool right = false;
};

// The pages being drawn from the top down; a block that would cross the
// bottom margin starts a new page.
class PageWriter {
 public:
  PageWriter(cairo_t* cr, PangoContext* context);
  ~PageWriter();
  PageWriter(const PageWriter&) = delete;
  PageWriter& operator=(const PageWriter&) = delete;

  double y() const { return y_; }
  void skip(double points) { y_ += points; }
  // A new page unless `points` still fit above the bottom margin.
  void keep(double points);

  // A block of text across the page, wrapped over as many lines as it
  // needs; `max_lines` > 0 ends a longer one with an ellipsis (for free
  // texts whose room is fixed, never for a sentence stating an amount).
  void text(std::string_view content, Style style, Ink ink = kText, int max_lines = 0);

  // A label on the left and an amount aligned on the right.
  void amount_row(std::string_view label, Cents amount, Style style);
  void amount_row(std::string_view label, double euros, Style style);

  // One row of a table: each cell wrapped within its column.
  void row(const std::vector<Cell>& cells, Style style, Ink ink = kText);

  void rule(double width = kTextWidth, Ink ink = kMuted);

 private:
  PangoLayout* make_layout(std::string_view content, Style style, double width, int max_lines);
  void draw(PangoLayout* layout, double x, Ink ink);
  static double height_of(PangoLayout* layout);

  cairo_t* cr_;
  PangoContext* context_;
  std::array<PangoFontDescription*, 6> fonts_{};
  std::array<int, 6> line_heights_{};  // in pango units
  double y_ = kMargin;
};

// The PDF file's bytes: A4 pages drawn by `draw`, with the document's title
// and author in its metadata. Errors only when the drawing library fails.
Result<std::string> draw_pdf(const std::string& title, const std::string& author,
                             const std::function<void(PageWriter&)>& draw);

// Writes `bytes` as exports/<name> in the data directory (0600) through the
// context's file system; answers the file's path. A failed write says
// "écriture <what>: " and why.
Result<std::string> write_export(Context& ctx, const std::string& name, std::string_view bytes,
                                 std::string_view what);

// The name part of a file written for a record: at most eight bytes of
// `id`, never cut inside a UTF-8 character, nothing that could leave the
// exports folder or hide in a listing.
std::string id_part(std::string_view id);

}  // namespace verandel
