// verandel-bridge driven as scripts drive it: JSON lines in, JSON lines out,
// on a temporary HOME.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "store/json_reader.h"
#include "support/temp_dir.h"

namespace verandel {
namespace {

using nlohmann::json;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Starts the bridge as a new process on each call to run, with its standard input and output tied
// to two files in the fixture's temporary directory. HOME lies in the same directory, so calls
// within one test share a workspace, while each test begins with an empty one. The tests check
// that a bad request gets an error line without ending the process, that records saved by one
// process are read by the next, and that an unreadable state file is kept byte for byte.
class BridgeTest : public ::testing::Test {
 protected:
  // Runs the bridge on `input`; returns its output lines and exit status.
  std::vector<std::string> run(const std::string& input, int* status = nullptr) {
    const auto in = tmp_.path() / "in.jsonl";
    const auto out = tmp_.path() / "out.jsonl";
    write_file(in, input);
    // APPDATA is taken out of the environment so that an inherited value cannot count; the tests
    // look for data under HOME alone. The single quotes let the paths hold spaces.
    const std::string command = "env -u APPDATA HOME='" + home().string() + "' '" +
                                VERANDEL_BRIDGE_PATH + "' < '" + in.string() + "' > '" +
                                out.string() + "'";
    const int rc = std::system(command.c_str());
    // std::system gives a wait status, not the exit code: a program ending with 3 yields 768 on
    // Linux.
    if (status) *status = WEXITSTATUS(rc);
    std::vector<std::string> lines;
    std::istringstream text(read_file(out));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }
  static json parsed(const std::string& line) {
    auto value = parse_json(line);
    EXPECT_TRUE(value.ok()) << line;
    // ASSERT macros cannot be used in a function that returns a value, so a line that fails to
    // parse becomes a null json; the callers' lookups then fail their own checks.
    return value.ok() ? *value : json();
  }
  std::filesystem::path home() const { return tmp_.path() / "home"; }

  TempDir tmp_;
};

TEST_F(BridgeTest, AnswersOneLinePerRequestAndGoesOnAfterErrors) {
  int status = -1;
  const auto lines = run(
      "{\"cmd\":\"load_workspace\"}\n"
      "{\"cmd\":\"save_bien\",\"args\":{\"payload\":{\"id\":\"b1\",\"nom\":\"T2 Gare\"}}}\n"
      "not json\n"
      "[1,2]\n"
      "{\"cmd\":\"nope\",\"args\":{}}\n"
      "{\"cmd\":\"delete_bien\",\"args\":{\"id\":3}}\n"
      "{\"cmd\":\"load_workspace\",\"args\":[]}\n"
      "{\"cmd\":\"save_bien\",\"args\":{\"payload\":{\"id\":\"b\",\"nom\":\"x\",\"surface\":1e400}}}\n"
      "{\"cmd\":\"load_workspace\",\"args\":{}}\n",
      &status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(parsed(lines[0])["ok"]["biens"], json::array());
  EXPECT_EQ(parsed(lines[1])["ok"]["biens"][0]["id"], "b1");
  for (int i : {2, 3, 4, 5, 6, 7}) EXPECT_TRUE(parsed(lines[i]).contains("err")) << lines[i];
  EXPECT_EQ(parsed(lines[4])["err"], "Commande inconnue : nope");
  EXPECT_NE(parsed(lines[7])["err"].get<std::string>().find("number out of range"),
            std::string::npos);
  // Still only b1: the save refused for its surface left no record behind.
  EXPECT_EQ(parsed(lines[8])["ok"]["biens"].size(), 1u);
  for (const auto& line : lines) EXPECT_EQ(line.find('\n'), std::string::npos);
}

TEST_F(BridgeTest, LoadsTheSavedWorkspaceAtStart) {
  run("{\"cmd\":\"save_bien\",\"args\":{\"payload\":{\"id\":\"b1\",\"nom\":\"Studio\"}}}\n");
  const std::string saved = read_file(home() / ".verandel-desktop" / "state.json");
  ASSERT_FALSE(saved.empty());
  const auto lines = run("{\"cmd\":\"load_workspace\"}\n");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(parsed(lines[0])["ok"]["biens"][0]["nom"], "Studio");
  EXPECT_EQ(read_file(home() / ".verandel-desktop" / "state.json"), saved);
}

TEST_F(BridgeTest, UnreadableStateFileGivesTheDefaultWorkspaceAndIsKept) {
  std::filesystem::create_directories(home() / ".verandel-desktop");
  write_file(home() / ".verandel-desktop" / "state.json", "{\"sync\": {}, oops");
  // The save after the load matters: it writes a state.json, and the text that could not be read
  // must survive that.
  const auto lines = run(
      "{\"cmd\":\"load_workspace\"}\n"
      "{\"cmd\":\"save_bien\",\"args\":{\"payload\":{\"id\":\"\",\"nom\":\"Neuf\"}}}\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(parsed(lines[0])["ok"]["sync"]["base_url"], kDefaultSiteUrl);
  int kept = 0;
  for (const auto& e : std::filesystem::directory_iterator(home() / ".verandel-desktop"))
    if (e.path().filename().string().starts_with("state.json.unreadable-")) {
      EXPECT_EQ(read_file(e.path()), "{\"sync\": {}, oops");
      ++kept;
    }
  EXPECT_EQ(kept, 1);
}

}  // namespace
}  // namespace verandel
