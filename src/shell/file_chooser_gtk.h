#pragma once
// The desktop's own file chooser (through the desktop portal where there is
// one, else GTK's dialog), for the page to ask the user for a file to read:
// a backup to import or a bank statement. The page's request stays open
// while the user chooses; the main loop goes on meanwhile.
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/result.h"

namespace verandel {

// A filter of the chooser: its name and the file name patterns it shows
// (each pattern is matched in lower and upper case).
struct ChooserFilter {
  const char* name;
  std::vector<const char*> patterns;
};

// What the chooser is for: its title (also how the window tests find it),
// its accept button, its filters (the first one chosen; "Tous les fichiers"
// is added after them) and the folder it opens in when that exists.
struct FileChoice {
  const char* title;
  const char* accept;
  std::vector<ChooserFilter> filters;
  std::string folder;
};

inline constexpr const char* kBackupChooserTitle = "Importer une sauvegarde Verandel";
inline constexpr const char* kStatementChooserTitle = "Importer un relevé bancaire";

// A backup, looked for first in the data directory's exports.
FileChoice backup_choice(const std::string& exports_folder);
// A bank statement in any format read here, looked for first in the user's
// downloads, where banks' files land.
FileChoice statement_choice();

// Opens the chooser over `parent`. `done` gets the chosen file's path,
// nothing when the user closed the chooser without one, or an error text
// (a chooser already open, a file not on this machine or whose name is not
// UTF-8).
void choose_file(GtkWindow* parent, const FileChoice& choice,
                 std::function<void(Result<std::optional<std::string>>)> done);

}  // namespace verandel
