#pragma once
// The portfolio's own backups on this machine: going back to a local
// snapshot, and a backup file written to exports/ or read from anywhere.
// Each change that replaces the portfolio first writes a snapshot of it.
// What is replaced is the four lists and the chat; the site-link settings
// (the token with them) and the landlord stay as they are.
#include <filesystem>
#include <string>

#include "commands/context.h"
#include "store/records.h"

namespace verandel {

// Takes the snapshot `nom` of snapshots/. Errors: "Sauvegarde introuvable",
// the reader's message for one that does not read (nothing written), or the
// snapshot of the current workspace that could not be written.
CommandResult restore_snapshot(const std::string& nom, Context& ctx);

// Writes the state file's text, without the token, to
// exports/verandel-AAAAMMJJ-HHMMSS.json (-2, -3... when taken); answers its
// path.
Result<std::string> export_sauvegarde(Context& ctx);

// Reads the file at `path` with the state file's rules and takes its
// portfolio. A path that is not a regular file is refused in one sentence;
// a file that does not read changes nothing and answers the reader's
// message.
CommandResult import_sauvegarde(const std::string& path, Context& ctx);

// The four lists and the chat of `source` in place of those of `target`.
void take_portfolio(AppState& target, AppState&& source);

}  // namespace verandel
