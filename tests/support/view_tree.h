#pragma once
// The workspace view built as a tree, member by member, independently of the
// text writer the commands use: what the tests compare answers with.
#include <nlohmann/json.hpp>

#include <vector>

#include "store/records.h"
#include "store/snapshots.h"

namespace verandel::testing {

nlohmann::json workspace_view(const AppState& state,
                              const std::vector<SnapshotInfo>& snapshots = {});

}  // namespace verandel::testing
