#pragma once
// Serves the embedded page files under the program's own URI scheme.
#include <webkit2/webkit2.h>

#include "shell/bridge_gtk.h"
#include "shell/shell_config.h"

namespace verandel {

// Registers config.scheme on `context` as a secure scheme answered from the
// asset table, each file with the content security policy; requests to the
// bridge's path go to `bridge`. Both must outlive the context.
void register_page_scheme(WebKitWebContext* context, const ShellConfig& config,
                          CommandBridge& bridge);

}  // namespace verandel
