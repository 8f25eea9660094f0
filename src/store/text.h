#pragma once
// Small text helpers: Unicode whitespace trimming, UTF-8 checks.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace verandel {

// Removes every leading and trailing character with the Unicode White_Space
// property (U+0009..000D, U+0020, U+0085, U+00A0, U+1680, U+2000..200A,
// U+2028, U+2029, U+202F, U+205F, U+3000).
std::string_view trim(std::string_view text);
inline bool is_blank(std::string_view text) { return trim(text).empty(); }

bool is_valid_utf8(std::string_view text);

// The well-formed UTF-8 character at `pos` (pos < text.size()), or nothing
// there: overlong forms, surrogates and cut sequences are refused.
struct Utf8Char {
  char32_t code;
  std::size_t length;
};
std::optional<Utf8Char> decode_utf8(std::string_view text, std::size_t pos);

// Invalid UTF-8 sequences become U+FFFD, as paths are shown to the user.
std::string to_display_utf8(std::string_view bytes);

// A new random version 4 UUID, canonical lower-case hyphenated form.
std::string new_uuid();

}  // namespace verandel
