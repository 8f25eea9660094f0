#pragma once
// The one object through which the page sees the workspace.
#include <nlohmann/json.hpp>

#include "store/records.h"

namespace verandel {

// Eleven keys, sorted; never carries the token, only `token_present`.
nlohmann::json workspace_view(const AppState& state);

}  // namespace verandel
