#include "bridge/page_request.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bridge/dispatcher.h"
#include "site/site_request.h"
#include "support/json_value.h"
#include "support/temp_dir.h"

namespace verandel {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::value_of;

// A page request decoded, then run by the dispatcher as the window does.
CommandResult answer_page_request(std::string_view request, Context& ctx) {
  Result<PageRequest> decoded = decode_page_request(request);
  if (!decoded) return fail(decoded.error());
  return dispatch(decoded->name, decoded->args, ctx);
}

class BridgeRequestTest : public ::testing::Test {
 protected:
  TempDir home;
  ScopedEnv home_env{"HOME", home.path().string()};
  ScopedEnv appdata_env{"APPDATA", std::nullopt};
  Held held{Workspace{}};
  HelperSiteLink site;
  Context ctx{held, site};
};

TEST_F(BridgeRequestTest, MalformedRequestsAreRefusedBeforeAnyCommand) {
  struct Case {
    const char* request;
    const char* error;
  };
  const Case cases[] = {
      {"[]", "Requête invalide : nom de commande attendu"},
      {"{}", "Requête invalide : nom de commande attendu"},
      {R"({"name":3,"args":{}})", "Requête invalide : nom de commande attendu"},
      {R"({"name":"load_workspace","args":[1]})",
       "Requête invalide : les arguments de load_workspace doivent former un objet"},
      {R"({"name":"delete_bien","args":"x"})",
       "Requête invalide : les arguments de delete_bien doivent former un objet"},
  };
  for (const Case& c : cases) {
    CommandResult answer = answer_page_request(c.request, ctx);
    ASSERT_FALSE(answer.ok()) << c.request;
    EXPECT_EQ(answer.error(), c.error) << c.request;
  }
  CommandResult broken = answer_page_request("{", ctx);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().rfind("Requête invalide : ", 0), 0u) << broken.error();
  EXPECT_FALSE(std::filesystem::exists(home.path() / ".verandel-desktop"));
}

TEST_F(BridgeRequestTest, CommandsRunWithOrWithoutArguments) {
  for (const char* request : {R"({"name":"load_workspace","args":{}})",
                              R"({"name":"load_workspace","args":null})",
                              R"({"name":"load_workspace"})"}) {
    CommandResult answer = answer_page_request(request, ctx);
    ASSERT_TRUE(answer.ok()) << request << ": " << answer.error();
    EXPECT_TRUE(value_of(*answer).is_object());
    EXPECT_TRUE(value_of(*answer)["biens"].is_array());
  }
}

TEST_F(BridgeRequestTest, DispatcherErrorsComeBackAsTheirText) {
  CommandResult unknown = answer_page_request(R"({"name":"Load_workspace","args":{}})", ctx);
  ASSERT_FALSE(unknown.ok());
  EXPECT_NE(unknown.error().find("Load_workspace"), std::string::npos) << unknown.error();

  CommandResult missing = answer_page_request(R"({"name":"delete_bien","args":{}})", ctx);
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("delete_bien"), std::string::npos) << missing.error();
  EXPECT_NE(missing.error().find("id"), std::string::npos) << missing.error();
}

TEST_F(BridgeRequestTest, ARecordSavedThroughTheBridgeIsInTheAnswer) {
  CommandResult saved = answer_page_request(
      R"({"name":"save_bien","args":{"payload":{"id":"","nom":"T2 <Montpellier> & \"co\""}}})",
      ctx);
  ASSERT_TRUE(saved.ok()) << saved.error();
  ASSERT_EQ(value_of(*saved)["biens"].size(), 1u);
  EXPECT_EQ(value_of(*saved)["biens"][0]["nom"], "T2 <Montpellier> & \"co\"");
  EXPECT_TRUE(std::filesystem::exists(home.path() / ".verandel-desktop" / "state.json"));
}

}  // namespace
}  // namespace verandel
