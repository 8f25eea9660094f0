#pragma once
// Velisse: the chat, answered by the site or, without it, from the local
// brief or the local answerer; and the site's brief with its offline
// stand-in.
#include <string>

#include "commands/context.h"

namespace verandel {

// The message goes to the site; without a token, or when the site fails,
// the reply is the local brief, or with `local` the local answer to the
// message. The first local answer of a conversation opens with
// kLocalAnswerNote: the answer to a message while no earlier Velisse turn
// carries the note, or while this failure's reason is not the one stored
// from the last failure (the site answered or failed otherwise since).
inline constexpr const char* kLocalAnswerNote = "(réponse locale, sans connexion)";
CommandResult ask_velisse(const std::string& message, Context& ctx, bool local = false);
CommandResult fetch_brief(Context& ctx);

}  // namespace verandel
