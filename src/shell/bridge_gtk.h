#pragma once
// The page's window.verandel.invoke(name, args): a script placed at document
// start, and the handler that answers it through the dispatcher.
#include <webkit2/webkit2.h>

#include "commands/context.h"

namespace verandel {

// `ctx` must outlive the content manager.
void install_command_bridge(WebKitUserContentManager* manager, Context& ctx);

}  // namespace verandel
