// Saves that fail for real, below the file seam: a file-size limit and a
// full filesystem. Each scenario runs in a forked child (the limit and the
// mount must not reach the test runner) and reports what it saw as JSON.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "bridge/dispatcher.h"
#include "site/site_request.h"
#include "store/json_reader.h"
#include "store/json_writer.h"
#include "store/persist.h"
#include "support/json_value.h"
#include "support/temp_dir.h"

extern char** environ;

namespace verandel {
namespace {

using nlohmann::json;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;

// Runs `scenario` in a child process and returns the JSON it produced.
json in_child(const std::function<json()>& scenario) {
  int fds[2];
  if (::pipe(fds) != 0) return {{"child_error", std::strerror(errno)}};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string out;
    try {
      out = scenario().dump();
    } catch (const std::exception& e) {
      out = json{{"child_error", e.what()}}.dump();
    }
    for (std::string_view rest = out; !rest.empty();) {
      const ssize_t n = ::write(fds[1], rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || text.empty()) return {{"child_error", "child died"}};
  return json::parse(text);
}

json payment(const std::string& locataire, std::uint32_t mois) {
  return {{"payload",
           {{"id", ""}, {"bien_id", "b1"}, {"locataire_id", locataire}, {"mois", mois},
            {"annee", 2026}, {"montant", 700.0}, {"statut", ""}}}};
}

// A workspace whose state.json takes a few kilobytes.
AppState portfolio() {
  AppState state;
  for (int i = 0; i < 40; ++i) {
    Bien bien;
    bien.id = "b" + std::to_string(i);
    bien.nom = "Appartement " + std::to_string(i);
    bien.adresse = "12 rue de la République";
    bien.ville = "Lyon";
    state.biens.push_back(bien);
  }
  Locataire eloise;
  eloise.id = "l1";
  eloise.bien_id = "b1";
  eloise.nom = "Éloïse";
  eloise.loyer = 650.0;
  eloise.actif = true;
  state.locataires.push_back(eloise);
  return state;
}

// What a child reports after a save that the system refused, then a save
// that went through.
json failed_then_successful_save(const std::filesystem::path& state_file,
                                 const std::function<void()>& lift_fault) {
  Held held(load_workspace_file());
  HelperSiteLink site;
  Context ctx{held, site};
  json report;
  CommandResult refused = dispatch("save_paiement", payment("l1", 3), ctx);
  report["refused"] = refused ? "ok" : refused.error();
  report["file_after_refusal"] = read_file(state_file);
  Result<std::string> memory = held.with_lock(
      [](Workspace& ws) -> Result<std::string> { return write_state(ws.state); });
  report["memory_after_refusal"] = memory ? *memory : memory.error();
  lift_fault();
  CommandResult next = dispatch("save_paiement", payment("l1", 4), ctx);
  report["next"] = next ? "ok" : next.error();
  report["file_after_next"] = read_file(state_file);
  return report;
}


// A verandel-bridge kept running, asked one line at a time.
class BridgeProcess {
 public:
  explicit BridgeProcess(const std::vector<std::string>& env_and_shell = {}) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> args = {"/bin/sh", "-c"};
    std::string script;
    for (const std::string& part : env_and_shell) script += part + "; ";
    script += "exec '" VERANDEL_BRIDGE_PATH "'";
    args.push_back(script);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, "/bin/sh", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = ::fdopen(out[0], "r");
  }
  ~BridgeProcess() { finish(); }
  BridgeProcess(const BridgeProcess&) = delete;
  BridgeProcess& operator=(const BridgeProcess&) = delete;

  // The reply line to one request line, empty when the bridge ended.
  std::string ask(const std::string& line) {
    const std::string sent = line + "\n";
    if (to_ < 0 || ::write(to_, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size()))
      return {};
    char* reply = nullptr;
    std::size_t size = 0;
    const ssize_t n = from_ ? ::getline(&reply, &size, from_) : -1;
    std::string text = n > 0 ? std::string(reply, static_cast<std::size_t>(n)) : std::string();
    std::free(reply);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  // Closes its input and answers its wait status.
  int finish() {
    if (to_ >= 0) ::close(std::exchange(to_, -1));
    if (from_) ::fclose(std::exchange(from_, nullptr));
    int status = -1;
    if (pid_ > 0) ::waitpid(std::exchange(pid_, -1), &status, 0);
    return status;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  FILE* from_ = nullptr;
};

std::string save_bien_line(const std::string& id, const std::string& nom) {
  return json{{"cmd", "save_bien"}, {"args", {{"payload", {{"id", id}, {"nom", nom}}}}}}.dump();
}

std::string already_open_text(const std::filesystem::path& dir) {
  return "Verandel est déjà ouvert sur ce dossier de données (« " +
         std::filesystem::canonical(dir).string() +
         " ») : fermez l’autre fenêtre ou l’autre programme.";
}

class FaultTest : public ::testing::Test {
 protected:
  FaultTest() : home_("HOME", tmp_.path().string()), appdata_("APPDATA", std::nullopt) {}

  std::filesystem::path dir() const { return tmp_.path() / ".verandel-desktop"; }
  std::filesystem::path state_file() const { return dir() / "state.json"; }

  // The first save, made before any fault.
  std::string save_portfolio() {
    Workspace ws{portfolio()};
    EXPECT_TRUE(persist(ws));
    return read_file(state_file());
  }

  // Both payments (March refused first, April next) as memory and disk
  // should hold them.
  static void expect_months(const std::string& text, std::vector<std::uint32_t> months) {
    Result<AppState> state = read_state(text);
    ASSERT_TRUE(state.ok()) << state.error();
    std::vector<std::uint32_t> found;
    for (const Paiement& p : state->paiements) found.push_back(p.mois);
    EXPECT_EQ(found, months);
    EXPECT_EQ(state->biens, portfolio().biens);
  }

  TempDir tmp_;
  ScopedEnv home_;
  ScopedEnv appdata_;
};

TEST_F(FaultTest, FileSizeLimitRefusesTheSaveAndTheNextSaveWritesTheChange) {
  const std::string first = save_portfolio();
  ASSERT_GT(first.size(), 2048u);
  const json report = in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of killing
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit saved = limit;
    limit.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return failed_then_successful_save(state_file(), [&] { ::setrlimit(RLIMIT_FSIZE, &saved); });
  });
  ASSERT_FALSE(report.contains("child_error")) << report.dump();

  EXPECT_EQ(report["refused"], "Écriture: File too large (os error 27)");
  EXPECT_EQ(report["file_after_refusal"], first);
  expect_months(report["memory_after_refusal"].get<std::string>(), {3});
  EXPECT_EQ(report["next"], "ok");
  expect_months(report["file_after_next"].get<std::string>(), {3, 4});
  EXPECT_EQ(read_file(state_file()), report["file_after_next"]);
  EXPECT_FALSE(std::filesystem::exists(dir() / "state.json.tmp"));
}

// A small tmpfs mounted over the data directory in the child's own mount
// namespace, filled up by a ballast file that is removed afterwards.
TEST_F(FaultTest, FullFilesystemRefusesTheSaveAndTheNextSaveWritesTheChange) {
  const std::string first = save_portfolio();
  const json report = in_child([&]() -> json {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", dir().c_str(), "tmpfs", 0, "size=64k") != 0)
      return {{"skip", std::strerror(errno)}};
    testing::write_file(state_file(), first);
    const std::filesystem::path ballast = dir() / "ballast";
    {
      // Fills every free byte; the write that finds the disk full just stops.
      std::ofstream out(ballast, std::ios::binary);
      const std::string chunk(1024, 'x');
      while (out.write(chunk.data(), chunk.size()) && out.flush()) {
      }
    }
    return failed_then_successful_save(state_file(), [&] { std::filesystem::remove(ballast); });
  });
  if (report.contains("skip")) GTEST_SKIP() << "cannot mount a tmpfs here: " << report["skip"];
  ASSERT_FALSE(report.contains("child_error")) << report.dump();

  EXPECT_EQ(report["refused"], "Écriture: No space left on device (os error 28)");
  EXPECT_EQ(report["file_after_refusal"], first);
  expect_months(report["memory_after_refusal"].get<std::string>(), {3});
  EXPECT_EQ(report["next"], "ok");
  expect_months(report["file_after_next"].get<std::string>(), {3, 4});
}


// Two workspaces opened before the directory exists: the first save makes
// it and takes the lock, the other one is refused as at start.
TEST_F(FaultTest, FirstSaveOnAFreshDirectoryTakesTheLock) {
  HelperSiteLink site;
  Held first(Workspace{}), second(Workspace{});
  Context first_ctx{first, site}, second_ctx{second, site};
  ASSERT_FALSE(std::filesystem::exists(dir()));
  CommandResult saved = dispatch("save_bien", {{"payload", {{"id", "b1"}, {"nom", "Studio"}}}},
                                 first_ctx);
  ASSERT_TRUE(saved) << saved.error();
  const std::string written = read_file(state_file());
  CommandResult refused = dispatch("save_bien", {{"payload", {{"id", "b2"}, {"nom", "T3"}}}},
                                   second_ctx);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), already_open_text(dir()));
  EXPECT_EQ(read_file(state_file()), written);
  // The first keeps saving.
  EXPECT_TRUE(dispatch("save_bien", {{"payload", {{"id", "b3"}, {"nom", "T4"}}}}, first_ctx));
}

TEST_F(FaultTest, TwoBridgesOnAFreshDirectoryHaveOneWriter) {
  BridgeProcess first, second;
  ASSERT_EQ(first.ask(R"({"cmd":"load_workspace"})").substr(0, 6), "{\"ok\":");
  ASSERT_EQ(second.ask(R"({"cmd":"load_workspace"})").substr(0, 6), "{\"ok\":");
  ASSERT_FALSE(std::filesystem::exists(dir()));
  EXPECT_EQ(first.ask(save_bien_line("b1", "Studio")).substr(0, 6), "{\"ok\":");
  const json refused = json::parse(second.ask(save_bien_line("b2", "T3")));
  EXPECT_EQ(refused, json({{"err", already_open_text(dir())}}));
  EXPECT_EQ(first.ask(save_bien_line("b3", "T4")).substr(0, 6), "{\"ok\":");
  EXPECT_EQ(first.finish(), 0);
  Result<AppState> state = read_state(read_file(state_file()));
  ASSERT_TRUE(state.ok());
  ASSERT_EQ(state->biens.size(), 2u);
  EXPECT_EQ(state->biens[1].id, "b3");
  EXPECT_FALSE(std::filesystem::exists(dir() / kDataDirLockFile));
}

// A data directory path that is a regular file, or lies under one: the
// bridge starts on an empty workspace and every save says why it fails.
TEST_F(FaultTest, DataDirectoryThatIsAFileGivesAnEmptyWorkspaceWhoseSavesFail) {
  struct Case {
    std::filesystem::path file;
    std::string error;
  };
  const std::vector<Case> cases = {
      {dir(), "Dossier local: File exists (os error 17)"},
      {tmp_.path() / "home-file", "Dossier local: Not a directory (os error 20)"},
  };
  for (const Case& c : cases) {
    testing::write_file(c.file, "not a directory");
    std::vector<std::string> env;
    if (c.file != dir()) env.push_back("export HOME='" + c.file.string() + "'");
    BridgeProcess bridge(env);
    const json loaded = json::parse(bridge.ask(R"({"cmd":"load_workspace"})"));
    EXPECT_EQ(loaded["ok"]["biens"], json::array()) << loaded.dump();
    const json refused = json::parse(bridge.ask(save_bien_line("b1", "Studio")));
    EXPECT_EQ(refused, json({{"err", c.error}}));
    EXPECT_EQ(bridge.finish(), 0);
    EXPECT_EQ(read_file(c.file), "not a directory");
  }
}


// Under a file-size limit the bridge does not die of SIGXFSZ: the save
// answers its sentence and the bridge goes on.
TEST_F(FaultTest, FileSizeLimitOnTheBridgeRefusesTheSaveWithItsSentence) {
  BridgeProcess bridge({"ulimit -f 4"});
  EXPECT_EQ(bridge.ask(save_bien_line("b1", "Studio")).substr(0, 6), "{\"ok\":");
  const std::string written = read_file(state_file());
  const json refused = json::parse(bridge.ask(save_bien_line("b2", std::string(8000, 'x'))));
  EXPECT_EQ(refused, json({{"err", "Écriture: File too large (os error 27)"}}));
  // Still running: the refused change is kept in memory.
  const json loaded = json::parse(bridge.ask(R"({"cmd":"load_workspace"})"));
  EXPECT_EQ(loaded["ok"]["biens"].size(), 2u) << loaded.dump().substr(0, 200);
  EXPECT_EQ(bridge.finish(), 0);
  EXPECT_EQ(read_file(state_file()), written);
}

// What a save, a snapshot or an export left half written when the program
// was stopped goes at the next start; other files stay.
TEST_F(FaultTest, LeftoverTemporaryFilesAreRemovedAtStart) {
  save_portfolio();
  const std::vector<std::filesystem::path> leftovers = {
      dir() / "state.json.tmp",
      dir() / ".state.json.Ab12Cd",
      dir() / "snapshots" / ".state-20260101-120000.json.x1Y2z3",
      dir() / "snapshots" / ".index.json.QWErty",
      dir() / "exports" / ".verandel-20260101-120000.json.a1b2c3",
      dir() / "exports" / ".quittance-2026-03-p1.pdf.zzzzzz",
      dir() / "exports" / ".annee-2025-biens.csv.123456",
  };
  const std::vector<std::filesystem::path> kept = {
      dir() / "snapshots" / "state-20260101-120000.json",
      dir() / "exports" / "verandel-20260101-120000.json",
      dir() / "exports" / ".mes-notes.txt.abcdef",
      dir() / ".state-20260101-120000.json.short",
      dir() / "notes.json.tmp",
  };
  std::filesystem::create_directories(dir() / "snapshots");
  std::filesystem::create_directories(dir() / "exports");
  for (const auto& file : leftovers) testing::write_file(file, "{\"token\":\"secret\"}");
  for (const auto& file : kept) testing::write_file(file, "x");
  BridgeProcess bridge;
  EXPECT_EQ(bridge.ask(R"({"cmd":"load_workspace"})").substr(0, 6), "{\"ok\":");
  EXPECT_EQ(bridge.finish(), 0);
  for (const auto& file : leftovers) EXPECT_FALSE(std::filesystem::exists(file)) << file;
  for (const auto& file : kept) EXPECT_TRUE(std::filesystem::exists(file)) << file;
}

}  // namespace
}  // namespace verandel
