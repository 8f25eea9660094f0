#pragma once
// A question typed in French, read for the local answerer: its words
// normalised, the period it names, and the workspace's names it mentions.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/calendar_date.h"
#include "store/records.h"

namespace verandel {

// The words of `text`: lower case, accents, apostrophes and punctuation
// gone ("l'an dernier" gives "l an dernier"), the numbers "zero" to "douze"
// written in digits ("un" and "une" stay words, as articles); spaces single,
// one before the first word and one after the last, so that " mot " finds a
// whole word.
std::string normalise_question(std::string_view text);

// The same words, one by one.
std::vector<std::string_view> question_words(std::string_view normalised);

// The period a question names, as of month `current`: a month ("novembre",
// "novembre 2025", "ce mois-ci", "le mois dernier", "il y a 2 mois") or a
// year ("2025", "cette année", "l'an dernier"). A month named without a year
// is its latest occurrence up to `current`.
struct Periode {
  std::optional<YearMonth> mois;
  std::optional<std::int32_t> annee;  // set alone, or with `mois` (its year)
};
Periode periode_of(std::string_view normalised, YearMonth current);

// A name of the workspace the question mentions: a property or a tenant,
// by its index in its list.
struct Sujet {
  enum class Sorte { bien, locataire };
  Sorte sorte = Sorte::locataire;
  std::size_t index = 0;
  bool operator==(const Sujet&) const = default;
};

// The subjects found, and the names left to choose from when a word fits
// more than one name equally well.
struct Sujets {
  std::vector<Sujet> trouves;
  std::vector<Sujet> ambigus;
};

// Each word of the question (not a small word of the language) is compared
// with the words of every property's and tenant's name, accents and case
// ignored: the same word, then a word it begins (3 letters at least), then a
// word one or two typing mistakes away (one from 4 letters, two from 6),
// the closest only. A word that fits one name names it; a word that fits
// several is settled by another word of the question naming one of them,
// or by the words that fit several all fitting one name only; else the
// names are left to choose from. `vocabulaire` lists the words the
// question's own phrasing uses: they name nothing unless spelt exactly.
Sujets sujets_of(const AppState& state, const std::vector<std::string_view>& words,
                 const std::vector<std::string_view>& vocabulaire);

// Restricted Damerau-Levenshtein distance (an exchange of two neighbours is
// one mistake), stopping past `limit`.
std::size_t edit_distance(std::string_view a, std::string_view b, std::size_t limit);

}  // namespace verandel
