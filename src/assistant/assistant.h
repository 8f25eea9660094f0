#pragma once
// Velisse: the chat, answered by the site or from the local brief, and the
// site's brief with its offline stand-in.
#include <string>

#include "commands/context.h"

namespace verandel {

CommandResult ask_velisse(const std::string& message, Context& ctx);
CommandResult fetch_brief(Context& ctx);

}  // namespace verandel
