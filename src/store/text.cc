/*
 * Reads UTF-8 one character at a time and builds trimming, validation and display repair on that
 * single decoder, so they agree on what a well-formed character is. Trimming also walks backwards,
 * through a helper that finds a lead byte and hands it to the same decoder. Nothing here keeps
 * state; trimming returns a view into the caller's bytes, which must outlive it. Random
 * identifiers come from libuuid.
 */
#include "store/text.h"

#include <uuid/uuid.h>

#include <cstdint>
#include <optional>

namespace verandel {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Length of the UTF-8 character that ends at `end` (exclusive), if any.
std::optional<Utf8Char> decode_before(std::string_view s, std::size_t end) {
  // Steps back over continuation bytes to the nearest other byte. The length must match: in C3 A9
  // 80 the decoder reads two bytes from C3, not three, so the stray 80 stops trim() instead of
  // passing as part of the character.
  for (std::size_t length = 1; length <= 4 && length <= end; ++length) {
    const std::size_t start = end - length;
    if ((static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) continue;
    auto d = decode_utf8(s, start);
    if (d && d->length == length) return d;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Utf8Char> decode_utf8(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) return Utf8Char{b0, 1};
  std::size_t length;
  char32_t code;
  char32_t minimum;
  if ((b0 & 0xE0) == 0xC0) { length = 2; code = b0 & 0x1F; minimum = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { length = 3; code = b0 & 0x0F; minimum = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { length = 4; code = b0 & 0x07; minimum = 0x10000; }
  else return std::nullopt;
  if (pos + length > s.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (b & 0x3F);
  }
  // The minimum refuses overlong forms: C0 80 decodes to 0, below 0x80.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  return Utf8Char{code, length};
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto d = decode_utf8(text, begin);
    if (!d || !is_white_space(d->code)) break;
    begin += d->length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    auto d = decode_before(text, end);
    if (!d || !is_white_space(d->code)) break;
    end -= d->length;
  }
  return text.substr(begin, end - begin);
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    auto d = decode_utf8(text, pos);
    if (!d) return false;
    pos += d->length;
  }
  return true;
}

std::string to_display_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    if (auto d = decode_utf8(bytes, pos)) {
      out.append(bytes.substr(pos, d->length));
      pos += d->length;
    } else {
      // One mark per refused byte, so a cut E2 82 shows two; each mark takes three bytes, so the
      // text can outgrow the reserve.
      out.append("\xEF\xBF\xBD");
      ++pos;
    }
  }
  return out;
}

std::string new_uuid() {
  uuid_t id;
  uuid_generate_random(id);
  char text[37];
  uuid_unparse_lower(id, text);
  return text;
}

}  // namespace verandel
