/*
 * Sends WebDriver commands as JSON over HTTP and turns the answers into C++ values. The element,
 * page and alert commands build a path with session_path and pass it to call, which makes the
 * request, checks the answer and hands back its "value" field. new_session must succeed first,
 * since it stores the id that session_path puts into those paths; ready needs no session. Element
 * ids returned by the find methods are plain strings that the caller passes back to click, text
 * and the like.
 */
#include "webdriver_client.h"

#include <curl/curl.h>

#include <memory>
#include <string_view>

namespace verandel::e2e {
namespace {

// The fixed key under which W3C WebDriver wraps an element reference in its JSON answers.
constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";

// libcurl may call this several times for one answer, so it appends. Returning anything but the
// full byte count would make libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* sink) {
  static_cast<std::string*>(sink)->append(data, size * count);
  return size * count;
}

// Shifts six bits per digit into bits and takes a byte out whenever eight are waiting. For "TWFu",
// T (19) and W (22) give 1238 with 12 bits held; dropping the low 4 leaves 77, 'M', and those 4
// bits start the next byte.
std::string decode_base64(const std::string& text) {
  static constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  unsigned int bits = 0;
  int count = 0;
  for (const char c : text) {
    if (c == '=') break;
    const std::size_t digit = kDigits.find(c);
    if (digit == std::string_view::npos) continue;  // line breaks
    bits = (bits << 6) | static_cast<unsigned int>(digit);
    count += 6;
    if (count >= 8) {
      count -= 8;
      // Bytes already written remain in the high part of bits, hence the mask; their later
      // overflow out of the unsigned value is harmless.
      bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return bytes;
}

// Unwraps an element reference to its bare id, and throws when the answer is some other kind of
// value.
std::string element_id(const nlohmann::json& value) {
  if (!value.is_object() || !value.contains(kElementKey)) {
    throw WebDriverError("not an element: " + value.dump());
  }
  return value[kElementKey].get<std::string>();
}

}  // namespace

// Throws WebDriverError for a failed transfer, an answer that is not a JSON object, or an HTTP
// status of 400 and above. A null body, the default, means no payload.
nlohmann::json WebDriverClient::call(const std::string& method, const std::string& path,
                                     const nlohmann::json& body) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  std::string url = base_ + path;
  std::string payload = body.is_null() ? std::string() : body.dump();
  std::string answer;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
  // Bypasses proxies set in the environment, so the request goes straight to base_.
  curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, timeout_seconds_);
  if (method == "POST") {
    // A POST without a body still sends an empty JSON object. This has to come before c_str()
    // below, because libcurl keeps the pointer and does not copy the text; payload must stay
    // unchanged until the transfer ends.
    if (payload.empty()) payload = "{}";
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, payload.c_str());
  }
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer);
  CURLcode code = curl_easy_perform(curl.get());
  long http_status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &http_status);
  // The header list must outlive the transfer, and is freed before the throws below so that no
  // path leaks it.
  curl_slist_free_all(headers);
  if (code != CURLE_OK) {
    throw WebDriverError(method + " " + path + ": " + curl_easy_strerror(code));
  }
  // With exceptions turned off, bad JSON comes back as a discarded value, which lets the error
  // below quote the raw answer.
  nlohmann::json parsed = nlohmann::json::parse(answer, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    throw WebDriverError(method + " " + path + ": unreadable answer " + answer);
  }
  nlohmann::json value = parsed.value("value", nlohmann::json());
  // libcurl reports an HTTP error as a successful transfer here, so the status is checked
  // separately. A missing element then reads like "POST /session/.../element: no such element:
  // ...".
  if (http_status >= 400) {
    if (!value.is_object()) throw WebDriverError(method + " " + path + ": " + answer);
    throw WebDriverError(method + " " + path + ": " + value.value("error", std::string("error")) + ": " +
                         value.value("message", std::string()));
  }
  return value;
}

// Guards the commands that need a session: without one they throw before anything is sent.
std::string WebDriverClient::session_path(const std::string& rest) const {
  if (session_.empty()) throw WebDriverError("no session");
  return "/session/" + session_ + rest;
}

bool WebDriverClient::ready() {
  try {
    // A refused connection or timeout counts as not ready, so this can be polled while the driver
    // starts.
    return call("GET", "/status").value("ready", false);
  } catch (const WebDriverError&) {
    return false;
  }
}

void WebDriverClient::new_session(const std::string& binary) {
  nlohmann::json options = {{"binary", binary}, {"args", nlohmann::json::array()}};
  nlohmann::json body = {
      {"capabilities", {{"alwaysMatch", {{"webkitgtk:browserOptions", options}}}}}};
  nlohmann::json value = call("POST", "/session", body);
  session_ = value.at("sessionId").get<std::string>();
}

void WebDriverClient::delete_session() {
  if (session_.empty()) return;
  // The path is built before the id is cleared, as session_path throws on an empty one. Clearing
  // before the call means a failed DELETE still leaves no session, and a second call does nothing.
  std::string path = session_path("");
  session_.clear();
  call("DELETE", path);
}

// Asks once, without retrying here; no match is a WebDriver error and throws, whereas find_all
// returns an empty list.
std::string WebDriverClient::find(const std::string& css) {
  return element_id(call("POST", session_path("/element"),
                         {{"using", "css selector"}, {"value", css}}));
}

std::vector<std::string> WebDriverClient::find_all(const std::string& css) {
  std::vector<std::string> ids;
  for (const auto& value :
       call("POST", session_path("/elements"), {{"using", "css selector"}, {"value", css}})) {
    ids.push_back(element_id(value));
  }
  return ids;
}

std::vector<std::string> WebDriverClient::find_all_in(const std::string& parent,
                                                      const std::string& css) {
  std::vector<std::string> ids;
  for (const auto& value : call("POST", session_path("/element/" + parent + "/elements"),
                                {{"using", "css selector"}, {"value", css}})) {
    ids.push_back(element_id(value));
  }
  return ids;
}

void WebDriverClient::click(const std::string& element) {
  call("POST", session_path("/element/" + element + "/click"), nlohmann::json::object());
}

// Types into the element as keystrokes, adding to what a field already holds; call clear first to
// replace it.
void WebDriverClient::type(const std::string& element, const std::string& text) {
  call("POST", session_path("/element/" + element + "/value"), {{"text", text}});
}

void WebDriverClient::clear(const std::string& element) {
  call("POST", session_path("/element/" + element + "/clear"), nlohmann::json::object());
}

std::string WebDriverClient::text(const std::string& element) {
  return call("GET", session_path("/element/" + element + "/text")).get<std::string>();
}

nlohmann::json WebDriverClient::property(const std::string& element, const std::string& name) {
  return call("GET", session_path("/element/" + element + "/property/" + name));
}

// args must be a JSON array; the script reads its items as arguments[0] and so on. A promise
// returned by the script is awaited before the answer comes.
nlohmann::json WebDriverClient::execute(const std::string& script, nlohmann::json args) {
  return call("POST", session_path("/execute/sync"), {{"script", script}, {"args", args}});
}

// Here the script ends by calling the callback that the driver adds as its last argument, not by
// returning.
nlohmann::json WebDriverClient::execute_async(const std::string& script, nlohmann::json args) {
  return call("POST", session_path("/execute/async"), {{"script", script}, {"args", args}});
}

// With no dialog open, the driver answers with an error and this throws, as do the two methods
// below.
std::string WebDriverClient::alert_text() {
  return call("GET", session_path("/alert/text")).get<std::string>();
}

void WebDriverClient::accept_alert() {
  call("POST", session_path("/alert/accept"), nlohmann::json::object());
}

void WebDriverClient::dismiss_alert() {
  call("POST", session_path("/alert/dismiss"), nlohmann::json::object());
}

std::string WebDriverClient::screenshot_png() {
  return decode_base64(call("GET", session_path("/screenshot")).get<std::string>());
}

nlohmann::json WebDriverClient::window_rect() { return call("GET", session_path("/window/rect")); }

// Leaves x and y out of the request, so it asks for a new size without a move.
nlohmann::json WebDriverClient::set_window_rect(int width, int height) {
  return call("POST", session_path("/window/rect"), {{"width", width}, {"height", height}});
}

std::vector<std::string> WebDriverClient::window_handles() {
  return call("GET", session_path("/window/handles")).get<std::vector<std::string>>();
}

void WebDriverClient::navigate(const std::string& url) {
  call("POST", session_path("/url"), {{"url", url}});
}

std::string WebDriverClient::url() { return call("GET", session_path("/url")).get<std::string>(); }

std::string WebDriverClient::title() {
  return call("GET", session_path("/title")).get<std::string>();
}

// Element ids found before a reload go stale and must be looked up again.
void WebDriverClient::refresh() {
  call("POST", session_path("/refresh"), nlohmann::json::object());
}

}  // namespace verandel::e2e
