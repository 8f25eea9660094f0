#pragma once
// Talks to a window as the window manager would (the X server of the tests
// runs none).
#include <chrono>
#include <optional>
#include <string>

#include <sys/types.h>

namespace verandel::e2e {

// Waits up to `patience` for a window titled exactly `title` (and, when
// given, set by process `pid`); 0 when none came. Unlike a search by an
// outside tool, windows that other programs destroy meanwhile are skipped.
unsigned long wait_for_window(const std::string& display_name, const std::string& title,
                              std::optional<pid_t> pid, std::chrono::milliseconds patience);

// Sends WM_DELETE_WINDOW, as a title bar's close button does.
bool ask_window_to_close(const std::string& display_name, unsigned long window);

// The pixels of a rectangle of a window as the X server holds them (rows of
// the server's image format); empty when the window cannot be read.
std::string window_pixels(const std::string& display_name, unsigned long window, int x, int y,
                          int width, int height);

}  // namespace verandel::e2e
