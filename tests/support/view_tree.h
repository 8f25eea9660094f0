#pragma once
// The workspace view built as a tree, member by member, independently of the
// text writer the commands use: what the tests compare answers with.
#include <nlohmann/json.hpp>

#include "store/records.h"

namespace verandel::testing {

nlohmann::json workspace_view(const AppState& state);

}  // namespace verandel::testing
