#include "commands/site_link.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "store/file_system.h"
#include "store/json_reader.h"
#include "store/json_writer.h"
#include "store/text.h"

namespace verandel {
namespace {

constexpr std::string_view kMask = "[token]";

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Could a form of the token start with this byte?
bool may_start(char c, char first) {
  return lower_ascii(c) == lower_ascii(first) || c == '%' || c == '\\' ||
         (first == ' ' && c == '+');
}

// Where the longest form of the token that starts at `at` ends, or npos.
// Each byte of the token is matched as itself (any case), as %XY, or a
// space as +; the offsets reachable after each byte are carried along, so
// that a '%' in the token itself is tried both ways.
std::size_t form_end(std::string_view text, std::size_t at, std::string_view token,
                     std::vector<std::size_t>& reach, std::vector<std::size_t>& next) {
  reach.assign(1, at);
  for (const char t : token) {
    next.clear();
    const auto add = [&next](std::size_t p) {
      if (std::find(next.begin(), next.end(), p) == next.end()) next.push_back(p);
    };
    for (const std::size_t p : reach) {
      if (p >= text.size()) continue;
      if (lower_ascii(text[p]) == lower_ascii(t)) add(p + 1);
      if (t == ' ' && text[p] == '+') add(p + 1);
      // A JSON text's escapes: \u00XY (hex digits in either case), \/.
      if (text[p] == '\\' && p + 5 < text.size() && text[p + 1] == 'u') {
        int code = 0;
        for (std::size_t k = p + 2; k < p + 6 && code >= 0; ++k) {
          const int digit = hex_value(text[k]);
          code = digit < 0 ? -1 : code * 16 + digit;
        }
        if (code >= 0 && code < 0x80 &&
            lower_ascii(static_cast<char>(code)) == lower_ascii(t)) {
          add(p + 6);
        }
      }
      if (t == '/' && text[p] == '\\' && p + 1 < text.size() && text[p + 1] == '/') add(p + 2);
      if (text[p] == '%' && p + 2 < text.size()) {
        const int high = hex_value(text[p + 1]), low = hex_value(text[p + 2]);
        if (high >= 0 && low >= 0 &&
            lower_ascii(static_cast<char>(high * 16 + low)) == lower_ascii(t)) {
          add(p + 3);
        }
      }
    }
    if (next.empty()) return std::string_view::npos;
    reach.swap(next);
  }
  return *std::max_element(reach.begin(), reach.end());
}

// Calls `found(begin, end)` for each form of the token, left to right.
template <class Found>
void each_form(std::string_view text, std::string_view token, Found&& found) {
  if (token.empty()) return;
  std::vector<std::size_t> reach, next;
  for (std::size_t i = 0; i < text.size();) {
    if (may_start(text[i], token[0])) {
      const std::size_t end = form_end(text, i, token, reach, next);
      if (end != std::string_view::npos) {
        found(i, end);
        i = end;
        continue;
      }
    }
    ++i;
  }
}

}  // namespace

std::string answer_too_large_text(std::size_t max_answer) {
  return "Réponse du site trop volumineuse (plus de " + size_text(max_answer) +
         ") : elle n’a pas été lue.";
}

std::string_view sent_token(const SyncState& settings) { return trim(settings.token); }

std::string mask_token(std::string_view text, std::string_view token) {
  std::string out;
  std::size_t copied = 0;
  each_form(text, token, [&](std::size_t begin, std::size_t end) {
    out.append(text.substr(copied, begin - copied));
    out.append(kMask);
    copied = end;
  });
  out.append(text.substr(copied));
  return out;
}

bool mask_token_in(std::string& text, std::string_view token) {
  bool found = false;
  each_form(text, token, [&](std::size_t, std::size_t) { found = true; });
  if (found) text = mask_token(text, token);
  return found;
}

std::string mask_site_text(std::string_view text, std::string_view token) {
  if (token.empty()) return std::string(text);
  if (!is_valid_utf8(text) || !parse_json(text)) return mask_token(text, token);
  std::string out;
  std::size_t copied = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"') continue;
    // A string of valid JSON: it ends at the first quote not escaped.
    std::size_t end = i + 1;
    while (text[end] != '"') end += text[end] == '\\' ? 2 : 1;
    const std::string_view quoted = text.substr(i, end + 1 - i);
    std::size_t after = end + 1;
    while (after < text.size() && (text[after] == ' ' || text[after] == '\t' ||
                                   text[after] == '\n' || text[after] == '\r')) {
      ++after;
    }
    const bool is_key = after < text.size() && text[after] == ':';
    if (!is_key) {
      Result<nlohmann::json> decoded = parse_json(quoted);
      std::string value = decoded ? decoded->get<std::string>() : std::string();
      if (decoded && mask_token_in(value, token)) {
        out.append(text.substr(copied, i - copied));
        append_json_string(out, value);
        copied = end + 1;
      }
    }
    i = end;
  }
  out.append(text.substr(copied));
  return out;
}

void mask_token_in(nlohmann::json& value, std::string_view token) {
  if (token.empty()) return;
  if (value.is_string()) {
    mask_token_in(value.get_ref<std::string&>(), token);
  } else if (value.is_array() || value.is_object()) {
    for (nlohmann::json& member : value) mask_token_in(member, token);
  }
}

std::string site_json_error(const std::string& description) {
  if (description.starts_with("recursion limit exceeded"))
    return "Réponse du site trop imbriquée : elle n’a pas été lue.";
  return "JSON: " + description;
}

Result<nlohmann::json> read_site_value(std::string_view text, std::string_view token) {
  // Bytes that are not UTF-8 read as U+FFFD (the replacement character).
  Result<nlohmann::json> value =
      is_valid_utf8(text) ? parse_json(text) : parse_json(to_display_utf8(text));
  if (!value) return fail(site_json_error(value.error()));
  mask_token_in(*value, token);
  return value;
}

}  // namespace verandel
