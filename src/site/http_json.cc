/*
 * Sends one authenticated request to the site with libcurl and turns its outcome into the body of
 * a 2xx answer or an error text. http_json only serialises the JSON body; http_json_payload checks
 * settings, address and token, prepares the easy handle and hands it to run_transfer. While that
 * loop runs, curl calls on_header and on_body on the same thread, and both write into the Exchange
 * that the loop reads to choose its deadline. The Exchange, the header list and the payload must
 * therefore stay alive until run_transfer returns. Only then is the result judged, in a fixed
 * order: no answer, failure status, body too long, body late, body cut short.
 */
#include "site/http_json.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "commands/site_link.h"
#include "site/reason_phrase.h"
#include "store/json_writer.h"
#include "store/text.h"

namespace verandel {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUserAgent = "VerandelDesktop/0.1";
constexpr const char* kAllowedProtocols = "http,https";
// Counted in characters by unicode_prefix, not in bytes, so accented text may take more than 180
// bytes.
constexpr std::size_t kExcerptChars = 180;

constexpr const char* kInsecure = "URL du site non sécurisée : utilisez https.";
constexpr const char* kBuilderError = "Réseau: builder error";

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct TextDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// The local static runs curl_global_init once, on the first call, even if several threads arrive
// together. A failure is kept too: later calls return false without trying again.
bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// Header values are plain visible ASCII: anything else could split the
// header or reach the site mangled.
bool fits_in_header(std::string_view token) {
  return std::all_of(token.begin(), token.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte <= 0x7e;
  });
}

// Scheme and host are stored in lower case, so callers can compare them with plain ==. The text is
// what goes to curl, so the address that was checked is the one requested.
struct TargetUrl {
  std::string text;  // as curl normalised it: the address quoted in errors
  std::string scheme;
  std::string host;
};

// curl allocates the part it returns, so the raw pointer gets an owner before it is copied. A part
// the address lacks gives nullopt.
std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
  std::unique_ptr<char, TextDeleter> owned(raw);
  return std::string(raw);
}

// Touches A to Z only and ignores the locale; the bytes of accented characters pass through
// unchanged.
std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Only absolute http and https addresses with a host are sent.
std::optional<TargetUrl> parse_target(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
  if (!handle) return std::nullopt;
  // No flag lets curl guess a scheme, so "example.org/x" is refused rather than taken as http. A
  // space in the path is accepted and encoded: "/a b" becomes "/a%20b".
  if (curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_ALLOW_SPACE | CURLU_URLENCODE) !=
      CURLUE_OK) {
    return std::nullopt;
  }
  auto text = url_part(handle.get(), CURLUPART_URL);
  auto scheme = url_part(handle.get(), CURLUPART_SCHEME);
  auto host = url_part(handle.get(), CURLUPART_HOST);
  if (!text || !scheme || !host || host->empty()) return std::nullopt;
  TargetUrl target{*text, lower_ascii(*scheme), lower_ascii(*host)};
  if (target.scheme != "http" && target.scheme != "https") return std::nullopt;
  return target;
}

// localhost, 127.0.0.0/8 and [::1]: plain http never leaves the machine.
bool is_loopback_host(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    in6_addr v6{};
    std::string bare = host.substr(1, host.size() - 2);
    return inet_pton(AF_INET6, bare.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
  }
  return false;
}

// What the transfer gathered, filled by curl's callbacks.
struct Exchange {
  // Borrowed from http_json_payload, which owns it; the callbacks use it to ask for the status and
  // the announced length.
  CURL* easy = nullptr;
  std::size_t max_body = 0;
  bool headers_done = false;
  // Means something only once headers_done is true; the time allowed for the body is counted from
  // here.
  Clock::time_point headers_at{};
  bool body_too_long = false;
  std::string body;
};

// curl calls this once per header line, and the blank line marks the end of a header block. It
// must return the full length, since any other value makes curl abort the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  std::string_view line(data, size * count);
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(exchange.easy, CURLINFO_RESPONSE_CODE, &status);
    // Only the first final answer sets the time, so a later blank line cannot push the body's
    // deadline back.
    if (status >= 200 && !exchange.headers_done) {  // interim 1xx answers do not count
      exchange.headers_done = true;
      exchange.headers_at = Clock::now();
    }
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  std::size_t length = size * count;
  // Checked before appending, so the body never exceeds max_body. With a limit of 10 bytes and 8
  // held, a chunk of 3 is refused whole and 8 remain; a chunk of 2 still fits.
  if (exchange.body.size() + length > exchange.max_body) {
    exchange.body_too_long = true;
    return 0;  // stops the transfer
  }
  if (exchange.body.empty()) {
    // Room for the whole answer when its length is announced, so the body
    // is not copied as it grows.
    curl_off_t announced = -1;
    curl_easy_getinfo(exchange.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    // The length stays at -1 when the site announces none. An announced length above the limit
    // reserves nothing, so memory is not claimed for a body that would be refused.
    if (announced > 0 && static_cast<std::size_t>(announced) <= exchange.max_body)
      exchange.body.reserve(static_cast<std::size_t>(announced));
  }
  exchange.body.append(data, length);
  return length;
}

// answered and body_complete are separate because a status can arrive and its body still fail; the
// caller reports the two cases differently.
struct TransferEnd {
  bool answered = false;  // status line and headers arrived
  bool body_complete = false;
  CURLcode code = CURLE_OK;
  bool timed_out = false;
};

// Drives the one transfer to its end, bounding the wait for the answer and,
// separately, the reading of the body from its start.
TransferEnd run_transfer(CURL* easy, Exchange& exchange, const HttpLimits& limits) {
  Multi multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) {
    return {false, false, CURLE_OUT_OF_MEMORY};
  }
  const auto start = Clock::now();
  TransferEnd end;
  bool timed_out = false;
  for (;;) {
    int still_running = 0;
    if (curl_multi_perform(multi.get(), &still_running) != CURLM_OK || still_running == 0) break;
    // Worked out again on each turn because it moves when the headers arrive. With 20 s for the
    // answer and 60 s for the body, headers at 5 s move the deadline from 20 s to 65 s after the
    // start.
    const auto deadline =
        exchange.headers_done ? exchange.headers_at + limits.body : start + limits.answer;
    // The cast drops fractions, so less than one millisecond left already counts as late.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    // Returns early when a socket has activity. The cap of 1000 ms also keeps the value within
    // int, however long the limits are.
    curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(std::min<long long>(left.count(), 1000)),
                    nullptr);
  }
  // These codes stand when curl reports no end for the transfer: the deadline passed, or
  // curl_multi_perform itself failed. A CURLMSG_DONE message replaces them with the transfer's
  // real result.
  end.code = timed_out ? CURLE_OPERATION_TIMEDOUT : CURLE_RECV_ERROR;
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) end.code = message->data.result;
  }
  // The easy handle must leave the multi handle before either is cleaned up; the multi is freed on
  // return, the easy later by the caller.
  curl_multi_remove_handle(multi.get(), easy);
  end.answered = exchange.headers_done || end.code == CURLE_OK;
  // A timeout that curl detects by itself counts the same as one found by the loop.
  end.timed_out = timed_out || end.code == CURLE_OPERATION_TIMEDOUT;
  end.body_complete = !timed_out && end.code == CURLE_OK && !exchange.body_too_long;
  return end;
}

// Steps over one lead byte and then its continuation bytes (10xxxxxx), so a character is never
// split. For "é1" and a count of 1, it takes C3, then A9, and returns "é". A text shorter than the
// count comes back whole.
std::string unicode_prefix(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t seen = 0; pos < text.size() && seen < count; ++seen) {
    ++pos;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  }
  return std::string(text.substr(0, pos));
}

std::string network_failure(CURLcode code, const std::string& url) {
  // The address was checked before; anything else happened on the way.
  if (code == CURLE_URL_MALFORMAT) return kBuilderError;
  return "Réseau: error sending request for url (" + url + ")";
}

Status set_options(CURL* easy, const std::string& url, std::string_view token, curl_slist* headers,
                   Exchange& exchange) {
  const auto fail_with = [](CURLcode code) { return fail(std::string("HTTP: ") + curl_easy_strerror(code)); };
  // curl needs a terminated string, which a string_view does not promise. curl copies string
  // options, so this local may go once they are set; the header list and the Exchange are kept by
  // pointer and may not.
  const std::string token_text(token);
  // The whole list is evaluated before the loop starts, so each option is attempted and the first
  // failure in list order is reported. With redirects off, a 3xx comes back as a failure status
  // and the token is not carried to another address.
  for (CURLcode code : {
           curl_easy_setopt(easy, CURLOPT_URL, url.c_str()),
           curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kAllowedProtocols),
           curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols),
           curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L),
           // A proxy's own answer to CONNECT is not the site's answer.
           curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L),
           curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L),
           curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L),
           curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L),
           curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent),
           curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_BEARER),
           curl_easy_setopt(easy, CURLOPT_XOAUTH2_BEARER, token_text.c_str()),
           curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers),
           curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header),
           curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange),
           curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body),
           curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange),
       }) {
    if (code != CURLE_OK) return fail_with(code);
  }
  return Status::success();
}

HeaderList request_headers(std::string_view token, bool with_body) {
  curl_slist* list = nullptr;
  const auto add = [&list](const std::string& line) {
    // On failure curl returns null and leaves the old list valid, so the pointer is replaced only
    // on success and the list can still be freed.
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (grown) list = grown;
  };
  add("X-Verandel-Desktop-Token: " + std::string(token));
  add("Accept:");  // curl's own additions, not ours to send
  // Otherwise curl may announce a large POST with "Expect: 100-continue" and wait for the site's
  // go-ahead before sending the body.
  add("Expect:");
  if (with_body) add("Content-Type: application/json");
  return HeaderList(list);
}

// A failure status quotes the start of the body; a site that echoes the
// token in its error page must not put it in last_error, where the page
// would show it: it is masked before the text is cut.
Error failure_status(long status, const std::string& body, std::string_view token) {
  // If the cut came first, a token lying across the 180th character would be left as a fragment
  // that no longer matches the whole, and would be shown.
  return fail("Site HTTP " + status_line(status) + ": " +
              unicode_prefix(mask_site_text(to_display_utf8(body), token), kExcerptChars));
}

}  // namespace

Result<std::string> http_json(std::string_view method, const SyncState& settings,
                              std::string_view path, const nlohmann::json* body,
                              const HttpLimits& limits) {
  std::optional<std::string> payload;
  if (body != nullptr) payload = write_compact(*body);
  return http_json_payload(method, settings, path, payload, limits);
}

// Everything is refused before anything is sent: settings first, then address and token, then
// plain http to a remote host. A method other than "POST" goes out as a GET, and its payload is
// ignored.
Result<std::string> http_json_payload(std::string_view method, const SyncState& settings,
                                      std::string_view path,
                                      const std::optional<std::string>& payload,
                                      const HttpLimits& limits) {
  if (Status ready = check_site_settings(settings); !ready) return fail(ready.error());
  const std::string_view token = trim(settings.token);
  const std::string url = clean_base_url(settings.base_url) + std::string(path);

  if (!curl_ready()) return fail("HTTP: curl_global_init failed");
  Easy easy(curl_easy_init());
  if (!easy) return fail("HTTP: curl_easy_init failed");

  const auto target = parse_target(url);
  if (!target || !fits_in_header(token)) return fail(kBuilderError);
  if (target->scheme == "http" && !is_loopback_host(target->host)) return fail(kInsecure);

  const bool is_post = method == "POST";
  Exchange exchange;
  exchange.easy = easy.get();
  exchange.max_body = limits.max_body;
  HeaderList headers = request_headers(token, is_post && payload.has_value());
  if (Status set = set_options(easy.get(), target->text, token, headers.get(), exchange); !set) {
    return fail(set.error());
  }
  // A request to this machine stays on it: no proxy sees the token.
  if (is_loopback_host(target->host)) curl_easy_setopt(easy.get(), CURLOPT_NOPROXY, "*");
  if (is_post) {
    // curl reads the body during the transfer, from the caller's string.
    const curl_off_t size = payload ? static_cast<curl_off_t>(payload->size()) : 0;
    curl_easy_setopt(easy.get(), CURLOPT_POST, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, size);
    // The size is given explicitly, so curl does not stop at a zero byte. Without a payload the
    // empty string matters: a null pointer would make curl ask its read callback for the body.
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, payload ? payload->c_str() : "");
  } else {
    curl_easy_setopt(easy.get(), CURLOPT_HTTPGET, 1L);
  }

  const TransferEnd end = run_transfer(easy.get(), exchange, limits);
  long status = 0;
  curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
  // Without a final status there is nothing to quote, so the failure is told as a late answer,
  // with the answer limit, or as a network error.
  if (!end.answered || status == 0) {
    if (end.timed_out) return fail(site_late_text(limits.answer));
    return fail(network_failure(end.code, target->text));
  }
  // A failure's body is quoted only when it came whole.
  if (status < 200 || status > 299)
    return failure_status(status, end.body_complete ? exchange.body : std::string(), token);
  // An oversized or late body is also incomplete, so both tests must come before the one that
  // turns an incomplete body into an empty success.
  if (exchange.body_too_long) return fail(answer_too_large_text(limits.max_body));
  if (end.timed_out) return fail(site_late_text(limits.body));
  // A body cut short counts as empty.
  if (!end.body_complete) return std::string();
  // The explicit move is needed: a member of a local is not moved by a plain return, and the whole
  // body would be copied.
  return std::move(exchange.body);
}

}  // namespace verandel
