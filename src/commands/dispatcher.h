#pragma once
// Routes a page command (a name and one JSON object of arguments) to its
// function, through the one workspace lock. The window and verandel-bridge
// both use it.
#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/context.h"

namespace verandel {

inline constexpr std::array<std::string_view, 13> kCommandNames = {
    "load_workspace", "save_sync",     "save_bien",     "delete_bien",   "save_locataire",
    "save_paiement",  "save_charge",   "ping_site",     "push_snapshot", "pull_snapshot",
    "ask_velisse",    "fetch_brief",   "export_quittance"};

// Runs one command. An unknown name, a missing argument or one that does not
// decode is answered as an error naming the command (and the key); a text
// result (the receipt path) comes back as a JSON string.
CommandResult dispatch(std::string_view name, const nlohmann::json& args, Context& ctx);

}  // namespace verandel
