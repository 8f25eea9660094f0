#pragma once
// What a command answers: a plain value, the workspace view, or a value with
// the view as one of its members (the chat's answer). The view comes already
// written as text, with the layout of its parts, so that the window can send
// it as its changes from the view the page holds.
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "analytics/workspace_view.h"

namespace verandel {

struct Answer {
  Answer(nlohmann::json v) : value(std::move(v)) {}
  Answer(ViewText v) : view(std::move(v)) {}

  // `value` (an object) with the view as its member `key`.
  static Answer with_view_member(nlohmann::json value, std::string key, ViewText view) {
    Answer answer(std::move(value));
    answer.view = std::move(view);
    answer.view_member = std::move(key);
    return answer;
  }

  // Is the answer the view itself?
  bool is_view() const { return view.has_value() && view_member.empty(); }

  nlohmann::json value;
  std::optional<ViewText> view;
  std::string view_member;  // empty: the view is the whole answer

  // The answer as compact JSON text.
  std::string text() const;
};

}  // namespace verandel
