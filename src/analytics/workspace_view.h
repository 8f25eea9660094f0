#pragma once
// The one object through which the page sees the workspace.
#include <string>

#include <nlohmann/json.hpp>

#include "store/records.h"

namespace verandel {

// Eleven keys, sorted; never carries the token, only `token_present`.
nlohmann::json workspace_view(const AppState& state);

// The same view as compact JSON text, written straight from the records:
// byte for byte what write_compact(workspace_view(state)) gives, without
// building the tree that every command answer would otherwise cost.
std::string workspace_view_text(const AppState& state);

// The view as commands answer it: its text carried as a raw JSON value.
nlohmann::json workspace_view_answer(const AppState& state);

}  // namespace verandel
