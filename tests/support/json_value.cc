#include "support/json_value.h"

#include <gtest/gtest.h>

#include "store/json_reader.h"
#include "store/json_writer.h"

namespace verandel::testing {

nlohmann::json value_of(const nlohmann::json& value) {
  if (is_raw_json(value)) {
    Result<nlohmann::json> parsed = parse_json(raw_json_text(value));
    if (!parsed) {
      ADD_FAILURE() << "raw JSON that does not parse: " << parsed.error();
      return nullptr;
    }
    return *parsed;
  }
  if (value.is_object()) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, member] : value.items()) object[key] = value_of(member);
    return object;
  }
  if (value.is_array()) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& element : value) array.push_back(value_of(element));
    return array;
  }
  return value;
}

}  // namespace verandel::testing
