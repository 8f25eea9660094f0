#pragma once
// The one way to the publisher's site: an authenticated JSON request,
// answered by the decoded JSON or a French error text.
#include <chrono>
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "store/records.h"
#include "store/result.h"

namespace verandel {

struct HttpLimits {
  std::chrono::milliseconds answer{30000};  // connection up to the headers
  std::chrono::milliseconds body{30000};    // reading the body, from its start
  std::size_t max_body = 16u << 20;         // a longer body counts as unreadable
};

// `body` may be null (GET, or a POST without body).
Result<nlohmann::json> http_json(std::string_view method, const SyncState& settings,
                                 std::string_view path, const nlohmann::json* body,
                                 const HttpLimits& limits = {});

}  // namespace verandel
