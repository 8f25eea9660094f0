/*
 * Turns a French question into what can be looked up in the ledger: a cleaned text, a month or
 * year, and the properties or tenants it names. normalise_question comes first, because the other
 * functions compare against lower-case, unaccented words parted by single spaces. periode_of
 * searches that text for phrases and dates, while sujets_of compares its words with names cleaned
 * the same way, falling back on prefixes and then on edit_distance. Word lists are views into the
 * cleaned string, which must outlive them.
 */
#include "answerer/question.h"

#include <algorithm>
#include <array>

#include "store/text.h"

namespace verandel {
namespace {

// The plain letters of an accented Latin letter, or nothing.
std::string_view plain_letters(char32_t c) {
  // The ranges step over 0xD7 and 0xF7, the multiplication and division signs, which is_separator
  // takes. An empty result sends the caller on to that test.
  if (c >= 0xC0 && c <= 0xC5) return "a";
  if (c >= 0xE0 && c <= 0xE5) return "a";
  if (c == 0xC7 || c == 0xE7) return "c";
  if ((c >= 0xC8 && c <= 0xCB) || (c >= 0xE8 && c <= 0xEB)) return "e";
  if ((c >= 0xCC && c <= 0xCF) || (c >= 0xEC && c <= 0xEF)) return "i";
  if (c == 0xD1 || c == 0xF1) return "n";
  if ((c >= 0xD2 && c <= 0xD6) || c == 0xD8 || (c >= 0xF2 && c <= 0xF6) || c == 0xF8) return "o";
  if ((c >= 0xD9 && c <= 0xDC) || (c >= 0xF9 && c <= 0xFC)) return "u";
  if (c == 0xDD || c == 0xFD || c == 0xFF || c == 0x178) return "y";
  if (c == 0x152 || c == 0x153) return "oe";
  if (c == 0xC6 || c == 0xE6) return "ae";
  if (c == 0xDF) return "ss";
  return {};
}

// Spaces, punctuation and symbols of Latin-1 and of the general punctuation
// block: word boundaries, as are the ASCII ones.
bool is_separator(char32_t c) {
  // The 0x2000 block includes the curly apostrophe, so "l'an dernier" gives "l an dernier"
  // whichever apostrophe was typed.
  return (c >= 0x80 && c <= 0xBF) || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x206F) ||
         c == 0x2BC || c == 0x3000;
}

// The position is the value. Slot 1 stays empty because "un" is also the article: "un studio" must
// not become "1 studio".
constexpr std::array<std::string_view, 13> kNumberWords = {
    "zero", "", "deux", "trois", "quatre", "cinq", "six", "sept", "huit", "neuf", "dix", "onze", "douze"};

// Spelt without accents to match normalised words; the position plus one is the month number.
constexpr std::array<std::string_view, 12> kMonthWords = {
    "janvier", "fevrier", "mars",      "avril",   "mai",      "juin",
    "juillet", "aout",    "septembre", "octobre", "novembre", "decembre"};

// The small words of the language: they name nothing.
constexpr std::array<std::string_view, 66> kSmallWords = {
    "le",   "la",   "les",  "de",   "du",    "des",  "un",    "une",  "et",   "ou",   "en",
    "au",   "aux",  "ce",   "cet",  "cette", "ces",  "mon",   "ma",   "mes",  "ton",  "ta",
    "tes",  "son",  "sa",   "ses",  "pour",  "par",  "sur",   "dans", "avec", "que",  "qui",
    "quoi", "quel", "quels","quelle","quelles","est", "sont",  "ai",   "as",   "il",   "elle",
    "ils",  "on",   "je",   "tu",   "me",    "moi",  "ne",    "pas",  "se",   "qu",   "nous",
    "vous", "leur", "leurs","notre","votre", "chez", "dit",   "dis",  "t",    "y",    "a"};

bool is_small_word(std::string_view w) {
  return std::find(kSmallWords.begin(), kSmallWords.end(), w) != kSmallWords.end();
}

bool contains(std::string_view text, std::string_view phrase) {
  return text.find(phrase) != std::string_view::npos;
}

std::optional<std::int32_t> number_of(std::string_view word) {
  // Four digits at most keep the result within 9999, so the sum cannot overflow. Leading zeros
  // pass: "08" gives 8.
  if (word.empty() || word.size() > 4) return std::nullopt;
  std::int32_t n = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::optional<std::int32_t> year_of(std::string_view word) {
  if (word.size() != 4) return std::nullopt;
  const std::optional<std::int32_t> n = number_of(word);
  if (n && *n >= 1900 && *n <= 2199) return n;
  return std::nullopt;
}

// A negative count moves forward, which is how periode_of reaches next month.
YearMonth months_before(YearMonth m, std::int64_t n) { return month_of_index(month_index(m) - n); }

}  // namespace

std::string normalise_question(std::string_view text) {
  // The space at each end lets a search for " phrase " match whole words even at the start or end
  // of the question. An empty text comes out as one space.
  std::string out = " ";
  const auto separate = [&] {
    if (out.back() != ' ') out += ' ';
  };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      ++i;
      if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) {
        out += static_cast<char>(byte);
      } else if (byte >= 'A' && byte <= 'Z') {
        out += static_cast<char>(byte - 'A' + 'a');
      } else {
        separate();
      }
      continue;
    }
    const std::optional<Utf8Char> c = decode_utf8(text, i);
    // A byte that does not decode counts as a word break; stepping over it alone lets decoding
    // resume at the next byte.
    if (!c) {
      ++i;
      separate();
      continue;
    }
    const std::string_view plain = plain_letters(c->code);
    if (!plain.empty()) {
      out += plain;
    } else if (is_separator(c->code)) {
      separate();
    } else {
      // Characters with no plain form are kept byte for byte, so a name written with them still
      // equals the same word in a question.
      out.append(text.substr(i, c->length));
    }
    i += c->length;
  }
  separate();
  // Numbers written in words, as digits.
  std::string numbered = " ";
  // Names pass through here too, so "Villa Deux" and "villa 2" both become " villa 2 ".
  for (std::string_view word : question_words(out)) {
    const auto* found = std::find(kNumberWords.begin(), kNumberWords.end(), word);
    if (!word.empty() && found != kNumberWords.end()) {
      numbered += std::to_string(found - kNumberWords.begin());
    } else {
      numbered += word;
    }
    numbered += ' ';
  }
  return numbered;
}

std::vector<std::string_view> question_words(std::string_view normalised) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < normalised.size()) {
    const std::size_t start = normalised.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    std::size_t end = normalised.find(' ', start);
    if (end == std::string_view::npos) end = normalised.size();
    words.push_back(normalised.substr(start, end - start));
    at = end;
  }
  return words;
}

Periode periode_of(std::string_view q, YearMonth current) {
  Periode p;
  // The year first: a month without its own year takes it.
  std::optional<std::int32_t> named_year;
  // A relative phrase wins over a written year, since the loop over the words stops once
  // named_year is set.
  if (contains(q, " cette annee ") || contains(q, " annee en cours ") || contains(q, " cet an ")) {
    named_year = current.annee;
  } else if (contains(q, " an dernier ") || contains(q, " annee derniere ") ||
             contains(q, " an passe ") || contains(q, " annee passee ") ||
             contains(q, " annee precedente ")) {
    named_year = current.annee - 1;
  } else if (contains(q, " an prochain ") || contains(q, " annee prochaine ")) {
    named_year = current.annee + 1;
  }
  // "2044" is the tax form, not a year, in a question about the return.
  const bool tax_form = contains(q, " 211 ") || contains(q, " declaration") ||
                        contains(q, " formulaire") || contains(q, " cerfa");
  const std::vector<std::string_view> words = question_words(q);
  // The first usable year is kept: "declaration 2044 pour 2025" skips the form number and gives
  // 2025.
  for (std::size_t i = 0; i < words.size() && !named_year; ++i) {
    const std::optional<std::int32_t> y = year_of(words[i]);
    if (y && !(tax_form && *y == 2044)) named_year = y;
  }

  if (contains(q, " ce mois ") || contains(q, " mois ci ") || contains(q, " mois en cours ") ||
      contains(q, " du mois ")) {
    p.mois = current;
  } else if (contains(q, " mois dernier ") || contains(q, " mois precedent ") ||
             contains(q, " mois passe ")) {
    p.mois = months_before(current, 1);
  } else if (contains(q, " mois prochain ")) {
    p.mois = months_before(current, -1);
  }
  for (std::size_t i = 0; i < words.size() && !p.mois; ++i) {
    const auto* month = std::find(kMonthWords.begin(), kMonthWords.end(), words[i]);
    std::optional<std::uint32_t> m;
    std::optional<std::int32_t> own_year;
    if (month != kMonthWords.end()) {
      m = static_cast<std::uint32_t>(month - kMonthWords.begin() + 1);
      // Only the very next word counts as the month's own year. In "mars et avril 2027", mars has
      // none and takes 2027 from named_year.
      if (i + 1 < words.size()) own_year = year_of(words[i + 1]);
    } else if (const std::optional<std::int32_t> n = number_of(words[i]);
               n && *n >= 1 && *n <= 12 && words[i].size() <= 2 && i + 1 < words.size() &&
               year_of(words[i + 1])) {
      // The slash has become a space, so the words are "11" and "2026". Requiring the year keeps a
      // lone "3" from being read as March.
      m = static_cast<std::uint32_t>(*n);  // "11/2026"
      own_year = year_of(words[i + 1]);
    } else if (words[i] == "il" && i + 4 < words.size() && words[i + 1] == "y" &&
               words[i + 2] == "a" && words[i + 4] == "mois") {
      // "il y a trois mois" arrives here as "il y a 3 mois". A count above 1200 sets nothing and
      // the scan goes on.
      if (const std::optional<std::int32_t> n = number_of(words[i + 3]); n && *n <= 1200) {
        p.mois = months_before(current, *n);
      }
      continue;
    }
    if (!m) continue;
    // With May 2026 as the current month and no year given, "mars" gives March 2026 and "novembre"
    // gives November 2025.
    if (own_year) {
      p.mois = YearMonth{*m, *own_year};
    } else if (named_year) {
      p.mois = YearMonth{*m, *named_year};
    } else {
      // Its latest occurrence up to the current month.
      p.mois = YearMonth{*m, *m <= current.mois ? current.annee : current.annee - 1};
    }
  }
  // The month decides the year, even against a year named elsewhere in the question. With neither
  // found, both fields stay empty.
  if (p.mois) {
    p.annee = p.mois->annee;
  } else {
    p.annee = named_year;
  }
  return p;
}

// Counts insertions, deletions, substitutions and swaps of neighbouring bytes, keeping three rows
// of the table. Anything beyond the limit is reported as limit + 1, not as the true distance.
std::size_t edit_distance(std::string_view a, std::string_view b, std::size_t limit) {
  const std::size_t n = a.size(), m = b.size();
  if ((n > m ? n - m : m - n) > limit) return limit + 1;
  std::vector<std::size_t> before(m + 1), previous(m + 1), row(m + 1);
  for (std::size_t j = 0; j <= m; ++j) previous[j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    row[0] = i;
    std::size_t best = row[0];
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + cost});
      // A swap costs one step from two rows back: "martni" against "martin" takes the 0 of "mart"
      // against "mart" and gives 1, where substitutions alone would give 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
      best = std::min(best, row[j]);
    }
    // Later rows cannot come back under the limit. Even a swap, which jumps a row, starts from a
    // value that the jumped row exceeds by at most one on the diagonal.
    if (best > limit) return limit + 1;
    // After both swaps, previous holds the row just filled and before the one above it; row holds
    // stale values that the next pass overwrites.
    before.swap(previous);
    previous.swap(row);
  }
  return std::min(previous[m], limit + 1);
}

Sujets sujets_of(const AppState& state, const std::vector<std::string_view>& words,
                 const std::vector<std::string_view>& vocabulaire) {
  // The words of every name.
  struct Name {
    Sujet sujet;
    std::string text;
    std::vector<std::string_view> words;
  };
  std::vector<Name> names;
  names.reserve(state.biens.size() + state.locataires.size());
  for (std::size_t i = 0; i < state.biens.size(); ++i) {
    names.push_back({{Sujet::Sorte::bien, i}, normalise_question(state.biens[i].nom), {}});
  }
  for (std::size_t i = 0; i < state.locataires.size(); ++i) {
    names.push_back({{Sujet::Sorte::locataire, i}, normalise_question(state.locataires[i].nom), {}});
  }
  const auto is_vocabulary = [&](std::string_view w) {
    return std::find(vocabulaire.begin(), vocabulaire.end(), w) != vocabulaire.end();
  };
  // The views are taken once every name is in place: moving a short string can move its characters
  // and leave earlier views dangling.
  for (Name& name : names) {
    for (std::string_view nw : question_words(name.text))
      if (!is_small_word(nw)) name.words.push_back(nw);
  }

  Sujets out;
  std::vector<std::vector<Sujet>> several;
  const auto add_found = [&](const Sujet& s) {
    if (std::find(out.trouves.begin(), out.trouves.end(), s) == out.trouves.end()) {
      out.trouves.push_back(s);
    }
  };
  for (std::string_view w : words) {
    // Single characters are skipped, digits included, so "studio 2" is matched on "studio" alone.
    if (w.size() < 2 || is_small_word(w)) continue;
    std::vector<Sujet> fits;
    for (const Name& name : names) {
      if (std::find(name.words.begin(), name.words.end(), w) != name.words.end()) {
        fits.push_back(name.sujet);
      }
    }
    // Vocabulary words and numbers can still match a name exactly, but never loosely; otherwise an
    // ordinary word of the question could pass for a misspelt tenant.
    const bool may_be_misspelt = !is_vocabulary(w) && !number_of(w);
    if (fits.empty() && may_be_misspelt && w.size() >= 3) {
      for (const Name& name : names) {
        for (std::string_view nw : name.words) {
          if (nw.size() > w.size() && nw.substr(0, w.size()) == w) {
            fits.push_back(name.sujet);
            // One entry per name, or a name with two fitting words would look like two candidates.
            break;
          }
        }
      }
    }
    if (fits.empty() && may_be_misspelt && w.size() >= 4) {
      // Four or five bytes allow one mistake, six or more allow two.
      const std::size_t limit = w.size() >= 6 ? 2 : 1;
      std::size_t closest = limit + 1;
      std::vector<Sujet> at_closest;
      for (const Name& name : names) {
        std::size_t d = limit + 1;
        for (std::string_view nw : name.words) {
          if (nw.size() >= 3) d = std::min(d, edit_distance(w, nw, limit));
        }
        // A closer name discards the earlier ones and an equal one joins them. "marten" is 1 from
        // Martin and 2 from Marlin, so Martin stands alone.
        if (d < closest) {
          closest = d;
          at_closest.clear();
        }
        if (d == closest && d <= limit) at_closest.push_back(name.sujet);
      }
      // A mistake is forgiven only when one name is that close.
      if (at_closest.size() == 1) fits = at_closest;
    }
    if (fits.size() == 1) {
      add_found(fits[0]);
    } else if (fits.size() > 1) {
      several.push_back(std::move(fits));
    }
  }
  // Words that each fit several names, none named alone: the names every
  // one of them fits ("Timothée Martin-8" among the Timothées and the
  // Martins).
  if (out.trouves.empty() && several.size() > 1) {
    // Keeps the names present in every list. If none is left, control falls through to the loop
    // below, which reports the first list as ambiguous.
    std::vector<Sujet> common = several[0];
    for (std::size_t i = 1; i < several.size(); ++i) {
      std::erase_if(common, [&](const Sujet& s) {
        return std::find(several[i].begin(), several[i].end(), s) == several[i].end();
      });
    }
    if (common.size() == 1) {
      out.trouves = common;
      return out;
    }
    if (!common.empty()) {
      out.ambigus = common;
      return out;
    }
  }
  for (const std::vector<Sujet>& fits : several) {
    // A list holding a name already found raises no doubt: once "martin" has singled out Timothée
    // Martin, "timothee" fitting several tenants is settled. Of the unsettled lists, the first is
    // reported.
    const bool settled = std::any_of(fits.begin(), fits.end(), [&](const Sujet& s) {
      return std::find(out.trouves.begin(), out.trouves.end(), s) != out.trouves.end();
    });
    if (!settled && out.ambigus.empty()) out.ambigus = fits;
  }
  return out;
}

}  // namespace verandel
