/*
 * Renders the command table's descriptions as terminal help, a roff manual, fuzzing dictionary
 * lines and a JavaScript module. The builders walk command_descriptions() in table order and keep
 * no state, so a command added to the table shows up without a change here. Help and manual share
 * outcome() for the wording; escaping depends on the target, with roff() for the manual and
 * json_string() for the dictionary and the module.
 */
#include "bridge/command_docs.h"

#include <set>

#include <nlohmann/json.hpp>

#include "bridge/dispatcher.h"

namespace verandel {
namespace {

std::string_view answer_words(Answers answers) {
  switch (answers) {
    case Answers::view: return "la vue du portefeuille";
    case Answers::text: return "un chemin";
    case Answers::value: return "une valeur";
  }
  // Reached by a value that no case names; without a default case the compiler can warn about a
  // kind of answer that lacks its words.
  return "";
}

// For save_sync this gives "save_sync {baseUrl : texte, token : texte}"; a command without
// arguments gives its bare name.
std::string signature(const CommandDescription& command) {
  std::string text(command.name);
  if (command.arguments.empty()) return text;
  text += " {";
  for (std::size_t i = 0; i < command.arguments.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::string(command.arguments[i].key) + " : " + std::string(command.arguments[i].type);
  }
  return text + "}";
}

std::string outcome(const CommandDescription& command) {
  std::string text = "répond ";
  text += answer_words(command.answers);
  if (command.asks_site) text += " ; demande au site";
  return text;
}

// Text set in roff: a backslash written as \e, a line never opening as a request.
std::string roff(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\e";
    else out += c;
  }
  // Only the first character is guarded, with roff's zero-width \&, so `text` has to be a single
  // line.
  if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
  return out;
}

std::string json_string(std::string_view text) {
  // The last argument turns ASCII escaping off: accents and "…" stay as UTF-8 in the generated
  // files.
  return nlohmann::json(std::string(text)).dump(-1, ' ', false);
}

}  // namespace

std::string commands_help() {
  std::string text = "Commandes (arguments : type ; voir man verandel-bridge) :\n";
  for (const CommandDescription& command : command_descriptions()) {
    text += "  " + signature(command) + " — " + outcome(command) + "\n";
    text += "      " + std::string(command.help) + "\n";
  }
  return text;
}

std::string commands_man_section() {
  std::string text = ".SH COMMANDES\n";
  for (const CommandDescription& command : command_descriptions()) {
    text += ".TP\n.B " + std::string(command.name) + "\n";
    if (!command.arguments.empty()) {
      text += "Arguments :";
      for (std::size_t i = 0; i < command.arguments.size(); ++i) {
        text += i == 0 ? " " : ", ";
        text += "\\fB" + roff(command.arguments[i].key) + "\\fR (" + roff(command.arguments[i].type) + ")";
      }
      text += ".\n.br\n";
    }
    text += roff(command.help) + "\n.br\n";
    std::string answered = outcome(command);
    // Capitalises "répond"; replacing one byte works because outcome() opens with a plain "r".
    answered.front() = 'R';
    text += roff(answered) + ".\n";
  }
  return text;
}

std::string commands_man_page(std::string_view page) {
  const std::string_view mark = "@COMMANDES@\n";
  const std::size_t at = page.find(mark);
  // A page without the mark comes back unchanged.
  if (at == std::string_view::npos) return std::string(page);
  return std::string(page.substr(0, at)) + commands_man_section() +
         std::string(page.substr(at + mark.size()));
}

std::string commands_fuzz_dictionary() {
  std::string text = "# The commands and their arguments' keys, from the command table.\n";
  // Many commands share keys such as "id" and "payload": the set writes each once, in sorted
  // order.
  std::set<std::string> keys;
  for (const CommandDescription& command : command_descriptions()) {
    text += json_string(command.name) + "\n";
    for (const ArgumentDescription& argument : command.arguments) keys.insert(std::string(argument.key));
  }
  for (const std::string& key : keys) {
    // The key is quoted for JSON, then escaped for the dictionary: id becomes "id", then \"id\"
    // between the line's own quotes.
    const std::string in_request = json_string(key);
    std::string escaped;
    for (char c : in_request) escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
    text += "\"" + escaped + "\"\n";
  }
  return text;
}

std::string commands_page_module() {
  std::string text =
      "// Made at build time from the command table (src/bridge/dispatcher.cc): what the\n"
      "// status line says while a command that waits for the site, or takes a moment, runs.\n"
      "export const COMMAND_PENDING = Object.freeze({\n";
  for (const CommandDescription& command : command_descriptions()) {
    // An empty status text means the page gets no entry for the command.
    if (command.pending.empty()) continue;
    // The name is written as an unquoted property key, so a command with a status line needs a
    // name that is a valid JavaScript identifier.
    text += "  " + std::string(command.name) + ": " + json_string(command.pending) + ",\n";
  }
  return text + "});\n";
}

}  // namespace verandel
