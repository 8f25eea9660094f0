#pragma once
// The desktop program's start: workspace, managed state, configuration,
// then the window's event loop until the window closes.

namespace verandel {

// Returns when the window has been closed; ends the process with status 101
// (and one line on standard error) when start-up fails.
void run();

}  // namespace verandel
