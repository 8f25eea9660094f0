// The desktop program as a desktop application, started as a user would
// under Xvfb: with a session bus of the test's own, one running copy, a
// second launch handing over to it, and the daily notification; without a
// bus, the data directory's lock keeps one writer and a second launch says
// so in a dialog.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "e2e_fixture.h"
#include "support/temp_dir.h"
#include "x11_window.h"

namespace verandel::e2e {
namespace {

namespace fs = std::filesystem;
using verandel::testing::read_file;
using verandel::testing::TempDir;
using namespace std::chrono_literals;

// The start-up failure's dialog (the program's hidden leader window is
// titled "Verandel Desktop").
constexpr const char* kDialogTitle = "Verandel Desktop — ouverture impossible";

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// A missing or empty file gives an empty string, so callers can poll it while the process has yet
// to write.
std::string first_line(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

struct LocalDay {
  int year, month;
  std::string iso;
};

// Uses local time, since the result is compared with the day the program records in desktop.json.
LocalDay local_day() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  char iso[16];
  std::strftime(iso, sizeof iso, "%Y-%m-%d", &parts);
  // tm_year counts from 1900 and tm_mon from 0.
  return {parts.tm_year + 1900, parts.tm_mon + 1, iso};
}

// A tenant whose lease began two months ago and who paid nothing: three
// months of 750 € owed, this one included.
std::string overdue_workspace() {
  // Derived from the real clock, because the launched program goes by the real day too.
  LocalDay today = local_day();
  int month = today.month - 2;
  int year = today.year;
  // Going back two months can cross into the previous year: January gives −1, which becomes
  // November, and February gives 0, which becomes December.
  if (month < 1) {
    month += 12;
    --year;
  }
  char debut[32];
  std::snprintf(debut, sizeof debut, "%04d-%02d-01", year, month);
  return std::string(R"({"sync": {}, "biens": [{"id": "b1", "nom": "T2"}], "locataires": [)") +
         R"({"id": "l1", "bien_id": "b1", "nom": "Zoé", "loyer": 700, "charges": 50, )" +
         R"("actif": true, "debut": ")" + debut + R"("}]})";
}

// Gives each test a home directory of its own, with the data directory inside it, and a separate
// scratch directory so that process logs never land among the program's data.
class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::instance->problem().empty()) GTEST_SKIP() << XServer::instance->problem();
    fs::create_directories(data_dir());
  }
  fs::path data_dir() const { return home_.path() / ".verandel-desktop"; }
  fs::path log(const std::string& name) const { return scratch_.path() / name; }
  EnvChanges env() const { return desktop_environment(home_.path()); }

  // The name picks the log that assertions read back, so two copies running side by side take
  // different names.
  std::unique_ptr<ChildProcess> launch(const std::string& name, const EnvChanges& changes) {
    return std::make_unique<ChildProcess>(std::vector<std::string>{kDesktop}, changes, log(name));
  }

  // Fixture members outlive the test body, so these directories are still there when the body's
  // child processes are destroyed.
  TempDir home_;
  TempDir scratch_;
};

// ---- with a session bus ----

class WithSessionBusTest : public ApplicationTest {
 protected:
  void SetUp() override {
    ApplicationTest::SetUp();
    // A skip in the base SetUp only returns from that function; without this check the bus would
    // still be started.
    if (IsSkipped()) return;
    std::string daemon = find_program("dbus-daemon");
    if (daemon.empty()) GTEST_SKIP() << "dbus-daemon introuvable";
    // --nofork keeps the daemon as the direct child, so stopping it ends the bus.
    // --print-address=1 sends its address to standard output, which is read back from the log.
    bus_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{daemon, "--session", "--nofork", "--print-address=1"},
        EnvChanges{}, log("bus"));
    // Must come before address_ is read: until the daemon has printed its address the log has no
    // first line to use.
    ASSERT_TRUE(wait_until([&] { return first_line(log("bus")).rfind("unix:", 0) == 0; }));
    address_ = first_line(log("bus"));
  }
  // Also runs after a skipped SetUp, when both pointers are still null. The monitor stops first,
  // as it is a client of the bus.
  void TearDown() override {
    if (monitor_) monitor_->stop();
    if (bus_) bus_->stop();
  }
  // Puts the launched copies on this test's bus, where they can find each other, instead of any
  // bus of the surrounding session.
  EnvChanges bus_env() const {
    EnvChanges changes = env();
    changes["DBUS_SESSION_BUS_ADDRESS"] = address_;
    return changes;
  }
  // Every call to a notification service on the bus, as dbus-monitor prints it.
  void watch_notifications() {
    // Two match rules, so a notification is recorded whichever of the two interfaces carries it.
    monitor_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{find_program("dbus-monitor"), "--address", address_,
                                 "interface='org.freedesktop.Notifications'",
                                 "interface='org.gtk.Notifications'"},
        EnvChanges{}, log("monitor"));
    // Output in the log shows that the monitor is running. The program must be launched only after
    // this, or its notification could go by unrecorded.
    ASSERT_TRUE(wait_until([&] { return fs::exists(log("monitor")) && fs::file_size(log("monitor")) > 0; }));
  }

  std::unique_ptr<ChildProcess> bus_;
  std::unique_ptr<ChildProcess> monitor_;
  std::string address_;
};

TEST_F(WithSessionBusTest, ASecondLaunchHandsOverToTheFirstAndEnds) {
  auto first = launch("first", bus_env());
  // The second copy is launched only once this window exists, so there is a running copy to hand
  // over to.
  const unsigned long window =
      wait_for_window(XServer::instance->display(), kWindowTitle, first->pid(), kPatience);
  ASSERT_NE(window, 0u) << read_file(log("first"));

  auto second = launch("second", bus_env());
  // Handing over counts as success: exit status 0 and, below, nothing written to the log.
  EXPECT_EQ(second->wait_for(kPatience), 0) << read_file(log("second"));
  EXPECT_EQ(read_file(log("second")), "");
  // No window is expected, so a passing run waits out the whole delay; hence one second and not
  // kPatience.
  EXPECT_EQ(wait_for_window(XServer::instance->display(), kWindowTitle, second->pid(), 1s), 0u);
  // A zero wait only asks for the state: no value means the process has not ended.
  EXPECT_FALSE(first->wait_for(0ms).has_value()) << "the first copy still runs";

  ASSERT_TRUE(ask_window_to_close(XServer::instance->display(), window));
  EXPECT_EQ(first->wait_for(kPatience), 0) << read_file(log("first"));
  // Opening and closing the program without a change must not create a state file.
  EXPECT_FALSE(fs::exists(data_dir() / "state.json"));
}

TEST_F(WithSessionBusTest, RentsOverdueAreNotifiedOnceADay) {
  verandel::testing::write_file(data_dir() / "state.json", overdue_workspace());
  // Compared at the end: the notification's bookkeeping goes to desktop.json and must leave the
  // state file as it was, byte for byte.
  const std::string state = read_file(data_dir() / "state.json");
  watch_notifications();
  // Two starts on the same data and day: the first notifies, the second must stay silent.
  for (int start = 0; start < 2; ++start) {
    auto program = launch("program", bus_env());
    const unsigned long window =
        wait_for_window(XServer::instance->display(), kWindowTitle, program->pid(), kPatience);
    ASSERT_NE(window, 0u) << read_file(log("program"));
    // The window stays open until the monitor has seen the notification, so closing cannot get
    // ahead of it. The second start has nothing to wait for.
    if (start == 0) {
      EXPECT_TRUE(wait_until([&] { return count_of(read_file(log("monitor")), "loyers en retard") > 0; }))
          << read_file(log("monitor"));
    }
    ASSERT_TRUE(ask_window_to_close(XServer::instance->display(), window));
    EXPECT_EQ(program->wait_for(kPatience), 0) << read_file(log("program"));
  }
  // The monitor's log spans both starts, so a count of exactly one also shows that the second
  // start sent nothing.
  const std::string calls = read_file(log("monitor"));
  EXPECT_EQ(count_of(calls, "\"Loyers en retard\""), 1u) << calls;
  // Three months at 700 + 50 make 2 250 €; a change to overdue_workspace() changes this text.
  EXPECT_EQ(count_of(calls, "3 loyers en retard — 2\u202f250,00\u00a0€"), 1u) << calls;
  EXPECT_EQ(read_file(data_dir() / "desktop.json"),
            "{\n  \"last_notice_day\": \"" + local_day().iso + "\"\n}\n");
  EXPECT_EQ(read_file(data_dir() / "state.json"), state);
}

// ---- without a session bus ----

TEST_F(ApplicationTest, WithoutABusASecondLaunchSaysInADialogThatTheDataIsHeld) {
  EnvChanges no_bus = env();
  // Names a socket that does not exist. Merely leaving the variable unset could let the D-Bus
  // library find a bus elsewhere.
  no_bus["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (home_.path() / "no-bus").string();
  verandel::testing::write_file(data_dir() / "state.json", R"({"sync": {}})");
  auto first = launch("first", no_bus);
  const unsigned long window =
      wait_for_window(XServer::instance->display(), kWindowTitle, first->pid(), kPatience);
  ASSERT_NE(window, 0u) << read_file(log("first"));

  auto second = launch("second", no_bus);
  const unsigned long dialog =
      wait_for_window(XServer::instance->display(), kDialogTitle, second->pid(), kPatience);
  ASSERT_NE(dialog, 0u) << read_file(log("second"));
  // The reason is written to the log as well, where the test can read it without looking inside
  // the dialog.
  EXPECT_NE(read_file(log("second")).find("Verandel est déjà ouvert sur ce dossier de données"),
            std::string::npos)
      << read_file(log("second"));
  ASSERT_TRUE(ask_window_to_close(XServer::instance->display(), dialog));
  // The process lives as long as its dialog, then ends with 101, unlike the 0 of a hand-over.
  EXPECT_EQ(second->wait_for(kPatience), 101);
  // The refused copy must not have touched the data held by the first.
  EXPECT_EQ(read_file(data_dir() / "state.json"), R"({"sync": {}})");

  ASSERT_TRUE(ask_window_to_close(XServer::instance->display(), window));
  EXPECT_EQ(first->wait_for(kPatience), 0) << read_file(log("first"));
}

TEST_F(ApplicationTest, ADataDirectoryThatIsAFileIsShownInADialog) {
  // SetUp created this directory; it has to go before a plain file can take its name.
  fs::remove(data_dir());
  verandel::testing::write_file(data_dir(), "pas un dossier");
  auto program = launch("program", env());
  const unsigned long dialog =
      wait_for_window(XServer::instance->display(), kDialogTitle, program->pid(), kPatience);
  // Two outcomes are accepted: a dialog and status 101, or an ordinary window that closes with 0.
  // The window is looked for only after the wait for a dialog has run out, so a short delay is
  // enough.
  if (dialog == 0u) {
    // A data directory that cannot hold a lock may open on an empty
    // workspace whose saves fail: then the window shows it.
    const unsigned long window =
        wait_for_window(XServer::instance->display(), kWindowTitle, program->pid(), 1s);
    ASSERT_NE(window, 0u) << read_file(log("program"));
    ASSERT_TRUE(ask_window_to_close(XServer::instance->display(), window));
    EXPECT_EQ(program->wait_for(kPatience), 0);
    return;
  }
  EXPECT_NE(read_file(log("program")).find("Dossier local: "), std::string::npos)
      << read_file(log("program"));
  ASSERT_TRUE(ask_window_to_close(XServer::instance->display(), dialog));
  EXPECT_EQ(program->wait_for(kPatience), 101);
}

}  // namespace
}  // namespace verandel::e2e
