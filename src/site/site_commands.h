#pragma once
// Commands on the link to the publisher's site: settings, ping, backup.
// Those that talk to the site take their turn (Held::with_site_turn), take
// what they send under the workspace lock, wait for the site without it and
// apply the answer under it again.
// A pull that replaces anything first writes a local snapshot of the
// portfolio (see store/snapshots.h); without it, nothing is replaced.
#include <string>

#include "commands/context.h"

namespace verandel {

CommandResult save_sync(const std::string& base_url, const std::string& token, Context& ctx);
CommandResult ping_site(Context& ctx);
CommandResult push_snapshot(Context& ctx);
// The site's answer is applied only if the workspace was not changed while
// it came: otherwise kPortfolioChangedDuringPull, and the page asks whether
// to overwrite anyway (`forcer`).
CommandResult pull_snapshot(Context& ctx, bool forcer = false);

inline constexpr const char* kPortfolioChangedDuringPull =
    "Le portefeuille a changé pendant la lecture de la sauvegarde. Écraser quand même ?";

// What a pull would do, read from the site's backup as the pull reads it and
// changing nothing (the sync marks included): for each list, the local
// count and the count after the pull, {"biens": [local, after], ...}.
CommandResult apercu_sauvegarde(Context& ctx);

}  // namespace verandel
