#pragma once
// A small W3C WebDriver client over libcurl, enough to drive the desktop
// window as a person would. Protocol failures throw WebDriverError.
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace verandel::e2e {

struct WebDriverError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class WebDriverClient {
 public:
  explicit WebDriverClient(std::string base_url) : base_(std::move(base_url)) {}

  // Longest wait for one answer (120 s unless set).
  void set_timeout_seconds(long seconds) { timeout_seconds_ = seconds; }

  bool ready();  // GET /status
  void new_session(const std::string& binary);
  void delete_session();
  bool has_session() const { return !session_.empty(); }

  std::string find(const std::string& css);
  std::vector<std::string> find_all(const std::string& css);
  std::vector<std::string> find_all_in(const std::string& parent, const std::string& css);
  void click(const std::string& element);
  void type(const std::string& element, const std::string& text);
  void clear(const std::string& element);
  std::string text(const std::string& element);
  nlohmann::json property(const std::string& element, const std::string& name);

  nlohmann::json execute(const std::string& script, nlohmann::json args = nlohmann::json::array());
  nlohmann::json execute_async(const std::string& script,
                               nlohmann::json args = nlohmann::json::array());

  std::string alert_text();
  void accept_alert();
  void dismiss_alert();

  // The page as PNG bytes. The engine gives it only after its next drawing
  // of the page: see SessionTest::save_screenshot, which makes sure one comes.
  std::string screenshot_png();

  nlohmann::json window_rect();
  nlohmann::json set_window_rect(int width, int height);
  std::vector<std::string> window_handles();
  void navigate(const std::string& url);
  std::string url();
  std::string title();
  void refresh();

  // The answer's "value"; throws on transport or WebDriver errors.
  nlohmann::json call(const std::string& method, const std::string& path,
                      const nlohmann::json& body = nullptr);

 private:
  std::string session_path(const std::string& rest) const;
  std::string base_;
  std::string session_;
  long timeout_seconds_ = 120;
};

}  // namespace verandel::e2e
