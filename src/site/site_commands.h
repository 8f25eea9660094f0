#pragma once
// Commands on the link to the publisher's site: settings, ping, backup.
// A pull that replaces anything first writes a local snapshot of the
// portfolio (see store/snapshots.h); without it, nothing is replaced.
#include <string>

#include "commands/context.h"

namespace verandel {

CommandResult save_sync(const std::string& base_url, const std::string& token, Context& ctx);
CommandResult ping_site(Context& ctx);
CommandResult push_snapshot(Context& ctx);
CommandResult pull_snapshot(Context& ctx);

// What a pull would do, read from the site's backup as the pull reads it and
// changing nothing (the sync marks included): for each list, the local
// count and the count after the pull, {"biens": [local, after], ...}.
CommandResult apercu_sauvegarde(Context& ctx);

}  // namespace verandel
