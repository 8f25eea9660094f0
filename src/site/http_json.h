#pragma once
// An authenticated JSON request to the publisher's site with libcurl,
// answered by the body of a 2xx answer, as the site sent it, or a French
// error text. The body is not read as JSON here: the program reads it, each
// kind of answer its own way. Only the helper program and the tests link
// it; commands go through site_request.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "site/site_request.h"
#include "store/records.h"
#include "store/result.h"

namespace verandel {

// The transfer itself, in this process (the helper program's work).
// `body` may be null (GET, or a POST without body). A body longer than
// limits.max_body is refused (answer_too_large_text); one that stops coming
// in time counts as empty.
Result<std::string> http_json(std::string_view method, const SyncState& settings,
                              std::string_view path, const nlohmann::json* body,
                              const HttpLimits& limits = {});

// The same with the body's bytes as they are sent.
Result<std::string> http_json_payload(std::string_view method, const SyncState& settings,
                                      std::string_view path,
                                      const std::optional<std::string>& payload,
                                      const HttpLimits& limits = {});

}  // namespace verandel
