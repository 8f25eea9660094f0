/*
 * Runs http_json against a fake site on this machine and checks both ends: what the site received,
 * and the body or error text the caller gets back. A test scripts an answer with site_.on, makes
 * the call directly or through get(), then reads requests() or connections(). The two differ: a
 * connection counts even when no request came over it, so the tests of refusals before sending
 * look at connections(). Most outcomes are folded into one string, the error text or a word for
 * success, and compared whole.
 */
#include "site/http_json.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "store/json_reader.h"
#include "store/json_writer.h"
#include "support/fake_site.h"
#include "support/temp_dir.h"

namespace verandel {
namespace {

using nlohmann::json;
using testing::FakeResponse;
using testing::FakeSite;
using testing::ScopedEnv;
using namespace std::chrono_literals;

constexpr const char* kPing = "/api/desktop/immo/ping";
// The error texts are compared whole, accents and punctuation included, so rewording a message in
// the program means changing it here too.
constexpr const char* kNoToken = "Token desktop manquant. Collez-le dans Sync.";
constexpr const char* kNoAddress = "URL du site manquante.";
constexpr const char* kInsecure = "URL du site non sécurisée : utilisez https.";
constexpr const char* kBuilder = "Réseau: builder error";

// Counts units, not bytes: repeat("é", 150) is 150 characters but 300 bytes of UTF-8. The tests of
// the excerpt length rely on that difference.
std::string repeat(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

class HttpJsonTest : public ::testing::Test {
 protected:
  SyncState settings(std::string base_url, std::string token = "tok-123") const {
    SyncState s;
    s.base_url = std::move(base_url);
    s.token = std::move(token);
    return s;
  }
  Result<std::string> get(const std::string& path, const HttpLimits& limits = {}) {
    return http_json("GET", settings(site_.base_url()), path, nullptr, limits);
  }
  // The one request the site saw.
  testing::FakeRequest only_request() const {
    auto seen = site_.requests();
    EXPECT_EQ(seen.size(), 1u);
    // EXPECT_EQ does not end the test, so the empty case needs its own value: front() on an empty
    // vector is undefined.
    return seen.empty() ? testing::FakeRequest{} : seen.front();
  }

  testing::NoProxyEnv no_proxy_;
  FakeSite site_;
};

TEST_F(HttpJsonTest, GetSendsExactlyTheAuthenticatedRequest) {
  site_.on("/prefix/api/desktop/immo/ping",
           {200, R"({"contract":"immo-v1"})", {{"Set-Cookie", "session=abc"}}});
  // Outer white space and the slashes at the end of the address are dropped, while "/prefix" stays
  // and the path is appended to it. The token loses its outer white space too, as the header
  // checks below show.
  const SyncState s = settings("  " + site_.base_url() + "/prefix///  ", " \t tok-123\r\n ");
  for (int call = 0; call < 2; ++call) {  // the second proves no cookie is kept
    auto answer = http_json("GET", s, kPing, nullptr);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, R"({"contract":"immo-v1"})");
  }
  for (const auto& request : site_.requests()) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/prefix/api/desktop/immo/ping");
    // A vector, so an added, missing or reordered header fails. The token travels twice, as a
    // Bearer value and in its own header.
    EXPECT_EQ(request.header_names(),
              (std::vector<std::string>{"host", "authorization", "user-agent", "x-verandel-desktop-token"}))
        << "no Accept, no Cookie, nothing else";
    EXPECT_EQ(request.header("Authorization"), "Bearer tok-123");
    EXPECT_EQ(request.header("X-Verandel-Desktop-Token"), "tok-123");
    EXPECT_EQ(request.header("User-Agent"), "VerandelDesktop/0.1");
    EXPECT_EQ(request.body, "");
  }
  // Without this count the loop above would also pass on an empty list of requests.
  EXPECT_EQ(site_.requests().size(), 2u);
}

TEST_F(HttpJsonTest, PostSendsTheCompactBodyAsJson) {
  // Large enough that a client would usually ask for "100-continue".
  const json body = {{"message", "Élan\n\"ok\""}, {"n", 1.5}, {"pad", repeat("x", 1'200'000)},
                     {"a", json::array()}};
  site_.on("/api/desktop/immo/snapshot", {201, R"({"ok":true})"});
  auto answer = http_json("POST", settings(site_.base_url()), "/api/desktop/immo/snapshot", &body);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, R"({"ok":true})");

  const auto request = only_request();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/api/desktop/immo/snapshot");
  // The body is the compact text byte for byte, and Content-Length counts bytes, so "É" adds two.
  EXPECT_EQ(request.body, write_compact(body));
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_EQ(request.header("Content-Length"), std::to_string(write_compact(body).size()));
  const auto names = request.header_names();
  // Order does not matter here, hence the sets. An Expect header, sent to ask for "100-continue",
  // would be an extra name and fail.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"host", "authorization", "user-agent", "x-verandel-desktop-token",
                                   "content-type", "content-length"}));
}

TEST_F(HttpJsonTest, OnlyTheExactWordPostMakesAPost) {
  site_.on(kPing, {200, "{}"});
  const json body = {{"a", 1}};
  // The comparison is exact in case and length: "Post" and "POST " both go out as GET. The body is
  // passed in each call and must then be ignored, not sent with the GET.
  for (const char* method : {"post", "Post", "POST ", "PUT", "GET", ""}) {
    ASSERT_TRUE(http_json(method, settings(site_.base_url()), kPing, &body)) << method;
  }
  for (const auto& request : site_.requests()) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.body, "");
    EXPECT_FALSE(request.header("Content-Type"));
  }
}

TEST_F(HttpJsonTest, MissingSettingsFailBeforeAnyConnection) {
  struct Case {
    std::string base_url;
    std::string token;
    const char* expected;
  };
  // The token is judged before the address, so the first two rows, lacking both, report the token.
  // Blank means empty after trimming, and that covers Unicode spaces such as U+00A0 and U+3000. An
  // address made of spaces and slashes counts as missing as well.
  const Case cases[] = {
      {"", "", kNoToken},
      {"  //  ", " \n\u00a0", kNoToken},
      {site_.base_url(), "\u3000\t", kNoToken},
      {"", "tok", kNoAddress},
      {" \u2003/// ", "tok", kNoAddress},
      {"/", "tok", kNoAddress},
  };
  for (const Case& c : cases) {
    auto r = http_json("GET", settings(c.base_url, c.token), kPing, nullptr);
    EXPECT_EQ(r.ok() ? "ok" : r.error(), c.expected) << c.base_url << " | " << c.token;
  }
  EXPECT_EQ(site_.connections(), 0);
}

TEST_F(HttpJsonTest, RefusesAddressesAndTokensItCannotSendAsIs) {
  const std::string port = std::to_string(site_.port());
  struct Case {
    std::string base_url;
    std::string token;
  };
  // The first five addresses lack a scheme or have one other than http and https. The tokens hold
  // control characters or non-ASCII text, which are refused rather than stripped or encoded; a
  // line break inside a token would otherwise start a header of its own. U+200B is no white space,
  // so trimming does not remove it.
  const Case cases[] = {
      {"127.0.0.1:" + port, "tok"},
      {"localhost:" + port, "tok"},
      {"//127.0.0.1:" + port, "tok"},
      {"ftp://127.0.0.1:" + port, "tok"},
      {"file:///tmp", "tok"},
      {site_.base_url(), "to\x01k"},
      {site_.base_url(), "tok\r\nX-Injected: 1"},
      {site_.base_url(), "to\x7fk"},
      {site_.base_url(), "tok\u200bzero-width"},
      {site_.base_url(), "tok\u00e9"},
  };
  for (const Case& c : cases) {
    auto r = http_json("GET", settings(c.base_url, c.token), kPing, nullptr);
    EXPECT_EQ(r.ok() ? "ok" : r.error(), kBuilder) << c.base_url;
  }
  EXPECT_EQ(site_.connections(), 0);
}

TEST_F(HttpJsonTest, PlainHttpGoesNowhereButThisMachine) {
  // Were anything sent, the proxy (our fake site) would receive it.
  ScopedEnv proxy("http_proxy", site_.base_url());
  const std::string port = std::to_string(site_.port());
  for (const std::string& base : std::vector<std::string>{"http://verandel.example", "HTTP://Verandel.Example/api", "http://10.0.0.7:8080",
                                 "http://0.0.0.0:" + port, "http://127.0.0.1.example:" + port,
                                 "http://[::ffff:127.0.0.1]:" + port, "http://localhost.example"}) {
    auto r = http_json("GET", settings(base), kPing, nullptr);
    EXPECT_EQ(r.ok() ? "ok" : r.error(), kInsecure) << base;
  }
  EXPECT_EQ(site_.connections(), 0);
}

TEST_F(HttpJsonTest, PlainHttpToLoopbackIsSent) {
  site_.on(kPing, {200, "true"});
  const std::string port = std::to_string(site_.port());
  auto r = http_json("GET", settings("http://127.0.0.1:" + port), kPing, nullptr);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "true");
}

TEST_F(HttpJsonTest, TokenEchoedByTheSiteStaysOutOfTheErrorText) {
  const SyncState s = settings(site_.base_url(), " secret-tok\n");
  // The stored token has white space around it, yet the trimmed form is what gets masked, in
  // either case and with its hyphen written as %2D or %2d.
  site_.on(kPing, {401, "bad token secret-tok, retry SECRET-TOK or secret%2Dtok or Secret%2dTok"});
  auto r = http_json("GET", s, kPing, nullptr);
  EXPECT_EQ(r.ok() ? "ok" : r.error(),
            "Site HTTP 401 Unauthorized: bad token [token], retry [token] or [token] or [token]");
  // Masked before the excerpt is cut: no first letters of a token show.
  site_.on(kPing, {401, repeat("x", 175) + "secret-tok"});
  r = http_json("GET", s, kPing, nullptr);
  // Masking first gives 175 + 7 = 182 characters, and the cut at 180 leaves "[toke". Cutting first
  // would have left "secre", which no longer matches the token.
  EXPECT_EQ(r.ok() ? "ok" : r.error(), "Site HTTP 401 Unauthorized: " + repeat("x", 175) + "[toke");
}

TEST_F(HttpJsonTest, RequestsToThisMachineBypassAnyProxy) {
  FakeSite proxy;
  ScopedEnv http_proxy("http_proxy", proxy.base_url());
  ScopedEnv https_proxy("https_proxy", proxy.base_url());
  site_.on(kPing, {200, "1"});
  // Both proxy variables name a second fake site, so a request sent through a proxy would show up
  // there instead of at site_.
  ASSERT_TRUE(get(kPing));
  EXPECT_EQ(site_.requests().size(), 1u);
  EXPECT_EQ(proxy.connections(), 0);
}

TEST_F(HttpJsonTest, NoListenerIsANetworkFailureQuotingTheUrl) {
  std::string base;
  {
    // The site ends with this block, which leaves an address that had a listener a moment ago and
    // has none now. The string outlives it.
    FakeSite gone;
    base = gone.base_url();
  }
  auto r = http_json("GET", settings(base + "/"), kPing, nullptr);
  EXPECT_EQ(r.ok() ? "ok" : r.error(), "Réseau: error sending request for url (" + base + kPing + ")");
}

TEST_F(HttpJsonTest, FailureStatusesQuoteTheFirst180CharactersOfTheBody) {
  const std::string ascii = repeat("0123456789", 50);
  const std::string accents = repeat("é", 150) + repeat("€", 100);
  struct Case {
    int status;
    std::string body;
    std::string expected;
  };
  // The limit counts characters: 150 "é" and 30 "€" make 180, though they take 390 bytes, and an
  // emoji of four bytes counts as one. Line breaks and outer spaces of the body are kept, and a
  // byte that is not UTF-8 becomes U+FFFD. A 300 is a failure like a 404, and a code without a
  // known phrase is still reported by number.
  const Case cases[] = {
      {404, ascii, "Site HTTP 404 Not Found: " + ascii.substr(0, 180)},
      {404, accents, "Site HTTP 404 Not Found: " + repeat("é", 150) + repeat("€", 30)},
      {500, "", "Site HTTP 500 Internal Server Error: "},
      {401, " Token\r\ninconnu \n", "Site HTTP 401 Unauthorized:  Token\r\ninconnu \n"},
      {503, "\xff\xfe ok", "Site HTTP 503 Service Unavailable: \uFFFD\uFFFD ok"},
      {413, repeat("😀", 200), "Site HTTP 413 Content Too Large: " + repeat("😀", 180)},
      {300, "x", "Site HTTP 300 Multiple Choices: x"},
      {418, "teapot", "Site HTTP 418 <unknown status code>: teapot"},
      {599, "x", "Site HTTP 599 <unknown status code>: x"},
      {999, "x", "Site HTTP 999 <unknown status code>: x"},
  };
  for (const Case& c : cases) {
    site_.on(kPing, {c.status, c.body});
    auto r = get(kPing);
    EXPECT_EQ(r.ok() ? "ok" : r.error(), c.expected) << c.status;
  }
}

TEST_F(HttpJsonTest, RedirectsAreFailuresNotFollowed) {
  site_.on(kPing, {302, "ailleurs", {{"Location", "/elsewhere"}}});
  // The target would answer 200, so a client that followed the redirect would succeed and show a
  // second request.
  site_.on("/elsewhere", {200, "{}"});
  auto r = get(kPing);
  EXPECT_EQ(r.ok() ? "ok" : r.error(), "Site HTTP 302 Found: ailleurs");
  EXPECT_EQ(only_request().target, kPing);
}

// The body goes to the program as the site sent it: the program reads it,
// each kind of answer its own way.
TEST_F(HttpJsonTest, SuccessBodiesArePassedAsSent) {
  for (const std::string& body : {std::string(""), std::string("<!doctype html><html></html>"),
                                  std::string("\xef\xbb\xbf{} x"), std::string("\xff\"\xfe\"")}) {
    for (int status : {200, 204, 299}) {
      // HTTP gives a 204 no body, so that status is tried with the empty one alone.
      if (status == 204 && !body.empty()) continue;
      site_.on(kPing, {status, body});
      auto r = get(kPing);
      ASSERT_TRUE(r) << status << ": " << r.error();
      EXPECT_EQ(*r, body) << status;
    }
  }
}

TEST_F(HttpJsonTest, ABodyOverTheSizeLimitIsRefused) {
  const HttpLimits limits{30s, 30s, 1000};
  struct Case {
    int status;
    std::string body;
    std::string expected;
  };
  const std::string fits = "\"" + repeat("a", 998) + "\"";
  // The limit is inclusive: 998 letters and two quotes are exactly 1000 bytes and pass, one letter
  // more is refused. A failure status outranks the size: the 404 with 5000 bytes keeps its status
  // line, with an empty excerpt instead of the size message.
  const Case cases[] = {
      {200, fits, ""},
      {200, "\"" + repeat("a", 999) + "\"",
       "Réponse du site trop volumineuse (plus de 1000 octets) : elle n’a pas été lue."},
      {200, repeat("0,", 1 << 20),
       "Réponse du site trop volumineuse (plus de 1000 octets) : elle n’a pas été lue."},
      {404, repeat("b", 5000), "Site HTTP 404 Not Found: "},
  };
  for (const Case& c : cases) {
    site_.on(kPing, {c.status, c.body});
    auto r = get(kPing, limits);
    EXPECT_EQ(r.ok() ? "" : r.error(), c.expected) << c.body.size();
  }
}

// An answer or a body that does not come in time says so, with the limit.
TEST_F(HttpJsonTest, AnAnswerOrABodyThatComesTooLateSaysTheSiteDidNotAnswerInTime) {
  FakeResponse slow{200, R"({"contract":"immo-v1"})"};
  // The answer starts in time and then stalls, so the second limit, 1 s, is the one that runs out
  // and is named in the text. The size limit of 1 MiB is far off.
  slow.stall_after = 5;
  slow.stall = 60s;
  site_.on(kPing, slow);
  auto r = get(kPing, HttpLimits{30s, 1s, 1u << 20});
  EXPECT_EQ(r.ok() ? "ok " + *r : r.error(), "Le site n'a pas répondu à temps (1 s).");

  FakeResponse late{200, "{}"};
  // Here nothing comes at all, so the first limit of 2 s applies, although the body would have had
  // 30 s.
  late.delay = 60s;
  site_.on(kPing, late);
  r = get(kPing, HttpLimits{2s, 30s, 1u << 20});
  EXPECT_EQ(r.ok() ? "ok" : r.error(), "Le site n'a pas répondu à temps (2 s).");
  // Checks the text for the default limit without waiting 30 seconds for it.
  EXPECT_EQ(site_late_text(HttpLimits{}.answer), "Le site n'a pas répondu à temps (30 s).");
}

TEST(HttpJsonTlsTest, AnUntrustedCertificateIsRefusedBeforeTheRequest) {
  testing::NoProxyEnv no_proxy;
  FakeSite site(FakeSite::Transport::self_signed_tls);
  site.on(kPing, {200, "{}"});
  SyncState s;
  s.base_url = site.base_url();
  s.token = "tok-123";
  auto r = http_json("GET", s, kPing, nullptr);
  EXPECT_EQ(r.ok() ? "ok" : r.error(),
            "Réseau: error sending request for url (" + site.base_url() + kPing + ")");
  // The connection is made but the handshake fails, so the token has not left the machine. The
  // error text is the same as when nothing listens.
  EXPECT_GE(site.connections(), 1);
  EXPECT_TRUE(site.requests().empty());
}

}  // namespace
}  // namespace verandel
