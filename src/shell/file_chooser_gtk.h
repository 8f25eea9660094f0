#pragma once
// The desktop's own file chooser (through the desktop portal where there is
// one, else GTK's dialog), for the page to ask the user for a backup file.
// The page's request stays open while the user chooses; the main loop goes
// on meanwhile.
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "store/result.h"

namespace verandel {

// The chooser's title: also how the window tests find it.
inline constexpr const char* kBackupChooserTitle = "Importer une sauvegarde Verandel";

// Opens the chooser over `parent`, starting in `folder` when it exists.
// `done` gets the chosen file's path, nothing when the user closed the
// chooser without one, or an error text (a chooser already open, a file not
// on this machine or whose name is not UTF-8).
void choose_backup_file(GtkWindow* parent, const std::string& folder,
                        std::function<void(Result<std::optional<std::string>>)> done);

}  // namespace verandel
