/*
 * Checks how a request's text becomes a command and how refusals come back. The page's requests
 * are decoded and then dispatched against a workspace whose home is a temporary directory, so a
 * test can look both at the answer and at what reached the disk. A decoding error stops the
 * request before the dispatcher, while a dispatcher error comes back as text by the same path. The
 * driver's lines go through a decoder of their own and yield the same kind of request.
 */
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
  // The decoder's text is passed on unchanged and ctx is not touched, so callers see one kind of
  // failure whichever step refused.
  if (!decoded) return fail(decoded.error());
  return dispatch(*decoded, ctx);
}

// The order of the members matters, since they are built from top to bottom: home_env needs the
// path of home, and ctx is made from held and site. They are destroyed in reverse, so ctx goes
// before what it was made from.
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
  // No data directory appears, which shows that none of the refused requests got as far as writing
  // state, not even the one naming delete_bien.
  EXPECT_FALSE(std::filesystem::exists(home.path() / ".verandel-desktop"));
}

TEST_F(BridgeRequestTest, CommandsRunWithOrWithoutArguments) {
  // An empty object, null and no args at all are equivalent for the page; the array and the string
  // in the test above are not.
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
  // Command names are case-sensitive: the capital L makes this one unknown, and the error quotes
  // it as received.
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
  // Angle brackets, ampersand and quotes come back as typed: the name is not escaped for HTML on
  // its way through.
  EXPECT_EQ(value_of(*saved)["biens"][0]["nom"], "T2 <Montpellier> & \"co\"");
  EXPECT_TRUE(std::filesystem::exists(home.path() / ".verandel-desktop" / "state.json"));
}

// Arguments are read from the request as it was written: a record whose key
// stands twice is refused, without a position, as the state file refuses it.
TEST_F(BridgeRequestTest, ArgumentsAreReadAsWritten) {
  struct Case {
    const char* request;
    const char* error;
  };
  // A duplicate is refused whether the field is known, as nom, or not, as x. A parsed json object
  // would keep just one of the two members and hide this, so the check depends on the original
  // text. The third case shows that a fractional month is refused, not truncated.
  const Case cases[] = {
      {R"({"name":"save_bien","args":{"payload":{"id":"","nom":"A","nom":"B"}}})",
       "Commande save_bien : argument `payload` invalide : duplicate field `nom`"},
      {R"({"name":"save_bien","args":{"payload":{"id":"","nom":"A","x":1,"x":2}}})",
       "Commande save_bien : argument `payload` invalide : duplicate field `x`"},
      {R"({"name":"save_paiement","args":{"payload":{"id":"","bien_id":"b","locataire_id":"l",
          "mois":1.5,"annee":2026,"montant":1}}})",
       "Commande save_paiement : argument `payload` invalide : invalid type: floating point "
       "`1.5`, expected u32"},
  };
  for (const Case& c : cases) EXPECT_EQ(answer_page_request(c.request, ctx).error(), c.error);
  // The last of two `args` members is the one read, as before.
  CommandResult last = answer_page_request(
      R"({"name":"delete_bien","args":{"x":1},"args":{"id":"b"}})", ctx);
  // Success proves which member was read, since the first has no id and delete_bien requires one.
  // It also shows that deleting an id the workspace does not hold is no error.
  EXPECT_TRUE(last.ok()) << last.error();
}

// verandel-bridge's lines: the same command table, its own envelope.
TEST_F(BridgeRequestTest, DriverLinesAreDecodedWithTheirOwnTexts) {
  struct Case {
    const char* line;
    const char* error;
  };
  // The command stands under cmd, so a page request with name is refused here. Null args are
  // refused too, though the page may send them; leaving args out is accepted, as the bare line
  // below shows.
  const Case cases[] = {
      {"[]", "Requête invalide : un objet {\"cmd\": texte, \"args\": objet} est attendu"},
      {R"({"name":"load_workspace"})",
       "Requête invalide : un objet {\"cmd\": texte, \"args\": objet} est attendu"},
      {R"({"cmd":"load_workspace","args":null})", "Requête invalide : \"args\" doit être un objet"},
      {"{", "Requête illisible : EOF while parsing an object at line 1 column 1"},
  };
  for (const Case& c : cases) {
    Result<PageRequest> decoded = decode_driver_request(c.line);
    ASSERT_FALSE(decoded.ok()) << c.line;
    EXPECT_EQ(decoded.error(), c.error) << c.line;
  }
  Result<PageRequest> bare = decode_driver_request(R"({"cmd":"load_workspace"})");
  ASSERT_TRUE(bare.ok()) << bare.error();
  // The decoded line runs through the same dispatch as a page request, with no arguments given.
  EXPECT_TRUE(dispatch(*bare, ctx).ok());
}

}  // namespace
}  // namespace verandel
