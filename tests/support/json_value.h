#pragma once
// Command answers may carry JSON text as is (the workspace view); tests that
// read their fields look at the value that text stands for.
#include <nlohmann/json.hpp>

namespace verandel::testing {

// The value with every raw JSON text inside it parsed, at any depth.
nlohmann::json value_of(const nlohmann::json& value);

}  // namespace verandel::testing
