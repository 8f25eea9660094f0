/*
 * Checks the shape of a request's JSON text step by step, then hands its name and arguments to the
 * dispatcher; the first check that fails returns an error and no command runs.
 */
#include "shell/bridge_request.h"

#include <string>

#include "commands/dispatcher.h"
#include "store/json_reader.h"

namespace verandel {

CommandResult answer_page_request(std::string_view request_json, Context& ctx) {
  Result<nlohmann::json> request = parse_json(request_json);
  if (!request) return fail("Requête invalide : " + request.error());
  if (!request->is_object() || !request->contains("name") || !(*request)["name"].is_string()) {
    return fail("Requête invalide : nom de commande attendu");
  }
  std::string name = (*request)["name"].get<std::string>();
  nlohmann::json args = request->value("args", nlohmann::json::object());
  // A missing "args" and an explicit null both become {}, so neither fails the object check below.
  if (args.is_null()) args = nlohmann::json::object();
  if (!args.is_object()) {
    return fail("Requête invalide : les arguments de " + name + " doivent former un objet");
  }
  return dispatch(name, args, ctx);
}

}  // namespace verandel
