#pragma once
// One page request as the window receives it, in JSON text:
// {"name": ..., "args": {...}, "base": N}, N the view the page holds.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "store/result.h"

namespace verandel {

struct PageRequest {
  std::string name;
  nlohmann::json args = nlohmann::json::object();
  std::uint64_t base = 0;  // 0: the page holds no view yet
};

// A request that is not such an object is refused ("Requête invalide : ...").
// Absent or null arguments are an empty object; a missing or unusable base
// is 0, which only costs a whole view.
Result<PageRequest> decode_page_request(std::string_view request_json);

}  // namespace verandel
