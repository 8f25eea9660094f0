#include "assistant/assistant.h"

#include <string_view>
#include <utility>

#include "analytics/figures.h"
#include "analytics/workspace_view.h"
#include "answerer/answerer.h"
#include "store/persist.h"
#include "store/text.h"

namespace verandel {
namespace {

constexpr std::string_view kChatPath = "/api/desktop/immo/velisse/chat";
constexpr std::string_view kBriefPath = "/api/desktop/immo/velisse/cockpit";
constexpr const char* kSessionId = "pzitqqb-stvp";
constexpr const char* kNoReply = "Velisse n'a rien renvoyé.";

nlohmann::json chat_request(const std::string& message, const AppState& state) {
  return nlohmann::json{{"context", {{"title", "Verandel Desktop"}, {"url", "/desktop"}}},
                        {"message", message},
                        {"portfolio", portfolio_resume(state)},
                        {"session_id", kSessionId}};
}

std::string reply_from(const nlohmann::json& answer) {
  if (!answer.is_object()) return kNoReply;
  auto response = answer.find("response");
  if (response == answer.end() || !response->is_string()) return kNoReply;
  return response->get<std::string>();
}

// The site's answer as JSON, every text with the token masked, or the
// link's failure (masked by the link).
Result<nlohmann::json> site_answer(Context& ctx, const SyncState& sync, std::string_view method,
                                   std::string_view path, const nlohmann::json* body) {
  Result<std::string> text = ctx.site.request(method, sync, path, body, kAssistantAnswerBytes);
  if (!text) return fail(text.error());
  return read_site_value(*text, sent_token(sync));
}

nlohmann::json offline_brief(const AppState& state) {
  return nlohmann::json{{"next_action", suggested_next(state)},
                        {"offline", true},
                        {"success", true},
                        {"summary", local_brief(state)}};
}

// Whether a local answer opens a conversation: no Velisse turn of the chat
// carries the note yet, or the site's failure is not the one stored from
// the last failure.
bool opens_conversation(const AppState& state, const std::string& previous_error) {
  if (previous_error != state.sync.last_error) return true;
  const std::string_view note = kLocalAnswerNote;
  for (auto turn = state.chat.rbegin(); turn != state.chat.rend(); ++turn) {
    if (turn->role == "velisse" && std::string_view(turn->text).substr(0, note.size()) == note) return false;
  }
  return true;
}

}  // namespace

CommandResult ask_velisse(const std::string& message, Context& ctx, bool local) {
  const std::string text(trim(message));
  // The question is taken under the workspace lock, the site is asked
  // without it, and both turns are kept under it again.
  return ctx.held.with_site_turn([&]() -> CommandResult {
    struct Sent {
      SyncState sync;
      nlohmann::json request;
    };
    Result<Sent> sent = ctx.held.with_lock([&](Workspace& ws) -> Result<Sent> {
      if (text.empty()) return fail("Message vide");
      return Sent{ws.state.sync, chat_request(text, ws.state)};
    });
    if (!sent) return fail(sent.error());
    auto answer = site_answer(ctx, sent->sync, "POST", kChatPath, &sent->request);
    return ctx.held.with_lock([&](Workspace& ws) -> CommandResult {
      ws.state.chat.push_back(ChatTurn{"user", text});
      std::string reply;
      if (answer) {
        reply = reply_from(*answer);
      } else {
        // The chat always gets an answer; the failure shows in the Sync view.
        const std::string previous_error = std::move(ws.state.sync.last_error);
        ws.state.sync.last_error = answer.error();
        if (local) {
          reply = answer_locally(ws.state, text, ctx.today());
          if (opens_conversation(ws.state, previous_error))
            reply = std::string(kLocalAnswerNote) + " " + reply;
        } else {
          reply = local_brief(ws.state);
        }
      }
      ws.state.chat.push_back(ChatTurn{"velisse", reply});
      if (Status saved = persist(ws, ctx.fs); !saved) return fail(saved.error());
      return Answer::with_view_member(nlohmann::json{{"response", std::move(reply)}}, "workspace",
                                       workspace_view_answer(ws, ctx.today()));
    });
  });
}

CommandResult fetch_brief(Context& ctx) {
  return ctx.held.with_site_turn([&]() -> CommandResult {
    Result<SyncState> sync = ctx.held.with_lock([](Workspace& ws) -> Result<SyncState> {
      return ws.state.sync;
    });
    if (!sync) return fail(sync.error());
    auto answer = site_answer(ctx, *sync, "GET", kBriefPath, nullptr);
    if (answer) return std::move(answer).value();
    return ctx.held.with_lock(
        [](Workspace& ws) -> CommandResult { return offline_brief(ws.state); });
  });
}

}  // namespace verandel
