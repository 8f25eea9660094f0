#pragma once
// The commands' way to the publisher's site: an authenticated JSON request,
// answered by the decoded JSON or a French error text.
//
// The transfer runs in a short-lived helper program, verandel-site-request,
// beside the program (or in ../libexec/verandel-desktop/ once installed): the
// network and TLS libraries are loaded there, never in the window's process.
// The helper reads one call on its standard input and writes one answer on
// its standard output (see encode_site_call and encode_site_answer).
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
  std::size_t max_body = 16u << 20;         // a longer body counts as unreadable
};

inline constexpr const char* kSiteHelperName = "verandel-site-request";

// `body` may be null (GET, or a POST without body).
Result<nlohmann::json> site_request(std::string_view method, const SyncState& settings,
                                    std::string_view path, const nlohmann::json* body,
                                    const HttpLimits& limits = {});

// The link the application uses: each request runs the helper program.
class HelperSiteLink final : public SiteLink {
 public:
  HelperSiteLink() = default;
  explicit HelperSiteLink(HttpLimits limits) : limits(limits) {}
  Result<nlohmann::json> request(std::string_view method, const SyncState& settings,
                                 std::string_view path, const nlohmann::json* body) override {
    return site_request(method, settings, path, body, limits);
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

// One answer as the helper writes it: "V" and the compact JSON value, or "E"
// and the error text.
std::string encode_site_answer(const Result<nlohmann::json>& answer);
Result<nlohmann::json> decode_site_answer(std::string_view output);

// Runs `program` with `input` on its standard input and returns what it wrote
// on its standard output once it ended; past `patience` it is killed.
Result<std::string> run_site_helper(const std::filesystem::path& program, std::string_view input,
                                    std::chrono::milliseconds patience);

// Where the helper is, beside the running program or installed.
std::optional<std::filesystem::path> site_helper_path();

}  // namespace verandel
