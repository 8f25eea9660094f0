#pragma once
// What every end-to-end test program shares: one Xvfb server for the whole
// program, the environment of the program under test, and one WebDriver
// session on a fresh HOME per group of tests.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e_process.h"
#include "support/temp_dir.h"
#include "webdriver_client.h"

namespace verandel::e2e {

inline const std::string kDesktop = VERANDEL_DESKTOP_PATH;
inline const std::string kDesktopForDriver = VERANDEL_DESKTOP_WEBDRIVER_PATH;
inline constexpr auto kPatience = std::chrono::seconds(20);
// The main window's title, as the window manager sees it.
inline constexpr const char* kWindowTitle = "Verandel Desktop — Velisse";

// ---- one X server for the whole test program ----

class XServer : public ::testing::Environment {
 public:
  static XServer* instance;
  const std::string& display() const { return display_; }
  const std::string& problem() const { return problem_; }
  const std::filesystem::path& logs() const { return logs_.path(); }

  void SetUp() override;
  void TearDown() override { server_.reset(); }

 private:
  static std::string read_display_number(int fd);

  verandel::testing::TempDir logs_;
  std::unique_ptr<ChildProcess> server_;
  std::string display_;
  std::string problem_;
};

// The environment of every program under test: its own HOME, no APPDATA, no
// session bus.
EnvChanges desktop_environment(const std::filesystem::path& home);

// Polls `done` until it holds or kPatience runs out; its last answer.
bool wait_until(const std::function<bool()>& done);

// ---- one WebDriver session on a fresh HOME per group of tests ----

// `seed(home)` writes what the program finds at its start, before it runs.
using HomeSeed = std::function<void(const std::filesystem::path& home)>;

struct Session {
  verandel::testing::TempDir home;
  std::unique_ptr<ChildProcess> driver;
  std::unique_ptr<WebDriverClient> client;
  std::string problem;

  explicit Session(const HomeSeed& seed = nullptr);
  ~Session();
  std::filesystem::path data_dir() const { return home.path() / ".verandel-desktop"; }
};

template <class Group>
class SessionTest : public ::testing::Test {
 protected:
  static std::unique_ptr<Session>& session() {
    static std::unique_ptr<Session> shared;
    return shared;
  }
  // A group that starts on a workspace of its own declares its own.
  static void seed_home(const std::filesystem::path&) {}

  static void SetUpTestSuite() {
    try {
      session() = std::make_unique<Session>(&Group::seed_home);
    } catch (const std::exception& e) {
      if (session()) session()->problem = e.what();
    }
  }
  static void TearDownTestSuite() { session().reset(); }

  void SetUp() override {
    if (!session()) FAIL() << "la session WebDriver n'a pas démarré";
    if (!session()->problem.empty()) GTEST_SKIP() << session()->problem;
    wd().navigate("verandel://app/");
    wait_ready();
  }

  WebDriverClient& wd() { return *session()->client; }
  const std::filesystem::path home() { return session()->home.path(); }
  std::filesystem::path data_dir() { return session()->data_dir(); }

  std::string text_of(const std::string& css) { return wd().text(wd().find(css)); }
  std::string content_of(const std::string& css) {
    return wd().property(wd().find(css), "textContent").template get<std::string>();
  }
  std::string value_of(const std::string& css) {
    return wd().property(wd().find(css), "value").template get<std::string>();
  }
  void click(const std::string& css) { wd().click(wd().find(css)); }
  void fill(const std::string& css, const std::string& text) {
    std::string field = wd().find(css);
    wd().clear(field);
    wd().type(field, text);
  }
  // A field's value set as a picker would set it (a date input takes no typing
  // in every engine), with the events the page listens to.
  void set_value(const std::string& css, const std::string& value) {
    wd().execute(
        "const [css, value] = arguments; const node = document.querySelector(css);"
        "node.value = value;"
        "node.dispatchEvent(new Event('input', {bubbles: true}));"
        "node.dispatchEvent(new Event('change', {bubbles: true}));",
        nlohmann::json::array({css, value}));
  }
  // The status line once it reads `expected`, or whatever it reads at last.
  std::string wait_status(const std::string& expected) {
    std::string seen;
    wait_until([&] { return (seen = text_of("#status")) == expected; });
    return seen;
  }
  void wait_ready() {
    wait_until([&] {
      try {
        return text_of("#status").rfind("Prêt", 0) == 0;
      } catch (const WebDriverError&) {
        return false;
      }
    });
  }
  bool shown(const std::string& view) {
    std::string classes = wd().property(wd().find("#view-" + view), "className").template get<std::string>();
    return classes.find("hidden") == std::string::npos;
  }
  // Writes the page as drawn now to `path` (PNG). In software drawing the
  // engine hands a screenshot over only after its next drawing of the page,
  // which never comes on a page that does not change: one pixel in a corner
  // changes at every frame while the screenshot is taken.
  std::string save_screenshot(const std::filesystem::path& path) {
    wd().execute(
        "const dot = document.createElement('div'); dot.id = 'e2e-repaint';"
        "dot.style.cssText = 'position:fixed;right:0;bottom:0;width:1px;height:1px;"
        "pointer-events:none;z-index:2147483647';"
        "document.body.appendChild(dot); let odd = false;"
        "const step = () => { odd = !odd; dot.style.background = odd ? '#07111e' : '#07111f';"
        "  window.e2eRepaint = requestAnimationFrame(step); };"
        "step();");
    std::string png;
    try {
      png = wd().screenshot_png();
    } catch (...) {
      wd().execute("cancelAnimationFrame(window.e2eRepaint); document.getElementById('e2e-repaint').remove();");
      throw;
    }
    wd().execute("cancelAnimationFrame(window.e2eRepaint); document.getElementById('e2e-repaint').remove();");
    std::filesystem::create_directories(path.parent_path());
    verandel::testing::write_file(path, png);
    return png;
  }

  // What the page shows that may hold a form back: field messages, an open
  // question, the form's values. For a failure's message.
  std::string page_state() {
    return wd().execute(
        "return [...document.querySelectorAll('.field-error')].filter(e => e.textContent)"
        "  .map(e => e.id + ': ' + e.textContent).join(' | ') +"
        " ' | ask: ' + (document.getElementById('ask-dialog').open ?"
        "   document.getElementById('ask-question').textContent : '-') +"
        " ' | prompt: ' + (document.getElementById('prompt-dialog').open ?"
        "   document.getElementById('prompt-question').textContent : '-') +"
        " ' | pay: ' + ['pay-bien', 'pay-loc', 'pay-mois', 'pay-annee', 'pay-montant']"
        "   .map(id => document.getElementById(id).value).join(' / ');").template get<std::string>();
  }
  // A found element as a script's argument.
  static nlohmann::json element_arg(const std::string& element) {
    return {{"element-6066-11e4-a52f-4a9b1b9a3f0a", element}};
  }
  // The rows drawn under `region` (the tables' `.table-row`, the short
  // lists' `.pay-row`), each as one line: a table row's cells joined by
  // " · " without its actions, a short list's row as its text.
  std::vector<std::string> row_lines(const std::string& region) {
    return wd().execute(
        "return [...document.querySelectorAll(arguments[0])].map((row) =>"
        "  row.classList.contains('table-row')"
        "    ? [...row.children].filter((c) => !c.classList.contains('cell-actions'))"
        "        .map((c) => c.textContent).join(' · ')"
        "    : row.textContent);",
        nlohmann::json::array({region + " .table-row, " + region + " .pay-row"}));
  }
  // The first row's line under `region` ("" when none).
  std::string first_row(const std::string& region) {
    const std::vector<std::string> lines = row_lines(region);
    return lines.empty() ? "" : lines.front();
  }
  // The row under `region` whose line holds `needle` ("" when none).
  std::string row_with(const std::string& region, const std::string& needle) {
    const std::vector<std::string> rows = wd().find_all(region + " .table-row, " + region + " .pay-row");
    const std::vector<std::string> lines = row_lines(region);
    for (std::size_t i = 0; i < rows.size() && i < lines.size(); ++i) {
      if (lines[i].find(needle) != std::string::npos) return rows[i];
    }
    return "";
  }

  // Calls a command through the page's bridge: {"ok": value} or {"error": text}.
  nlohmann::json invoke(const std::string& name, const nlohmann::json& args) {
    return wd().execute_async(
        "const [name, args, done] = arguments;"
        "window.verandel.invoke(name, args).then(v => done({ok: v}), e => done({error: e}));",
        nlohmann::json::array({name, args}));
  }
};

}  // namespace verandel::e2e
