#pragma once
// Talks to a window as the window manager would (the X server of the tests
// runs none).
#include <string>

namespace verandel::e2e {

// Sends WM_DELETE_WINDOW, as a title bar's close button does.
bool ask_window_to_close(const std::string& display_name, unsigned long window);

}  // namespace verandel::e2e
