#pragma once
// The commands' way to the publisher's site: an authenticated JSON request,
// answered by the text of the site's answer or a French error text.
//
// The transfer runs in a short-lived helper program, verandel-site-request,
// beside the program in a build, or once installed in the libexec folder's
// verandel-desktop/ (CMAKE_INSTALL_LIBEXECDIR, found from the program's own
// place through CMAKE_INSTALL_BINDIR): the
// network and TLS libraries are loaded there, never in the window's process.
// The helper reads one call on its standard input and writes one answer on
// its standard output (see encode_site_call and encode_site_answer).
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/site_link.h"
#include "store/records.h"
#include "store/result.h"

namespace verandel {

struct HttpLimits {
  std::chrono::milliseconds answer{30000};  // connection up to the headers
  std::chrono::milliseconds body{30000};    // reading the body, from its start
  std::size_t max_body = kSnapshotAnswerBytes;  // a longer body is refused unread
};

inline constexpr const char* kSiteHelperName = "verandel-site-request";

// A site that does not answer within `limit`: "Le site n'a pas répondu à
// temps (30 s)." (whole seconds, at least 1).
std::string site_late_text(std::chrono::milliseconds limit);

// `body` may be null (GET, or a POST without body). Error texts have the
// token masked.
Result<std::string> site_request(std::string_view method, const SyncState& settings,
                                 std::string_view path, const nlohmann::json* body,
                                 const HttpLimits& limits = {});

// The link the application uses: each request runs the helper program, its
// answer bounded by the request's own limit and by `limits`.
class HelperSiteLink final : public SiteLink {
 public:
  HelperSiteLink() = default;
  explicit HelperSiteLink(HttpLimits limits) : limits(limits) {}
  Result<std::string> request(std::string_view method, const SyncState& settings,
                              std::string_view path, const nlohmann::json* body,
                              std::size_t max_answer) override {
    HttpLimits bounded = limits;
    bounded.max_body = std::min(limits.max_body, max_answer);
    return site_request(method, settings, path, body, bounded);
  }
  HttpLimits limits{};
};

// The token and the address a request needs before anything is sent.
Status check_site_settings(const SyncState& settings);

// The site's address as requests use it: trimmed, without trailing slashes.
std::string clean_base_url(std::string_view base_url);

// One call as the helper reads it: a line of JSON (method, address, token,
// path, limits), then the request body's exact bytes, when there is one.
struct SiteCall {
  std::string method;
  SyncState settings;
  std::string path;
  std::optional<std::string> payload;
  HttpLimits limits;
};
std::string encode_site_call(const SiteCall& call);
Result<SiteCall> decode_site_call(std::string_view input);

// One answer as the helper writes it: "V" and the body's text as the site
// sent it, or "E" and the error text.
std::string encode_site_answer(const Result<std::string>& answer);
Result<std::string> decode_site_answer(std::string output);

// Runs `program` with `input` on its standard input and returns what it wrote
// on its standard output once it ended; past `patience`, or past
// `max_output` bytes written, it is killed (site_late_text(patience_limit)).
Result<std::string> run_site_helper(const std::filesystem::path& program, std::string_view input,
                                    std::chrono::milliseconds patience,
                                    std::size_t max_output = kSnapshotAnswerBytes + 4096,
                                    std::chrono::milliseconds patience_limit = HttpLimits{}.answer);

// Where the helper is, beside the running program or installed.
std::optional<std::filesystem::path> site_helper_path();

}  // namespace verandel
