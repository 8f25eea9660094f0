// Saves that fail for real, below the file seam: a file-size limit and a
// full filesystem. Each scenario runs in a forked child (the limit and the
// mount must not reach the test runner) and reports what it saw as JSON.
#include <sched.h>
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
#include "support/temp_dir.h"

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

}  // namespace
}  // namespace verandel
