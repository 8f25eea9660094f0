// The Sync view's local backups driven through WebDriver in the real window:
// restoring a snapshot, exporting a backup, and the desktop's file chooser
// for an import. The page is used as a person would; the bridge is called
// directly only to build the portfolios and the snapshot to go back to.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "support/temp_dir.h"
#include "x11_window.h"

namespace verandel::e2e {
namespace {

using nlohmann::json;
using verandel::testing::read_file;

constexpr const char* kChooserTitle = "Importer une sauvegarde Verandel";

class BackupTest : public SessionTest<BackupTest> {
 protected:
  // The view, once every command sent so far has run.
  json settle() {
    invoke("load_workspace", json::object());
    json view = invoke("load_workspace", json::object());
    EXPECT_TRUE(view.contains("ok")) << view.dump();
    return view["ok"];
  }

  json ok(const std::string& name, const json& args = json::object()) {
    json answer = invoke(name, args);
    EXPECT_TRUE(answer.contains("ok")) << name << ": " << answer.dump();
    return answer.value("ok", json());
  }

  // Only the properties named, each with one tenant.
  void portfolio_of(const std::vector<std::string>& names) {
    const json biens = settle()["biens"];
    for (const json& bien : biens) ok("delete_bien", {{"id", bien["id"]}});
    for (const std::string& name : names) {
      const std::string id = "id-" + name;
      ok("save_bien", {{"payload", {{"id", id}, {"nom", name}}}});
      ok("save_locataire", {{"payload", {{"id", ""}, {"bien_id", id}, {"nom", "Locataire de " + name}}}});
    }
  }

  std::vector<std::string> card_names() {
    std::vector<std::string> names;
    for (const std::string& card : wd().find_all("#bien-list .card h3"))
      names.push_back(wd().property(card, "textContent").get<std::string>());
    return names;
  }

  std::vector<std::string> snapshot_rows() {
    std::vector<std::string> rows;
    for (const std::string& row : wd().find_all("#snapshot-list .pay-row span"))
      rows.push_back(wd().property(row, "textContent").get<std::string>());
    return rows;
  }

  bool dialog_open() {
    return wd().execute("return document.getElementById('ask-dialog').open;").get<bool>();
  }

  std::vector<std::string> dialog_details() {
    std::vector<std::string> lines;
    for (const std::string& line : wd().find_all("#ask-details li"))
      lines.push_back(wd().property(line, "textContent").get<std::string>());
    return lines;
  }
};

// A snapshot listed in the Sync view with its counts comes back with
// "Restaurer", once confirmed; the portfolio it replaces is itself kept.
TEST_F(BackupTest, ASnapshotIsRestoredFromTheSyncView) {
  // A backup file of one portfolio, imported over the portfolio to go back
  // to: the import keeps that one as a snapshot.
  portfolio_of({"Loft Gambetta"});
  const std::string file = ok("export_sauvegarde").get<std::string>();
  portfolio_of({"Maison du Port", "Studio Vauban"});
  ASSERT_TRUE(invoke("import_sauvegarde", {{"path", file}}).contains("ok"));
  wd().refresh();
  wait_ready();

  click("nav button[data-view=sync]");
  std::vector<std::string> rows = snapshot_rows();
  ASSERT_FALSE(rows.empty());
  const std::string newest = rows[0];
  EXPECT_NE(newest.find(" · avant import · 2 bien(s) · 2 locataire(s) · 0 paiement(s) · 0 charge(s)"),
            std::string::npos)
      << newest;
  EXPECT_TRUE(wd().property(wd().find("#snapshot-none"), "hidden").get<bool>());
  EXPECT_EQ(card_names(), std::vector<std::string>{"Loft Gambetta"});

  // Cancelled: nothing happens.
  const std::string saved = read_file(data_dir() / "state.json");
  wd().click(wd().find_all("#snapshot-list button[data-snapshot]")[0]);
  ASSERT_TRUE(wait_until([&] { return dialog_open(); }));
  EXPECT_EQ(content_of("#ask-title"), "Restaurer une sauvegarde locale");
  EXPECT_EQ(content_of("#ask-confirm"), "Restaurer");
  EXPECT_EQ(wd().execute("return document.activeElement.id;"), "ask-cancel");
  EXPECT_EQ(dialog_details()[0], "2 bien(s) · 2 locataire(s) · 0 paiement(s) · 0 charge(s)");
  click("#ask-cancel");
  ASSERT_TRUE(wait_until([&] { return !dialog_open(); }));
  settle();
  EXPECT_EQ(read_file(data_dir() / "state.json"), saved);
  EXPECT_EQ(snapshot_rows(), rows);

  // Confirmed: the snapshot's portfolio is back, and the one it replaced
  // heads the list.
  wd().click(wd().find_all("#snapshot-list button[data-snapshot]")[0]);
  ASSERT_TRUE(wait_until([&] { return dialog_open(); }));
  click("#ask-confirm");
  EXPECT_EQ(wait_status("Sauvegarde locale restaurée."), "Sauvegarde locale restaurée.");
  EXPECT_EQ(card_names(), (std::vector<std::string>{"Maison du Port", "Studio Vauban"}));
  std::vector<std::string> after = snapshot_rows();
  ASSERT_EQ(after.size(), rows.size() + 1);
  EXPECT_NE(after[0].find(" · avant restauration · 1 bien(s) · 1 locataire(s) · "), std::string::npos)
      << after[0];
  EXPECT_EQ(after[1], newest);
  const std::string state = read_file(data_dir() / "state.json");
  EXPECT_NE(state.find("Studio Vauban"), std::string::npos);
  EXPECT_EQ(state.find("Loft Gambetta"), std::string::npos);
}

TEST_F(BackupTest, AnExportSaysWhereItWroteTheBackup) {
  click("nav button[data-view=sync]");
  click("#btn-export");
  std::string status;
  ASSERT_TRUE(wait_until([&] {
    return (status = content_of("#status")).rfind("Sauvegarde exportée : ", 0) == 0;
  })) << status;
  const std::filesystem::path file = status.substr(std::string("Sauvegarde exportée : ").size());
  EXPECT_EQ(file.parent_path(), data_dir() / "exports");
  EXPECT_TRUE(std::filesystem::exists(file));
}

// "Importer une sauvegarde…" opens the desktop's own file chooser; closing
// it without a file changes nothing.
TEST_F(BackupTest, AnImportAsksTheDesktopForTheFile) {
  click("nav button[data-view=sync]");
  const std::string status = content_of("#status");
  const std::string saved = read_file(data_dir() / "state.json");
  click("#btn-import");
  const unsigned long chooser =
      wait_for_window(XServer::instance->display(), kChooserTitle, std::nullopt, kPatience);
  ASSERT_NE(chooser, 0u) << "pas de sélecteur de fichier";
  EXPECT_FALSE(dialog_open());
  ASSERT_TRUE(ask_window_to_close(XServer::instance->display(), chooser));
  settle();
  EXPECT_FALSE(dialog_open());
  EXPECT_EQ(content_of("#status"), status);
  EXPECT_EQ(read_file(data_dir() / "state.json"), saved);
}

}  // namespace
}  // namespace verandel::e2e
