#pragma once
// The texts made from the command table's descriptions: the commands part of
// `verandel-bridge --help` and of its manual, the fuzzing dictionary's
// entries, and the page's module of the status lines shown while a command
// runs. The manual, the dictionary and the page module are written at build
// time by verandel-command-docs.
#include <string>
#include <string_view>

namespace verandel {

// "Commandes :" and, per command, its name and arguments, what it answers,
// then its help line, indented.
std::string commands_help();

// The manual's COMMANDES section (roff), one tagged paragraph per command.
std::string commands_man_section();

// The manual: `page` with its line "@COMMANDES@" replaced by the section.
std::string commands_man_page(std::string_view page);

// libFuzzer dictionary lines: each command's name and each argument's key
// as it appears in a request ("\"payload\"").
std::string commands_fuzz_dictionary();

// The page's module commands.js: COMMAND_PENDING, the status line of each
// command that has one, by name.
std::string commands_page_module();

}  // namespace verandel
