/*
 * Turns the bytes of a bank statement into dated lines with amounts in cents and references. A
 * path is first loaded into memory, then follows the same route as bytes given directly:
 * read_statement picks one reader from the content, and complete_statement fills in the references
 * and period bounds the reader left empty. The charset, amount and day helpers serve the
 * individual readers. No state is kept between calls.
 */
#include "statements/statement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <tuple>

#include <glib.h>

#include "statements/statement_formats.h"
#include "store/calendar_date.h"
#include "store/fd.h"
#include "store/text.h"

namespace verandel {
namespace statement_detail {

std::string to_utf8(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  // Valid UTF-8 is tested first because Windows-1252 would accept most of it too and turn "é" into
  // "Ã©".
  if (is_valid_utf8(bytes)) return std::string(bytes);
  gsize written = 0;
  gchar* converted = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8",
                               "WINDOWS-1252", nullptr, &written, nullptr);
  // Five bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D):
  // Latin-1 reads them as control characters.
  if (!converted)
    converted = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", "ISO-8859-1",
                          nullptr, &written, nullptr);
  if (!converted) return to_display_utf8(bytes);
  std::string out(converted, written);
  g_free(converted);
  return out;
}

// Works on a copy stripped of spaces and currency, then gathers the digits into an integer, so no
// floating-point rounding occurs. "1 234,56 €" becomes "1234,56" and gives 123456 cents.
std::optional<Cents> parse_amount(std::string_view text) {
  // Drop what surrounds the number: spaces, a currency.
  std::string t;
  t.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0) {
      i += 2;  // U+00A0
      continue;
    }
    if (text.substr(i, 3) == "\xE2\x80\xAF" || text.substr(i, 3) == "\xE2\x82\xAC") {
      i += 3;  // U+202F, €
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\'') {
      ++i;
      continue;
    }
    t.push_back(static_cast<char>(c));
    ++i;
  }
  // Spaces are already gone, so "12,50 EUR" arrives here as "12,50EUR" and is cut to its number.
  for (std::string_view word : {"EUR", "eur"})
    if (std::string_view(t).ends_with(word)) t.resize(t.size() - word.size());
  bool negative = false;
  std::string_view v = t;
  if (!v.empty() && (v.front() == '-' || v.front() == '+')) {
    negative = v.front() == '-';
    v.remove_prefix(1);
  } else if (!v.empty() && v.back() == '-') {
    negative = true;
    v.remove_suffix(1);
  }
  // A digit must follow the sign, so ",50" and "+-5" are refused. A second sign at the end, as in
  // "-5-", fails later in the digit loop.
  if (v.empty() || !std::isdigit(static_cast<unsigned char>(v.front()))) return std::nullopt;
  // The decimal mark is the last comma or point when it is the only one of
  // its kind; the other marks separate thousands ("1.234,56", "1,234.56").
  std::size_t mark = std::string_view::npos;
  if (const std::size_t last = v.find_last_of(",."); last != std::string_view::npos) {
    // "1.234.567" has no decimal mark, its points separate thousands, and it gives 123456700
    // cents. A repeated comma in last place, as in "1,234,567", is refused.
    if (std::count(v.begin(), v.end(), v[last]) == 1) mark = last;
    else if (v[last] == ',') return std::nullopt;
  }
  Cents units = 0;
  int decimals = -1;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    if (i == mark) {
      decimals = 0;
      continue;
    }
    if ((c == '.' || c == ',') && decimals < 0) continue;  // a thousands mark
    if (c < '0' || c > '9') return std::nullopt;
    if (decimals >= 0 && ++decimals > 2) {
      if (c != '0') return std::nullopt;  // beyond the cent, only zeros
      continue;
    }
    // Testing before the multiplication keeps `units` at most nine above kCentsLimit here. The
    // padding below can still pass the limit, hence the second test after it.
    if (units > kCentsLimit / 10) return std::nullopt;
    units = units * 10 + (c - '0');
  }
  if (decimals == 0) return std::nullopt;  // "12," is not an amount
  // Pads to cents: "12" gives 1200 and "12,5" gives 1250.
  for (int d = std::max(decimals, 0); d < 2; ++d) units *= 10;
  if (units > kCentsLimit) return std::nullopt;
  return negative ? -units : units;
}

std::optional<std::string> iso_day(int annee, int mois, int jour) {
  // The month has to be checked before days_in_month is asked, because that function answers 30
  // for a month that does not exist.
  if (annee < 1 || annee > 9999 || mois < 1 || mois > 12 || jour < 1) return std::nullopt;
  if (jour > static_cast<int>(days_in_month(YearMonth{static_cast<std::uint32_t>(mois), annee})))
    return std::nullopt;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", annee, mois, jour);
  return std::string(text);
}

namespace {

// The digits of `text` between separators, as numbers.
bool split_day(std::string_view text, char sep, int (&parts)[3], int (&widths)[3]) {
  int k = 0;
  parts[0] = parts[1] = parts[2] = 0;
  widths[0] = widths[1] = widths[2] = 0;
  for (char c : text) {
    if (c == sep) {
      if (++k > 2) return false;
      continue;
    }
    // Four digits at most per part keeps the numbers small; a sign, a space or a letter fails the
    // split.
    if (c < '0' || c > '9' || widths[k] >= 4) return false;
    parts[k] = parts[k] * 10 + (c - '0');
    ++widths[k];
  }
  // Exactly two separators with digits around each are needed, so "05//2026" fails. The widths let
  // the caller tell a year from a day.
  return k == 2 && widths[0] > 0 && widths[1] > 0 && widths[2] > 0;
}

}  // namespace

std::optional<std::string> parse_french_day(std::string_view text) {
  text = trim(text);
  // A time after the day ("05/01/2026 00:00") is left aside.
  if (const std::size_t space = text.find(' '); space != std::string_view::npos)
    text = text.substr(0, space);
  int p[3];
  int w[3];
  // The year-first form shares "-" with "05-01-2026"; the four-digit first part tells them apart,
  // so it is tried before the loop.
  if (split_day(text, '-', p, w) && w[0] == 4) return iso_day(p[0], p[1], p[2]);
  for (char sep : {'/', '-', '.'}) {
    if (!split_day(text, sep, p, w) || w[0] > 2 || w[1] > 2) continue;
    if (w[2] == 4) return iso_day(p[2], p[1], p[0]);
    // Two-digit years fall in the 2000s: "5/1/26" gives 2026-01-05. Three-digit years match
    // neither test.
    if (w[2] == 2) return iso_day(2000 + p[2], p[1], p[0]);
  }
  return std::nullopt;
}

std::string squeeze_spaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      // The space is only remembered here and written before the next character, so leading and
      // trailing blanks never reach the result.
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(c);
  }
  return out;
}

namespace {

// FNV-1a, 64 bits: stable across runs and machines.
std::uint64_t fnv1a(std::string_view text, std::uint64_t hash = 14695981039346656037ull) {
  // Reading bytes as unsigned gives the same hash whether or not plain char is signed. The
  // multiplication wraps modulo 2^64, as unsigned arithmetic defines.
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

void complete_statement(Statement& s) {
  // The keys view the strings inside `s.lignes`, so the loop must not change a date or label, nor
  // add or remove lines. It writes only `ref`.
  std::map<std::tuple<std::string_view, Cents, std::string_view>, int> seen;
  for (StatementLine& line : s.lignes) {
    if (!line.ref.empty()) continue;
    // Identical lines without a reference are numbered 1, 2, … in file order, so two equal
    // payments on one day get different keys.
    const int rank = ++seen[{line.date, line.montant, line.libelle}];
    // The separator keeps neighbouring fields apart: amount 1 with label "23" would otherwise run
    // together like amount 12 with label "3". Changing this layout changes every fingerprint
    // computed from it.
    std::string key = line.date + '\x1f' + std::to_string(line.montant) + '\x1f' + line.libelle +
                      '\x1f' + std::to_string(rank);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a(key)));
    line.ref = std::string("empreinte-") + hex;
  }
  if (s.debut.empty() || s.fin.empty()) {
    std::string first, last;
    for (const StatementLine& line : s.lignes) {
      // Dates as AAAA-MM-JJ sort as text in calendar order. Without any line both bounds stay
      // empty.
      if (first.empty() || line.date < first) first = line.date;
      if (last.empty() || line.date > last) last = line.date;
    }
    if (s.debut.empty()) s.debut = first;
    if (s.fin.empty()) s.fin = last;
  }
}

namespace {

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

bool looks_like_cfonb(std::string_view text) {
  // Records of 120 characters, one per line or run together.
  const std::size_t eol = text.find_first_of("\r\n");
  const std::size_t first = eol == std::string_view::npos ? text.size() : eol;
  // Without a line break the whole text must be a multiple of 120 bytes; with one, the first line
  // must be exactly 120. The size test that follows also keeps the final loop within the text.
  if (eol == std::string_view::npos && text.size() % 120 != 0) return false;
  if (eol != std::string_view::npos && first != 120) return false;
  if (text.size() < 120 || !text.starts_with("01")) return false;
  for (std::size_t i = 0; i < 120; ++i)
    if (static_cast<unsigned char>(text[i]) < 0x20) return false;
  return true;
}

}  // namespace

}  // namespace statement_detail

std::string unreadable_line(std::size_t line, std::string_view why) {
  return "Relevé illisible : ligne " + std::to_string(line) + " : " + std::string(why);
}

std::string unreadable_at(std::string_view where, std::string_view why) {
  return "Relevé illisible : " + std::string(where) + " : " + std::string(why);
}

Result<Statement> read_statement(std::string_view bytes) {
  using namespace statement_detail;
  if (bytes.size() > kMaxStatementBytes) return fail(kTooLarge);
  std::string_view text = bytes;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return fail(kUnknownFormat);
  text.remove_prefix(start);
  const std::string_view head = text.substr(0, 4096);

  Result<Statement> read = fail(kUnknownFormat);
  // OFX is tested before the general "<" case because its XML form starts with "<" as well. CSV
  // comes last since it has no signature of its own, and a NUL byte rules it out.
  if (text.starts_with("OFXHEADER") || head.find("<OFX>") != std::string_view::npos ||
      head.find("<?OFX") != std::string_view::npos) {
    read = read_ofx(bytes);
  } else if (text.starts_with("<")) {
    if (head.find("camt.053.001.0") == std::string_view::npos) return fail(kUnknownFormat);
    read = read_camt053(bytes);
  } else if (starts_with_nocase(text, "!Type:")) {
    read = read_qif(text);
  } else if (looks_like_cfonb(text)) {
    read = read_cfonb120(text);
  } else if (text.find('\0') == std::string_view::npos) {
    read = read_csv_statement(bytes);
  }
  if (!read) return read;
  // An empty OFX, CAMT.053 or CFONB 120 statement is accepted as a period without movements; a QIF
  // or CSV result without lines counts as unrecognised.
  if (read->lignes.empty() && read->format != "CFONB 120" && read->format != "OFX" &&
      read->format != "CAMT.053")
    return fail(kUnknownFormat);
  complete_statement(*read);
  return read;
}

Result<Statement> read_statement_file(const std::filesystem::path& path) {
  // Opening never waits on a FIFO; what is not a regular file is refused
  // before any byte is read.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return fail(kUnknownFormat);
  struct stat st {};
  // The check is made on the open descriptor, not the path, so it describes the very file that is
  // read below.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(kUnknownFormat);
  if (static_cast<std::uint64_t>(st.st_size) > kMaxStatementBytes) return fail(kTooLarge);
  std::string bytes;
  // One byte more than the limit, so a file that grew after fstat is still noticed: `got` then
  // exceeds the maximum.
  bytes.resize(kMaxStatementBytes + 1);
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    // A read interrupted by a signal is tried again; short reads simply continue from `got`.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(kUnknownFormat);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kMaxStatementBytes) return fail(kTooLarge);
  bytes.resize(got);
  return read_statement(bytes);
}

}  // namespace verandel
