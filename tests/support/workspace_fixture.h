#pragma once
// A workspace on a fresh temporary HOME, with the dispatcher's context.
#include <gtest/gtest.h>

#include "commands/context.h"
#include "site/site_request.h"
#include "store/json_reader.h"
#include "store/persist.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

namespace verandel::testing {

class WorkspaceTest : public ::testing::Test {
 protected:
  WorkspaceTest()
      : home_("HOME", tmp_.path().string()), appdata_("APPDATA", std::nullopt),
        held_(Workspace{}), ctx_{held_, site_, fs_} {}

  std::filesystem::path dir() const { return tmp_.path() / ".verandel-desktop"; }
  std::filesystem::path state_file() const { return dir() / "state.json"; }

  // The workspace as saved on disk.
  AppState saved() const {
    auto state = read_state(read_file(state_file()));
    EXPECT_TRUE(state.ok()) << (state.ok() ? "" : state.error());
    return state.ok() ? *state : AppState{};
  }

  // The workspace in memory (under the lock, like any command).
  AppState memory() {
    AppState copy;
    EXPECT_TRUE(held_.with_lock([&](Workspace& ws) { copy = ws.state; }));
    return copy;
  }

  // The index of local snapshots the workspace holds.
  std::vector<SnapshotInfo> snapshots() {
    std::vector<SnapshotInfo> copy;
    Result<int> r = held_.with_lock([&](Workspace& ws) -> Result<int> {
      copy = ws.snapshots;
      return 0;
    });
    EXPECT_TRUE(r.ok());
    return copy;
  }

  void seed(AppState state) {
    EXPECT_TRUE(held_.with_lock([&](Workspace& ws) { ws.state = std::move(state); }));
  }

  TempDir tmp_;
  ScopedEnv home_;
  ScopedEnv appdata_;
  FaultyFileSystem fs_;
  Held held_;
  HelperSiteLink site_;
  Context ctx_;
};

}  // namespace verandel::testing
