/*
 * Builds a PageRequest from JSON text or from arguments in memory. The three ways in all parse
 * into a JsonDocument, take the arguments as a node of it and store both together, because the
 * node is of use only while its document lives. The decoders check the shape alone; whether the
 * command exists is left to dispatch.
 */
#include "bridge/page_request.h"

#include <string>

#include "store/json_writer.h"

namespace verandel {

// The arguments are written out and parsed again, since a request holds nodes of a JsonDocument
// and not nlohmann values. If that parse fails, the request goes on without arguments.
PageRequest PageRequest::make(std::string name, const nlohmann::json& args, std::uint64_t base) {
  PageRequest request;
  request.name = std::move(name);
  request.base = base;
  Result<JsonDocument> document = JsonDocument::parse(write_compact(args));
  if (document) {
    request.document = std::move(*document);
    request.args = request.document->root();
  }
  return request;
}

Result<PageRequest> decode_page_request(std::string_view request_json) {
  Result<JsonDocument> document = JsonDocument::parse(request_json);
  if (!document) return fail("Requête invalide : " + document.error());
  const JsonNode root = document->root();
  const std::optional<JsonNode> name = root.member("name");
  if (!root.is_object() || !name || !name->is_string()) {
    return fail("Requête invalide : nom de commande attendu");
  }
  PageRequest decoded;
  decoded.name = std::string(name->string());
  std::optional<JsonNode> args = root.member("args");
  // Null becomes none before the object test, which would refuse it.
  if (args && args->is_null()) args.reset();
  if (args && !args->is_object()) {
    return fail("Requête invalide : les arguments de " + decoded.name + " doivent former un objet");
  }
  decoded.args = args;
  if (const std::optional<JsonNode> base = root.member("base")) {
    decoded.base = base->as_unsigned().value_or(0);
  }
  // The node was taken before this move, so moving a JsonDocument must leave its nodes valid.
  decoded.document = std::move(*document);
  return decoded;
}

Result<PageRequest> decode_driver_request(std::string_view line) {
  Result<JsonDocument> document = JsonDocument::parse(line);
  if (!document) return fail("Requête illisible : " + document.error());
  const JsonNode root = document->root();
  const std::optional<JsonNode> cmd = root.member("cmd");
  if (!root.is_object() || !cmd || !cmd->is_string()) {
    return fail("Requête invalide : un objet {\"cmd\": texte, \"args\": objet} est attendu");
  }
  PageRequest decoded;
  decoded.name = std::string(cmd->string());
  decoded.args = root.member("args");
  // Unlike a page request, a null "args" is refused here. No base is read either, so it stays 0.
  if (decoded.args && !decoded.args->is_object()) {
    return fail("Requête invalide : \"args\" doit être un objet");
  }
  decoded.document = std::move(*document);
  return decoded;
}

}  // namespace verandel
