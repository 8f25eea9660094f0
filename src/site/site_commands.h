#pragma once
// Commands on the link to the publisher's site: settings, ping, backup.
#include <string>

#include "commands/context.h"

namespace verandel {

CommandResult save_sync(const std::string& base_url, const std::string& token, Context& ctx);
CommandResult ping_site(Context& ctx);
CommandResult push_snapshot(Context& ctx);
CommandResult pull_snapshot(Context& ctx);

}  // namespace verandel
