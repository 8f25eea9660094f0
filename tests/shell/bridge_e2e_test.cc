// The page's side of the bridge, page/bridge.js as the window places it in
// the page, driven in the real engine through window.verandel.invoke: views
// answered as changes rebuild the view a fresh page gets whole, failures
// reject with their French text, other answers come through as they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace verandel::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Saves and deletes touching every list of the view: records added at the
// end, one changed in the middle, one removed with its tenant and payment;
// names outside ASCII and a decimal amount.
const json kSteps = json::array({
    {"save_bien", {{"payload", {{"id", "gare"}, {"nom", "Studio — « Gare » 🏠"}, {"ville", "Nîmes"}}}}},
    {"save_bien", {{"payload", {{"id", "quai"}, {"nom", "T3"}}}}},
    {"save_bien", {{"payload", {{"id", "parc"}, {"nom", "T2 · Parc"}}}}},
    {"save_locataire",
     {{"payload", {{"id", "zoe"}, {"bien_id", "gare"}, {"nom", "Zoé"}, {"loyer", 610}}}}},
    {"save_paiement", {{"payload", {{"id", "p-mars"}, {"bien_id", "gare"}, {"locataire_id", "zoe"},
                                    {"mois", 3}, {"annee", 2026}, {"montant", 610.5},
                                    {"statut", "paye"}}}}},
    {"save_bien", {{"payload", {{"id", "quai"}, {"nom", "T3 bis"}, {"surface", 71.5}}}}},
    {"save_charge", {{"payload", {{"id", ""}, {"bien_id", "parc"}, {"categorie", "autre"},
                                  {"libelle", "Été"}, {"montant", 90}}}}},
    {"delete_bien", {{"id", "gare"}}},
});

class BridgeScriptTest : public SessionTest<BridgeScriptTest> {
 protected:
  // From now on the page keeps the text of each reply to the bridge script,
  // before the script reads it.
  void record_replies() {
    wd().execute(
        "if (!window.bridgeReplies) {"
        "  const send = window.fetch.bind(window);"
        "  window.fetch = (address, init) => send(address, init).then((response) =>"
        "    String(address) !== '/.bridge' ? response : response.clone().text().then((text) => {"
        "      window.bridgeReplies.push(text);"
        "      return response;"
        "    }));"
        "}"
        "window.bridgeReplies = [];"
        "return true;");
  }
  std::vector<std::string> replies() {
    return wd().execute("return window.bridgeReplies;").get<std::vector<std::string>>();
  }

  // The view a page loaded afresh gets for load_workspace.
  json fresh_view() {
    wd().refresh();
    wait_ready();
    json loaded = invoke("load_workspace", json::object());
    EXPECT_TRUE(loaded.contains("ok")) << loaded.dump();
    return loaded["ok"];
  }

  static bool is_ascii(const std::string& text) {
    for (unsigned char c : text)
      if (c >= 0x80) return false;
    return true;
  }
  static bool is_patch(const std::string& reply) { return reply.rfind("{\"base\":", 0) == 0; }
};

TEST_F(BridgeScriptTest, EachSaveAnsweredAsChangesGivesTheViewAFreshPageGets) {
  for (const json& step : kSteps) {
    record_replies();
    json answer = invoke(step[0], step[1]);
    ASSERT_TRUE(answer.contains("ok")) << step[0] << ": " << answer.dump();
    std::vector<std::string> sent = replies();
    ASSERT_EQ(sent.size(), 1u) << step[0];
    EXPECT_TRUE(is_patch(sent[0])) << sent[0];
    EXPECT_TRUE(is_ascii(sent[0])) << sent[0];
    EXPECT_EQ(answer["ok"], fresh_view()) << step[0];
  }
}

// One page through every step, each view built on the one before, with a
// failure and an answer that is not a view between them: neither moves the
// view the page holds.
TEST_F(BridgeScriptTest, ChangesAppliedOneOnAnotherGiveTheViewAFreshPageGets) {
  record_replies();
  json done = wd().execute_async(
      "const [steps, done] = arguments;"
      "const bridge = window.verandel;"
      "const answers = [];"
      "let chain = Promise.resolve();"
      "steps.forEach(([name, args], i) => {"
      "  chain = chain.then(() => bridge.invoke(name, args)).then((view) => answers.push(view));"
      "  if (i === 4) chain = chain"
      "    .then(() => bridge.invoke('export_quittance', {paiementId: 'p-mars'}))"
      "    .then((path) => answers.push(path))"
      "    .then(() => bridge.invoke('export_quittance', {paiementId: 'nulle-part'}))"
      "    .then(() => answers.push('accepted'), (error) => answers.push({error}));"
      "});"
      "chain.then(() => done(answers), (error) => done({failed: String(error)}));",
      json::array({kSteps}));
  ASSERT_TRUE(done.is_array()) << done.dump();
  ASSERT_EQ(done.size(), kSteps.size() + 2);
  const json& receipt = done[5];
  ASSERT_TRUE(receipt.is_string()) << receipt.dump();
  EXPECT_TRUE(fs::exists(receipt.get<std::string>()));
  EXPECT_EQ(done[6], json({{"error", "Paiement introuvable"}}));
  EXPECT_EQ(done[4]["paiements"].size(), 1u);
  EXPECT_EQ(done[4]["paiements"][0]["montant"], 610.5);

  std::vector<std::string> sent = replies();
  ASSERT_EQ(sent.size(), kSteps.size() + 2);
  for (std::size_t i : {0u, 1u, 2u, 3u, 4u, 7u, 8u, 9u}) {
    EXPECT_TRUE(is_patch(sent[i])) << i << ": " << sent[i];
  }
  EXPECT_EQ(sent[5].rfind("{\"value\":", 0), 0u) << sent[5];
  EXPECT_EQ(sent[6].rfind("{\"error\":", 0), 0u) << sent[6];

  const json last = done.back();
  EXPECT_EQ(last["biens"].size(), 2u);
  EXPECT_EQ(last["locataires"], json::array());
  EXPECT_EQ(last, fresh_view());
}

TEST_F(BridgeScriptTest, FailuresRejectWithTheirPlainTextAndSendNothingUnsendable) {
  record_replies();
  json answers = wd().execute_async(
      "const done = arguments[0];"
      "const cyclic = {}; cyclic.self = cyclic;"
      "const tries = [['export_quittance', {paiementId: 'absent'}], ['Load_workspace', {}],"
      "               ['save_bien', cyclic]];"
      "Promise.all(tries.map(([name, args]) => window.verandel.invoke(name, args)"
      "  .then((value) => ({value}), (error) => ({type: typeof error, error: String(error)}))))"
      "  .then(done);");
  ASSERT_EQ(answers.size(), 3u) << answers.dump();
  EXPECT_EQ(answers[0], json({{"type", "string"}, {"error", "Paiement introuvable"}}));
  EXPECT_EQ(answers[1]["type"], "string");
  EXPECT_NE(answers[1]["error"].get<std::string>().find("Load_workspace"), std::string::npos);
  EXPECT_EQ(answers[2]["type"], "string") << answers.dump();
  EXPECT_EQ(replies().size(), 2u);  // the cyclic arguments never left the page
}

TEST_F(BridgeScriptTest, TheBridgeScriptIsNeverServed) {
  json served = wd().execute_async(
      "const done = arguments[0];"
      "fetch('/bridge.js').then((r) => r.text()).then(done, (e) => done(String(e)));");
  ASSERT_TRUE(served.is_string());
  const std::string text = served.get<std::string>();
  EXPECT_EQ(text.rfind("<!DOCTYPE html>", 0), 0u) << text.substr(0, 80);
  EXPECT_EQ(text.find("BRIDGE_KEY"), std::string::npos);
}

}  // namespace
}  // namespace verandel::e2e
