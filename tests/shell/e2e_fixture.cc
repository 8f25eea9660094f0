/*
 * Starts the processes the end-to-end tests run on and waits until they answer. XServer::SetUp
 * launches Xvfb and keeps the display number it reports; desktop_environment passes that number on
 * to WebKitWebDriver, which each Session starts on its own HOME before asking it for a session.
 * SetUp must therefore run before the first Session is built. A missing program or a service that
 * doesn't answer leaves a text in problem, which the fixture turns into skipped tests.
 */
#include "e2e_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <thread>

namespace verandel::e2e {

namespace fs = std::filesystem;

void XServer::SetUp() {
  std::string xvfb = find_program("Xvfb");
  if (xvfb.empty()) return void(problem_ = "Xvfb introuvable");
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return void(problem_ = "pipe");
  server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0",
                               "1920x1200x24", "-nolisten", "tcp", "-noreset"},
      EnvChanges{}, logs_.path() / "xvfb.log", fds[1]);
  // With our copy of the write end closed, the read ends as soon as Xvfb exits, instead of waiting
  // for the timeout.
  close(fds[1]);
  display_ = read_display_number(fds[0]);
  close(fds[0]);
  if (display_.empty()) problem_ = "Xvfb n'a pas donné de numéro d'affichage";
}

// Reads up to the newline, waiting at most 20 seconds for each byte; "99" becomes ":99".
std::string XServer::read_display_number(int fd) {
  std::string number;
  pollfd wait{fd, POLLIN, 0};
  char c;
  while (poll(&wait, 1, 20000) > 0 && read(fd, &c, 1) == 1 && c != '\n') number += c;
  return number.empty() ? "" : ":" + number;
}

// Registered during static initialisation, so before the tests run; googletest owns the object and
// deletes it.
XServer* XServer::instance =
    static_cast<XServer*>(::testing::AddGlobalTestEnvironment(new XServer));

EnvChanges desktop_environment(const fs::path& home) {
  return {{"DISPLAY", XServer::instance->display()},
          {"HOME", home.string()},
          {"APPDATA", std::nullopt},
          {"WAYLAND_DISPLAY", std::nullopt},
          {"XDG_CACHE_HOME", std::nullopt},
          {"XDG_DATA_HOME", std::nullopt},
          {"XDG_CONFIG_HOME", std::nullopt},
          {"GDK_BACKEND", "x11"},
          // No session bus unless a test gives one: each program runs on its
          // own, never handing over to a copy outside the test.
          {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home / ".no-session-bus").string()},
          {"NO_AT_BRIDGE", "1"}};
}

bool wait_until(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A last look, for a condition that came true during the final sleep.
  return done();
}

Session::Session(const HomeSeed& seed) {
  if (seed) seed(home.path());
  if (!XServer::instance->problem().empty()) {
    problem = XServer::instance->problem();
    return;
  }
  std::string service = find_program("WebKitWebDriver");
  if (service.empty()) {
    problem = "WebKitWebDriver introuvable";
    return;
  }
  int port = free_loopback_port();
  driver = std::make_unique<ChildProcess>(
      std::vector<std::string>{service, "--port=" + std::to_string(port), "--host=127.0.0.1"},
      desktop_environment(home.path()), XServer::instance->logs() / "webdriver.log");
  client = std::make_unique<WebDriverClient>("http://127.0.0.1:" + std::to_string(port));
  if (wait_until([&] { return client->ready(); })) {
    client->new_session(kDesktopForDriver);
  } else {
    problem = "WebKitWebDriver ne répond pas";
  }
}

Session::~Session() {
  // An exception must not leave a destructor; the driver is stopped even when the session can't be
  // closed.
  try {
    if (client) client->delete_session();
  } catch (const WebDriverError&) {
  }
  if (driver) driver->stop();
}

}  // namespace verandel::e2e
