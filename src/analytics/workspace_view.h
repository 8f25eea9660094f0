#pragma once
// The one object through which the page sees the workspace.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/records.h"

namespace verandel {

// Eleven keys, sorted; never carries the token, only `token_present`.
nlohmann::json workspace_view(const AppState& state);

// The same view as compact JSON text, written straight from the records:
// byte for byte what write_compact(workspace_view(state)) gives, without
// building the tree that every command answer would otherwise cost.
std::string workspace_view_text(const AppState& state);

// Where the parts of a view text stand, as byte offsets: each top-level
// member's key (without its quotes) and value, and each element of a list.
// Enough to tell a page only what changed since the view it holds.
struct ViewLayout {
  struct Span {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    friend bool operator==(const Span&, const Span&) = default;
  };
  struct Member {
    Span key;
    Span value;
    bool is_list = false;
    std::vector<Span> items;
  };
  std::vector<Member> members;
};

// The view as commands answer it: its text carried as a raw JSON value,
// with its layout beside it.
nlohmann::json workspace_view_answer(const AppState& state);

// The layout carried by a workspace_view_answer; nothing for any other value.
std::optional<ViewLayout> view_layout(const nlohmann::json& answer);

}  // namespace verandel
