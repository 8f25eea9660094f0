#include "bridge/page_request.h"

#include <string>

#include "store/json_reader.h"

namespace verandel {

Result<PageRequest> decode_page_request(std::string_view request_json) {
  Result<nlohmann::json> request = parse_json(request_json);
  if (!request) return fail("Requête invalide : " + request.error());
  if (!request->is_object() || !request->contains("name") || !(*request)["name"].is_string()) {
    return fail("Requête invalide : nom de commande attendu");
  }
  PageRequest decoded;
  decoded.name = (*request)["name"].get<std::string>();
  nlohmann::json args = request->value("args", nlohmann::json::object());
  if (args.is_null()) args = nlohmann::json::object();
  if (!args.is_object()) {
    return fail("Requête invalide : les arguments de " + decoded.name + " doivent former un objet");
  }
  decoded.args = std::move(args);
  const nlohmann::json base = request->value("base", nlohmann::json());
  if (base.is_number_unsigned()) decoded.base = base.get<std::uint64_t>();
  return decoded;
}

}  // namespace verandel
