// The Debian package, made from this build by cpack, unpacked into a scratch
// root (dpkg-deb -x) and looked at as a desktop and its tools look at it;
// then the installed program itself is started under Xvfb and reaches the
// site through its installed helper.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "e2e_process.h"
#include "support/fake_site.h"
#include "support/temp_dir.h"
#include "x11_window.h"

namespace verandel::e2e {
namespace {

namespace fs = std::filesystem;
using verandel::testing::FakeSite;
using verandel::testing::NoProxyEnv;
using verandel::testing::read_file;
using verandel::testing::TempDir;
using verandel::testing::write_file;

// Packs the build into a .deb once for the group, unpacks it into a temporary root, and checks the
// result from outside with the tools a Debian system would use. SetUpTestSuite does the packing
// and records a failure as text instead of stopping. SetUp then turns that text into a failure of
// each test, so no body runs on a half-made tree. The tests read the shared package and root
// without changing them, so their order does not matter. The last one also starts the unpacked
// program against a fake site.
const std::string kBuildDir = VERANDEL_BUILD_DIR;
constexpr const char* kPing = "/api/desktop/immo/ping";
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The status stays -1 when the command could not be started or was ended by a signal, so a check
// against 0 fails in those cases too.
struct Ran {
  int status = -1;
  std::string output;  // standard output and error
};

// The command is one string handed to a shell, which is why callers put paths in single quotes.
// The redirection is appended to the text, so in a chain such as "cd … && cpack …" it covers the
// last command.
Ran run(const std::string& command) {
  Ran ran;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return ran;
  char buffer[4096];
  // Read to the end before pclose: a tool that writes more than the pipe holds would otherwise
  // still be blocked on its output.
  std::size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) ran.output.append(buffer, got);
  const int status = pclose(pipe);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

// A PNG's width and height, from its header.
std::pair<int, int> png_size(const fs::path& file) {
  const std::string bytes = read_file(file);
  // A PNG opens with an 8-byte signature, then a chunk length and type of 4 bytes each, so the
  // width is at 16 and the height at 20, and 24 bytes are the least needed. {0, 0} matches no
  // expected icon size.
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  const auto be32 = [&](std::size_t at) {
    int value = 0;
    // The cast matters for bytes of 128 and more where char is signed: 00 00 00 80 must give 128,
    // not -128. Likewise 00 00 01 00 gives 256.
    for (std::size_t i = at; i < at + 4; ++i) value = value * 256 + static_cast<unsigned char>(bytes[i]);
    return value;
  };
  return {be32(16), be32(20)};
}

class PackageTest : public ::testing::Test {
 protected:
  // An empty problem means that deb and root are both usable; otherwise it carries the output of
  // the tool that failed.
  struct Built {
    TempDir out;
    TempDir root;
    fs::path deb;
    std::string problem;
  };
  // Returned by reference so that the suite's set-up can fill the pointer and its tear-down can
  // release it.
  static std::unique_ptr<Built>& built() {
    static std::unique_ptr<Built> shared;
    return shared;
  }

  // One package for the whole group, made as a packager makes it.
  static void SetUpTestSuite() {
    built() = std::make_unique<Built>();
    Built& b = *built();
    // cpack runs inside the scratch directory because the .deb is looked for there afterwards.
    const Ran cpack = run("cd '" + b.out.path().string() + "' && cpack -G DEB --config '" +
                          kBuildDir + "/CPackConfig.cmake'");
    for (const auto& entry : fs::directory_iterator(b.out.path())) {
      if (entry.path().extension() == ".deb") b.deb = entry.path();
    }
    // A cpack that ends with 0 but leaves no .deb counts as a failure too. The return keeps
    // dpkg-deb from being given an empty path.
    if (cpack.status != 0 || b.deb.empty()) {
      b.problem = "cpack: " + cpack.output;
      return;
    }
    // The -x option only extracts the files: it needs no root rights, runs no maintainer script
    // and leaves the system's package database alone.
    const Ran unpack = run("dpkg-deb -x '" + b.deb.string() + "' '" + b.root.path().string() + "'");
    if (unpack.status != 0) b.problem = "dpkg-deb: " + unpack.output;
  }
  static void TearDownTestSuite() { built().reset(); }

  // A fatal failure in SetUp makes GoogleTest skip the test body, and the message shows the tool's
  // own output.
  void SetUp() override { ASSERT_EQ(built()->problem, ""); }

  fs::path root() const { return built()->root.path(); }
  fs::path usr() const { return root() / "usr"; }
};

TEST_F(PackageTest, InstallsWhatADesktopLooksFor) {
  for (const char* file :
       {"bin/verandel-desktop", "bin/verandel-bridge",
        "libexec/verandel-desktop/verandel-site-request",
        "share/applications/fr.verandel.Desktop.desktop",
        "share/icons/hicolor/scalable/apps/fr.verandel.Desktop.svg",
        "share/metainfo/fr.verandel.Desktop.metainfo.xml", "share/man/man1/verandel-bridge.1.gz"}) {
    EXPECT_TRUE(fs::is_regular_file(usr() / file)) << file;
  }
  for (const int size : kIconSizes) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    // The directory name and the pixels must agree: 48x48 has to hold an image of 48 by 48.
    EXPECT_EQ(png_size(usr() / "share/icons/hicolor" / name / "apps/fr.verandel.Desktop.png"),
              std::make_pair(size, size))
        << name;
  }
  // Only what a user runs: never the automation build nor a test program.
  std::vector<std::string> programs;
  for (const auto& entry : fs::directory_iterator(usr() / "bin"))
    programs.push_back(entry.path().filename().string());
  // Directory order is unspecified, so the names are sorted before they are compared with the
  // exact list.
  std::sort(programs.begin(), programs.end());
  EXPECT_EQ(programs, (std::vector<std::string>{"verandel-bridge", "verandel-desktop"}));
  for (const char* program : {"bin/verandel-desktop", "bin/verandel-bridge",
                              "libexec/verandel-desktop/verandel-site-request"}) {
    EXPECT_EQ(fs::status(usr() / program).permissions() & fs::perms::owner_exec,
              fs::perms::owner_exec)
        << program;
  }
}

TEST_F(PackageTest, TheDesktopEntryAndTheMetainfoPassTheirValidators) {
  const Ran entry =
      run("desktop-file-validate '" + (usr() / "share/applications/fr.verandel.Desktop.desktop").string() + "'");
  EXPECT_EQ(entry.status, 0) << entry.output;
  // The validator can print warnings and still exit with 0, so its silence is checked as well.
  EXPECT_EQ(entry.output, "");
  // With --strict, warnings fail the validation too; --no-net keeps the result independent of the
  // network.
  const Ran metainfo = run("appstreamcli validate --no-net --strict '" +
                           (usr() / "share/metainfo/fr.verandel.Desktop.metainfo.xml").string() + "'");
  EXPECT_EQ(metainfo.status, 0) << metainfo.output;
  const std::string text = read_file(usr() / "share/metainfo/fr.verandel.Desktop.metainfo.xml");
  EXPECT_NE(text.find("<launchable type=\"desktop-id\">fr.verandel.Desktop.desktop</launchable>"),
            std::string::npos);
  EXPECT_NE(text.find("<summary>Gestion locative locale, sur votre poste</summary>"),
            std::string::npos);
}

TEST_F(PackageTest, DeclaresWhatItNeedsFromDebian) {
  const Ran depends = run("dpkg-deb -f '" + built()->deb.string() + "' Depends");
  ASSERT_EQ(depends.status, 0) << depends.output;
  for (const char* package : {"libgtk-3-0", "libwebkit2gtk-4.1-0", "libcurl4", "libbrotli1",
                              "libuuid1", "ca-certificates"}) {
    // Searching for a part of the text lets version constraints and suffixes through, such as
    // libcurl4t64 for libcurl4.
    EXPECT_NE(depends.output.find(package), std::string::npos) << depends.output;
  }
  const Ran name = run("dpkg-deb -f '" + built()->deb.string() + "' Package Architecture");
  // Asked for one field, dpkg-deb prints the bare value; asked for two, it prefixes each with its
  // name, hence this form.
  EXPECT_EQ(name.output, "Package: verandel-desktop\nArchitecture: amd64\n");
}

TEST_F(PackageTest, TheBridgeIsADocumentedTool) {
  const Ran help = run("'" + (usr() / "bin/verandel-bridge").string() + "' --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("Usage : verandel-bridge", 0), 0u) << help.output;
  EXPECT_NE(help.output.find("import_sauvegarde"), std::string::npos);
  const Ran unknown = run("'" + (usr() / "bin/verandel-bridge").string() + "' --aide");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.output,
            "verandel-bridge : option inconnue « --aide » (verandel-bridge --help pour l’aide).\n");
  const Ran manual = run("gzip -dc '" + (usr() / "share/man/man1/verandel-bridge.1.gz").string() + "'");
  EXPECT_EQ(manual.status, 0);
  EXPECT_EQ(manual.output.rfind(".TH VERANDEL-BRIDGE 1", 0), 0u);
  // Both list every command of the table, the manual one paragraph each.
  std::size_t listed = 0;
  const std::size_t commands = manual.output.find(".SH COMMANDES");
  ASSERT_NE(commands, std::string::npos) << manual.output;
  // If no OPTIONS heading follows, the length is larger than what remains and substr stops at the
  // end of the manual.
  const std::string section =
      manual.output.substr(commands, manual.output.find(".SH OPTIONS") - commands);
  for (std::size_t at = section.find(".TP\n.B "); at != std::string::npos;
       at = section.find(".TP\n.B ", at + 1)) {
    // The marker ".TP\n.B " is 7 characters long, so the command's name starts right after it and
    // runs to the end of that line.
    const std::size_t start = at + 7;
    const std::string name = section.substr(start, section.find('\n', start) - start);
    EXPECT_NE(help.output.find("  " + name), std::string::npos) << name;
    ++listed;
  }
  // Without a minimum, a change in the manual's markup could make the loop match nothing and still
  // pass.
  EXPECT_GE(listed, 29u) << manual.output;
  for (const char* name : {"export_annee", "bilan_annee", "reviser_loyer", "afficher_export"}) {
    EXPECT_NE(manual.output.find(std::string(".B ") + name + "\n"), std::string::npos) << name;
  }
}

// Started from where the package put it, the program shows its window, and
// its page pings the site through the helper installed beside it.
TEST_F(PackageTest, TheInstalledProgramStartsAndReachesTheSite) {
  if (!XServer::instance->problem().empty()) GTEST_SKIP() << XServer::instance->problem();
  NoProxyEnv no_proxy;
  FakeSite site;
  site.on(kPing, {200, R"({"contract":"immo-desktop-v1"})"});
  TempDir home;
  fs::create_directories(home.path() / ".verandel-desktop");
  // The settings must be in place before the program starts. They lead it to the fake site, and
  // the token checked below can only come from here.
  write_file(home.path() / ".verandel-desktop" / "state.json",
             R"({"sync":{"base_url":")" + site.base_url() + R"(","token":"jeton-paquet"}})");
  ChildProcess program({(usr() / "bin/verandel-desktop").string()}, desktop_environment(home.path()),
                       home.path() / "program.log");
  ASSERT_TRUE(program.started());
  const unsigned long window =
      wait_for_window(XServer::instance->display(), kWindowTitle, program.pid(), kPatience);
  ASSERT_NE(window, 0u) << read_file(home.path() / "program.log");
  // The request comes from another process at a time of its own, so it is waited for; the log
  // explains a failure.
  ASSERT_TRUE(wait_until([&] { return !site.requests().empty(); }))
      << read_file(home.path() / "program.log");
  EXPECT_EQ(site.requests()[0].target, kPing);
  EXPECT_EQ(site.requests()[0].header("X-Verandel-Desktop-Token"), "jeton-paquet");
  ASSERT_TRUE(ask_window_to_close(XServer::instance->display(), window));
  // An exit status of 0 shows that the program ended by itself after the request to close.
  EXPECT_EQ(program.wait_for(kPatience), 0);
}

}  // namespace
}  // namespace verandel::e2e
