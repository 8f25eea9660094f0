/*
 * Checks the replies a window sends to its page and the ASCII form of their text. A test sends a
 * request naming the view the page holds; the channel answers with a whole view, a patch against
 * that base or a plain value; a page-side reader rebuilds the view, which is compared with one
 * read straight from the state. Channel and reader advance together: a reply left unopened leaves
 * the next request with an old base, and resetting the reader alone plays a page reload.
 */
#include "bridge/page_channel.h"

#include <gtest/gtest.h>

#include <string>

#include "analytics/workspace_view.h"
#include "store/json_reader.h"
#include "support/json_value.h"
#include "support/workspace_fixture.h"

namespace verandel {
namespace {

using nlohmann::json;

// The protocol's reference reading of a reply, to check what the window
// sends: the page's own reading (page/bridge.js) is tested in the engine,
// in tests/shell/bridge_e2e_test.cc.
struct PageSide {
  std::uint64_t id = 0;
  json view;

  // A value reply returns early and leaves id and view alone, so the next request still names the
  // view held before it. A patch fills a new object, so a key it does not list is gone from the
  // result.
  json open(const std::string& reply) {
    Result<json> parsed = parse_json(reply);
    EXPECT_TRUE(parsed.ok()) << reply;
    if (!parsed) return nullptr;
    if (parsed->contains("value")) return (*parsed)["value"];
    json next = json::object();
    if (parsed->contains("patch")) {
      // A patch can be applied only to the view it was computed from, so its base has to be the id
      // held now.
      EXPECT_EQ((*parsed)["base"], id);
      for (const json& entry : (*parsed)["patch"]) {
        const std::string key = entry[0];
        // One element keeps the held value and two replace it. Four are key, head, tail and items:
        // the first head and last tail elements of the held list stay, with the items between
        // them.
        if (entry.size() == 1) {
          next[key] = view[key];
        } else if (entry.size() == 2) {
          next[key] = entry[1];
        } else {
          const json& old = view[key];
          const std::size_t head = entry[1], tail = entry[2];
          json list = json::array();
          for (std::size_t i = 0; i < head; ++i) list.push_back(old[i]);
          for (const json& item : entry[3]) list.push_back(item);
          // The subtraction is unsigned, so tail may not exceed the old length. With three held,
          // head 3, tail 0 and one item, this loop starts at 3 and adds nothing, and the list has
          // four.
          for (std::size_t i = old.size() - tail; i < old.size(); ++i) list.push_back(old[i]);
          next[key] = list;
        }
      }
    } else {
      next = (*parsed)["view"];
    }
    id = (*parsed)["id"];
    view = next;
    return next;
  }
};

class PageChannelTest : public testing::WorkspaceTest {
 protected:
  // Sends a request as the page does, with the view it holds.
  Result<std::string> send(const std::string& name, json args = json::object()) {
    json request = {{"name", name}, {"args", std::move(args)}, {"base", page.id}};
    return channel.answer(request.dump(), ctx_);
  }

  // Builds the view from the state under the lock, without going through the channel, so it can
  // serve as the expected value. The view leaves by the capture; the 0 only satisfies the
  // callback's result type.
  json current_view() {
    json view;
    Result<int> r = held_.with_lock([&](Workspace& ws) -> Result<int> {
      view = testing::value_of(workspace_view_answer(ws.state));
      return 0;
    });
    EXPECT_TRUE(r.ok());
    return view;
  }

  static bool is_ascii(const std::string& text) {
    for (unsigned char c : text)
      if (c >= 0x80) return false;
    return true;
  }

  PageChannel channel;
  PageSide page;
};

TEST_F(PageChannelTest, APreparedFirstViewIsTheFirstLoadsAnswer) {
  page.open(*send("save_bien", {{"payload", {{"id", ""}, {"nom", "T2"}}}}));
  // A second channel that has answered nothing gives the reference text. The comparison is on the
  // whole string, so the id in the reply has to match too, not just the view.
  PageChannel fresh;
  const std::string expected = *fresh.answer(R"({"name":"load_workspace","args":{},"base":0})", ctx_);

  channel = PageChannel();
  page = PageSide();
  channel.prepare_first_view(ctx_);
  Result<std::string> first = send("load_workspace");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(*first, expected);
  EXPECT_EQ(page.open(*first), current_view());

  // A patch here shows that the prepared view, once sent, counts as the base the page holds.
  Result<std::string> next = send("save_bien", {{"payload", {{"id", ""}, {"nom", "T3"}}}});
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_TRUE(next->starts_with("{\"base\":")) << *next;
  EXPECT_EQ(page.open(*next), current_view());
}

// A prepared view no longer shows the workspace once another request went
// first: the first load after it is built anew.
TEST_F(PageChannelTest, APreparedFirstViewIsDroppedByAnyOtherRequest) {
  // Prepared before the save, this view has no bien; the count of 1 at the end would fail if it
  // were still served.
  channel.prepare_first_view(ctx_);
  page.open(*send("save_bien", {{"payload", {{"id", ""}, {"nom", "T2"}}}}));
  page = PageSide();  // a reloaded page holds no view
  Result<std::string> load = send("load_workspace");
  ASSERT_TRUE(load.ok()) << load.error();
  const json view = page.open(*load);
  EXPECT_EQ(view, current_view());
  EXPECT_EQ(view["biens"].size(), 1u);
}

TEST_F(PageChannelTest, APatchCarriesOnlyWhatChanged) {
  page.open(*send("save_bien", {{"payload", {{"id", ""}, {"nom", "T2"}}}}));
  const std::string bien_id = page.view["biens"][0]["id"];
  // Each reply is opened so that page.id follows the channel; otherwise the fourth save would name
  // an old base and get a whole view instead of a patch.
  for (int month = 1; month <= 3; ++month) {
    Result<std::string> saved = send("save_paiement", {{"payload", {{"id", ""}, {"bien_id", bien_id},
                                                   {"locataire_id", ""}, {"mois", month}, {"annee", 2025},
                                                   {"montant", 500}}}});
    ASSERT_TRUE(saved.ok()) << saved.error();
    page.open(*saved);
  }
  Result<std::string> reply = send(
      "save_paiement", {{"payload", {{"id", ""}, {"bien_id", bien_id}, {"locataire_id", ""}, {"mois", 4},
                     {"annee", 2025}, {"montant", 500}}}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  const json patch = *parse_json(*reply);
  // Every key of the view is listed, changed or not, in alphabetical order. The checks below go by
  // position, so a new key shifts the indices: paiements is number 10 here.
  const json expected_keys = {"bailleur", "biens", "brief", "charges", "chat", "contract", "data_dir",
                              "irl_indices", "locataires", "next_action", "paiements", "portfolio",
                              "revisions_irl", "snapshots", "sync"};
  ASSERT_EQ(patch["patch"].size(), expected_keys.size());
  for (std::size_t i = 0; i < expected_keys.size(); ++i) {
    EXPECT_EQ(patch["patch"][i][0], expected_keys[i]);
  }
  const json& paiements = patch["patch"][10];
  ASSERT_EQ(paiements.size(), 4u) << paiements;
  EXPECT_EQ(paiements[1], 3);  // the three stored before
  EXPECT_EQ(paiements[2], 0);
  ASSERT_EQ(paiements[3].size(), 1u);
  EXPECT_EQ(paiements[3][0]["mois"], 4);
  // These keys are unaffected by a payment and carry their name alone. Positions 2, 9, 11 and 14
  // (brief, next_action, portfolio, sync) are left unchecked.
  for (std::size_t i : {0u, 1u, 3u, 4u, 5u, 6u, 7u, 8u, 12u, 13u}) {
    EXPECT_EQ(patch["patch"][i].size(), 1u) << patch["patch"][i];
  }
}

TEST_F(PageChannelTest, AStaleOrMissingBaseGetsAWholeView) {
  page.open(*send("load_workspace"));
  page.open(*send("load_workspace"));
  // Written by hand because send() fills in the page's own id. An unusable base, whether old,
  // absent, text, negative or unknown, is not an error: the answer is a whole view.
  for (const char* request :
       {R"({"name":"load_workspace","args":{},"base":1})", R"({"name":"load_workspace"})",
        R"({"name":"load_workspace","base":"2"})", R"({"name":"load_workspace","base":-3})",
        R"({"name":"load_workspace","base":99})"}) {
    Result<std::string> reply = channel.answer(request, ctx_);
    ASSERT_TRUE(reply.ok()) << reply.error();
    const json parsed = *parse_json(*reply);
    EXPECT_TRUE(parsed.contains("view")) << request;
    EXPECT_EQ(parsed["view"], current_view());
  }
}

TEST_F(PageChannelTest, OtherAnswersAndFailures) {
  Result<std::string> unknown = send("Load_workspace");
  ASSERT_FALSE(unknown.ok());
  EXPECT_NE(unknown.error().find("Load_workspace"), std::string::npos);
  Result<std::string> broken = channel.answer("{", ctx_);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().rfind("Requête invalide : ", 0), 0u);
  Result<std::string> missing = send("export_quittance", {{"paiementId", "nope"}});
  ASSERT_FALSE(missing.ok());

  ASSERT_TRUE(send("save_bien", {{"payload", {{"id", ""}, {"nom", "Été"}}}}).ok());
  // The bien is saved first so that the payment can refer to its generated id; the state is then
  // read back, extended and seeded again.
  seed([&] {
    AppState state = memory();
    state.paiements.push_back({"p1", state.biens[0].id, "", 5, 2026, 700.0, "paye"});
    return state;
  }());
  Result<std::string> path = send("export_quittance", {{"paiementId", "p1"}});
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_TRUE(path->starts_with("{\"value\":\"")) << *path;
  EXPECT_TRUE(page.open(*path).is_string());
}

TEST(AsciiJson, EscapesEverythingOutsideAscii) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"a":"plain \"x\" \\u00e9"})", R"({"a":"plain \"x\" \\u00e9"})"},
      {"\"Nîmes\"", "\"N\\u00eemes\""},
      {"\"a — b · c…\"", "\"a \\u2014 b \\u00b7 c\\u2026\""},
      {"\"🏠\"", "\"\\ud83c\\udfe0\""},
      {"\"\xff\xc3\"", "\"\\ufffd\\ufffd\""},
      {"\"\xed\xa0\x80\"", "\"\\ufffd\\ufffd\\ufffd\""},  // an encoded surrogate
      {"\"\xc0\xaf\"", "\"\\ufffd\\ufffd\""},                // an overlong form
      {"\"longer than eight bytes, then é at the end\"",
       "\"longer than eight bytes, then \\u00e9 at the end\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ascii_json(c.text), c.expected) << c.text;
  }
  // Escaping changes the bytes but not the value: both texts parse to the same JSON.
  const std::string text = "{\"k\":\"Écrit à Nîmes — 🏠 ok\"}";
  EXPECT_EQ(*parse_json(ascii_json(text)), *parse_json(text));
}

}  // namespace
}  // namespace verandel
