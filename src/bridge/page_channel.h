#pragma once
// What the window answers its page. Every reply travels in a small envelope,
// and a workspace view goes as the changes from the view the page already
// holds: a save touches a few records among thousands.
//
// Replies are JSON text in ASCII only (other characters escaped), so that
// the page receives a string of one byte per character:
//   {"value":V}                     any answer that is not a view
//   {"error":T}                     a refused request or a failed command
//   {"id":N,"view":V}               a whole view, numbered N
//   {"base":B,"id":N,"patch":[...]} view N as changes from view B, member by
//                                   member in the view's order:
//     ["key"]                       the member as it is in view B
//     ["key",V]                     the member's new value
//     ["key",H,T,[E,...]]           a list: the first H and the last T
//                                   elements of B's list around elements E
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "analytics/figures.h"
#include "analytics/workspace_view.h"
#include "commands/context.h"
#include "bridge/command_queue.h"
#include "bridge/page_request.h"

namespace verandel {

// Not shared between threads: the window keeps its channel on its command
// thread (see command_queue.h), where every request and the first view run.
class PageChannel {
 public:
  // Runs the request's command and writes its reply; a refused request or a
  // failed command gives the error text for the page.
  Result<std::string> answer(std::string_view request_json, Context& ctx);

  // Writes ahead the reply to the page's first request, `load_workspace`
  // from a page that holds no view, while the page loads. It is given if
  // that request comes first and in the same month (the view's figures are
  // the month's); any other request drops it.
  void prepare_first_view(Context& ctx);

  // The request already decoded.
  Result<std::string> answer(const PageRequest& request, Context& ctx);

  // The reply to a command that ran elsewhere: a view it answered is taken
  // afresh, so that it holds what the commands answered meanwhile changed.
  Result<std::string> reply_to(const PageRequest& request, CommandResult answer, Context& ctx);

  // The number of the last view sent (0 before any).
  std::uint64_t last_view_id() const { return last_id_; }

 private:
  std::string view_reply(ViewText view, std::uint64_t base);
  Result<std::string> run(const PageRequest& request, Context& ctx);

  struct Prepared {
    std::string reply;
    YearMonth month;
  };
  std::optional<Prepared> prepared_;

  // The last view sent, which the page holds once the reply reaches it.
  std::uint64_t last_id_ = 0;
  ViewText last_view_;
};

// Answers one page request; called on the command thread (`commands`), which
// owns `channel`. A command that talks to the site runs on `site_commands`,
// one at a time in the order they came, so the others go on meanwhile; its
// reply is then made on the command thread. `reply` gets the reply text on
// the command thread.
void answer_page_request(std::string_view request_json, Context& ctx, PageChannel& channel,
                         CommandQueue& commands, CommandQueue& site_commands,
                         std::function<void(std::string)> reply);

// The envelope of an error text.
std::string error_reply(std::string_view text);

// The same JSON text with every character outside ASCII written as a \u
// escape (two for characters beyond U+FFFF); invalid UTF-8 becomes U+FFFD.
std::string ascii_json(std::string_view text);
void append_ascii_json(std::string& out, std::string_view text);

}  // namespace verandel
