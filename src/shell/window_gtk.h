#pragma once
// The one window "main": a web view on the embedded page, with the command
// bridge, shown until the user closes it.
#include <functional>

#include "commands/held.h"
#include "shell/shell_config.h"
#include "shell/single_instance.h"
#include "store/result.h"

namespace verandel {

// Opens the display, creates the window and runs the event loop until the
// window closes. Fails, before any window exists, when there is no display.
// `while_page_loads` runs on the command thread once the page has begun to
// load, before any request from it is answered.
Status run_window(const ShellConfig& config, Held& held, InstanceGuard& guard,
                  const std::function<void()>& while_page_loads);

}  // namespace verandel
