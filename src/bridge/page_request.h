#pragma once
// One command request, as the window's page sends it,
//   {"name": ..., "args": {...}, "base": N}   N the view the page holds,
// or as verandel-bridge reads it, one per line,
//   {"cmd": ..., "args": {...}}.
// The parsed request is kept as it is: the arguments are read from it
// straight into records.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "store/json_reader.h"
#include "store/result.h"

namespace verandel {

struct PageRequest {
  std::string name;
  std::optional<JsonDocument> document;  // what `args` points into
  std::optional<JsonNode> args;          // an object; none: no arguments
  std::uint64_t base = 0;                // 0: the page holds no view yet

  // A request made here (tests, the window's own first load).
  static PageRequest make(std::string name, const nlohmann::json& args = nlohmann::json::object(),
                          std::uint64_t base = 0);
};

// A page request. One that is not such an object is refused ("Requête
// invalide : ..."). Absent or null arguments are none; a missing or unusable
// base is 0, which only costs a whole view.
Result<PageRequest> decode_page_request(std::string_view request_json);

// A line of verandel-bridge ("Requête illisible : ..." when it does not
// parse, "Requête invalide : ..." when it is not such an object).
Result<PageRequest> decode_driver_request(std::string_view line);

}  // namespace verandel
