#pragma once
// Routes a command (a name and one object of arguments) to its function;
// each command takes the one workspace lock. The window and verandel-bridge
// both use it.
//
// The command table (dispatcher.cc) is also each command's description: its
// arguments and their types, what it answers, whether it asks the site, its
// help line and the page's status line while it runs. `verandel-bridge
// --help`, its manual, the fuzzing dictionary and the page's "…" sentences
// are all made from it (command_docs.h); a new command is one entry there.
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/page_request.h"
#include "commands/context.h"

namespace verandel {

// Runs one command. An unknown name, a missing argument or one that does not
// decode is answered as an error naming the command (and the key); a text
// result (a receipt's or a backup file's path) comes back as a JSON string.
CommandResult dispatch(const PageRequest& request, Context& ctx);

// Does the command talk to the publisher's site? Those wait for it without
// the workspace lock; the window runs them beside the others.
bool talks_to_site(std::string_view name);

// The same, for arguments made in memory (tests, tools).
CommandResult dispatch(std::string_view name, const nlohmann::json& args, Context& ctx);

// What a command answers: the workspace view, a text (a written file's
// path), or a value of its own (a figure, the site's answer…).
enum class Answers { view, text, value };

struct ArgumentDescription {
  std::string_view key;
  std::string_view type;  // "texte", "entier", "nombre", or a record: "Bien", …
};

struct CommandDescription {
  std::string_view name;
  std::vector<ArgumentDescription> arguments;
  Answers answers;
  bool asks_site;            // talks to the publisher's site
  std::string_view pending;  // the page's status line while it runs ("Ping du site…"), or empty
  std::string_view help;     // one line, in French
};

// Every command of the table, in its order.
const std::vector<CommandDescription>& command_descriptions();

}  // namespace verandel
