#pragma once
// Routes a command (a name and one object of arguments) to its function;
// each command takes the one workspace lock. The window and verandel-bridge
// both use it.
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/page_request.h"
#include "commands/context.h"

namespace verandel {

// Runs one command. An unknown name, a missing argument or one that does not
// decode is answered as an error naming the command (and the key); a text
// result (a receipt's or a backup file's path) comes back as a JSON string.
CommandResult dispatch(const PageRequest& request, Context& ctx);

// Does the command talk to the publisher's site? Those wait for it without
// the workspace lock; the window runs them beside the others.
bool talks_to_site(std::string_view name);

// The same, for arguments made in memory (tests, tools).
CommandResult dispatch(std::string_view name, const nlohmann::json& args, Context& ctx);

}  // namespace verandel
