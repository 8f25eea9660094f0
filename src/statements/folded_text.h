#pragma once
// Text compared the way people read it: without case, accents or
// punctuation, words separated by single spaces.
#include <string>
#include <string_view>

namespace verandel {

// "Débit (EUR)" → "debit eur", "MARTIN-Dupré  Paul" → "martin dupre paul":
// letters without their accents in lower case (œ, æ, ß spelt out), digits
// kept, everything else a word break. Invalid UTF-8 is read as Windows-1252.
std::string fold_text(std::string_view text);

}  // namespace verandel
