#pragma once
// The commands' one way to the publisher's site: an authenticated JSON
// request, answered by the decoded JSON or a French error text. The site
// layer provides the real link (a helper program per request); tests give
// canned answers.
#include <string_view>

#include <nlohmann/json.hpp>

#include "store/records.h"
#include "store/result.h"

namespace verandel {

class SiteLink {
 public:
  virtual ~SiteLink() = default;
  // `body` may be null (GET, or a POST without body).
  virtual Result<nlohmann::json> request(std::string_view method, const SyncState& settings,
                                         std::string_view path, const nlohmann::json* body) = 0;
};

}  // namespace verandel
