#pragma once
// The desktop program: a GtkApplication named by the application id. The
// first launch in a session takes the data directory's lock, reads the
// workspace and opens the window; a later launch hands over to it through
// the session bus (the window comes forward) and ends. Without a session bus
// each launch runs on its own: the data directory's lock still keeps one
// writer, and a launch that cannot take it says so in a dialog.
//
// Start-up failures (no display, the data directory unusable or held by
// another program) are written on standard error and, when there is a
// display, shown in a French dialog; the program then ends with status 101.

namespace verandel {

inline constexpr int kStartupFailed = 101;
// The title of the dialog that says why.
inline constexpr const char* kStartupFailedTitle = "Verandel Desktop — ouverture impossible";

// The program's exit status.
int run(int argc, char** argv);

}  // namespace verandel
