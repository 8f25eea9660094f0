/*
 * Reduces text to lower-case words for comparison. One pass walks the bytes: ASCII is classified
 * by direct comparison, the rest through GLib's Unicode tables. Both paths hand their letters to
 * the same lambda, which alone decides where a space goes.
 */
#include "statements/folded_text.h"

#include <glib.h>

#include "statements/statement_formats.h"
#include "store/text.h"

namespace verandel {

std::string fold_text(std::string_view raw) {
  // Owns the converted bytes that `raw` views from then on, so it has to outlive the loop;
  // g_utf8_get_char needs valid UTF-8.
  std::string valid;
  if (!is_valid_utf8(raw)) {
    valid = statement_detail::to_utf8(raw);
    raw = valid;
  }
  std::string out;
  out.reserve(raw.size());
  bool pending_space = false;
  const auto put = [&](std::string_view letters) {
    // A break is written only once a letter follows it, so "(EUR) " gives "eur" with no space at
    // either end.
    if (pending_space && !out.empty()) out.push_back(' ');
    pending_space = false;
    out.append(letters);
  };
  for (std::size_t i = 0; i < raw.size();) {
    const unsigned char c = static_cast<unsigned char>(raw[i]);
    if (c < 0x80) {
      ++i;
      if (c >= 'A' && c <= 'Z') {
        const char lower = static_cast<char>(c - 'A' + 'a');
        put(std::string_view(&lower, 1));
      } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        const char same = static_cast<char>(c);
        put(std::string_view(&same, 1));
      } else {
        pending_space = true;
      }
      continue;
    }
    const gunichar u = g_utf8_get_char(raw.data() + i);
    i += static_cast<std::size_t>(g_utf8_skip[c]);
    if (u == 0x0153 || u == 0x0152) { put("oe"); continue; }
    if (u == 0x00E6 || u == 0x00C6) { put("ae"); continue; }
    if (u == 0x00DF) { put("ss"); continue; }
    if (!g_unichar_isalnum(u)) {
      // A combining mark standing alone is dropped without splitting its word.
      if (g_unichar_type(u) != G_UNICODE_NON_SPACING_MARK) pending_space = true;
      continue;
    }
    // The letter without its marks, in lower case.
    gunichar decomposed[G_UNICHAR_MAX_DECOMPOSITION_LENGTH];
    const gsize n = g_unichar_fully_decompose(u, FALSE, decomposed, G_N_ELEMENTS(decomposed));
    for (gsize k = 0; k < n; ++k) {
      if (g_unichar_type(decomposed[k]) == G_UNICODE_NON_SPACING_MARK) continue;
      char utf8[8];
      const int len = g_unichar_to_utf8(g_unichar_tolower(decomposed[k]), utf8);
      put(std::string_view(utf8, static_cast<std::size_t>(len)));
    }
  }
  return out;
}

}  // namespace verandel
