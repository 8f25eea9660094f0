#pragma once
// Opening what the application wrote. The page names the file, so only a
// file of the exports folder may be handed to the desktop: never a path the
// page could point anywhere else.
#include <filesystem>
#include <string_view>

#include "commands/context.h"

namespace verandel {

// The file `path` names, resolved (every link followed), when it is a
// regular file directly or deeper inside `exports` (a real folder, not a
// link; the folders above it resolved) with an
// extension the application writes (.pdf, .csv, .txt). Otherwise
// "Seuls les fichiers écrits par Verandel dans son dossier exports s'ouvrent
// d'ici". A file the desktop reads is never one outside it, even through a
// link.
Result<std::filesystem::path> checked_export_file(std::string_view path,
                                                  const std::filesystem::path& exports);

// The commands ouvrir_export and afficher_export: the file checked against
// <data dir>/exports, then handed to the desktop. Without a window:
// "Ouverture de fichiers indisponible sans la fenêtre".
Result<std::string> ouvrir_export(const std::string& path, Context& ctx);
Result<std::string> afficher_export(const std::string& path, Context& ctx);

}  // namespace verandel
