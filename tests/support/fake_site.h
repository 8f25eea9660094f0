#pragma once
// A stand-in for the publisher's site on 127.0.0.1 (ephemeral port): plain
// HTTP/1.1, or TLS with a freshly made self-signed certificate. It records
// every request byte for byte and answers from a table of canned responses.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace verandel::testing {

// Unsets the proxy variables for a scope, so requests go straight to the
// fake site.
class NoProxyEnv {
 public:
  NoProxyEnv() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      unset_.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
    }
  }

 private:
  std::vector<std::unique_ptr<ScopedEnv>> unset_;
};

struct FakeRequest {
  std::string method;
  std::string target;  // as sent on the request line, query included
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
  std::string body;

  // The value of the first header of that name (case-insensitive).
  std::optional<std::string> header(std::string_view name) const;
  // Every header name, lower-cased, in arrival order.
  std::vector<std::string> header_names() const;
};

struct FakeResponse {
  FakeResponse() = default;
  FakeResponse(int status_code, std::string body_text,
               std::vector<std::pair<std::string, std::string>> extra_headers = {})
      : status(status_code), body(std::move(body_text)), headers(std::move(extra_headers)) {}

  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // besides length and type
  std::chrono::milliseconds delay{0};  // before the status line
  // Sends the first `stall_after` body bytes, then waits `stall` (cut short
  // when the site stops) before the rest.
  std::size_t stall_after = 0;
  std::chrono::milliseconds stall{0};
};

class FakeSite {
 public:
  enum class Transport { plain, self_signed_tls };

  explicit FakeSite(Transport transport = Transport::plain);
  ~FakeSite();
  FakeSite(const FakeSite&) = delete;
  FakeSite& operator=(const FakeSite&) = delete;

  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
  std::string base_url() const;
  int port() const;

  // Every request whose target is exactly `target` gets `response`; any
  // other target gets a 404 with an empty body.
  void on(const std::string& target, FakeResponse response);

  std::vector<FakeRequest> requests() const;
  // Accepted TCP connections, whether or not a request followed.
  int connections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace verandel::testing
