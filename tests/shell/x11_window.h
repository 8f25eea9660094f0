#pragma once
// Talks to a window as the window manager would (the X server of the tests
// runs none).
#include <string>

namespace verandel::e2e {

// Sends WM_DELETE_WINDOW, as a title bar's close button does.
bool ask_window_to_close(const std::string& display_name, unsigned long window);

// The pixels of a rectangle of a window as the X server holds them (rows of
// the server's image format); empty when the window cannot be read.
std::string window_pixels(const std::string& display_name, unsigned long window, int x, int y,
                          int width, int height);

}  // namespace verandel::e2e
