#pragma once
// The one object through which the page sees the workspace.
#include <cstdint>
#include <string>
#include <vector>

#include "store/clock.h"
#include "store/persist.h"
#include "store/records.h"

namespace verandel {

// The one object through which the page sees the workspace, as compact
// JSON text written straight from the records: its keys sorted; never
// carries the token, only `token_present`. `snapshots` lists the local
// snapshots of the index given (none for a bare state).
std::string workspace_view_text(const AppState& state,
                                const std::vector<SnapshotInfo>& snapshots = {});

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

// The view's text with its layout, as commands answer it.
struct ViewText {
  std::string text;
  ViewLayout layout;
};
// The forms without a day read the system clock; commands give theirs.
ViewText workspace_view_answer(const Workspace& workspace);
ViewText workspace_view_answer(const Workspace& workspace, const Today& today);
ViewText workspace_view_answer(const AppState& state,
                               const std::vector<SnapshotInfo>& snapshots = {});
ViewText workspace_view_answer(const AppState& state, const std::vector<SnapshotInfo>& snapshots,
                               const Today& today);
std::string workspace_view_text(const AppState& state, const Today& today);

}  // namespace verandel
