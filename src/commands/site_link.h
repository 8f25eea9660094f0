#pragma once
// The commands' one way to the publisher's site: an authenticated request,
// answered by the text of the site's JSON answer or a French error text. The
// site layer provides the real link (a helper program per request); tests
// give canned answers.
//
// Nothing the site sends is shown or kept with the token in it: the texts
// that came from the site and are shown or kept as messages (error excerpts,
// hence last_error; the answers shown, the assistant's replies and brief)
// have every form of the token masked, once, where they are read. The
// application's own sentences, JSON keys and the records of a pulled backup
// are never masked.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "store/records.h"
#include "store/result.h"

namespace verandel {

// The longest answer each kind of request takes: the ping's and the push's
// acknowledgements, the assistant's chat reply and brief, the site's backup.
// A longer answer is refused unread (kAnswerTooLarge).
inline constexpr std::size_t kPingAnswerBytes = 64u << 10;
inline constexpr std::size_t kAssistantAnswerBytes = 256u << 10;
inline constexpr std::size_t kSnapshotAnswerBytes = 16u << 20;

// The memory the records of a pulled backup may take once decoded.
inline constexpr std::size_t kPulledRecordsBudget = 40u << 20;

class SiteLink {
 public:
  virtual ~SiteLink() = default;
  // The body of the site's answer (2xx, at most `max_answer` bytes), as the
  // site sent it, or an error text in which the token does not appear.
  // `body` may be null (GET, or a POST without body).
  virtual Result<std::string> request(std::string_view method, const SyncState& settings,
                                      std::string_view path, const nlohmann::json* body,
                                      std::size_t max_answer) = 0;
};

// "Réponse du site trop volumineuse (plus de 64 Kio) : elle n’a pas été lue."
std::string answer_too_large_text(std::size_t max_answer);

// The token as requests send it: the stored one, trimmed.
std::string_view sent_token(const SyncState& settings);

// `text` with every form of `token` replaced by "[token]": as written, in
// any case, URL-encoded or JSON-escaped (each byte as it is, as %XY or as
// \u00XY, hex digits in either case, a space also as +, a slash also as \/).
// An empty token masks nothing.
std::string mask_token(std::string_view text, std::string_view token);
// The same in place; true when something was masked.
bool mask_token_in(std::string& text, std::string_view token);
// A text the site sent as a message (a failure's body): when it is one JSON
// document, each string value is masked once decoded and written back
// (keys, numbers and layout as they were); any other text is masked as it is.
std::string mask_site_text(std::string_view text, std::string_view token);
// Every text of a JSON value; keys are left as they are.
void mask_token_in(nlohmann::json& value, std::string_view token);

// A site answer's text as one JSON value, its texts masked once decoded. A text that is
// not one JSON document fails with site_json_error.
Result<nlohmann::json> read_site_value(std::string_view text, std::string_view token);

// "JSON: " and the reader's description, or one French sentence for an
// answer nested deeper than the reader goes.
std::string site_json_error(const std::string& description);

}  // namespace verandel
