/*
 * Parses an answer's text into a JSON value; text that does not parse records a test failure and
 * yields null.
 */
#include "support/json_value.h"

#include <gtest/gtest.h>

#include "store/json_reader.h"

namespace verandel::testing {

nlohmann::json value_of(const Answer& answer) {
  Result<nlohmann::json> parsed = parse_json(answer.text());
  if (!parsed) {
    ADD_FAILURE() << "an answer that does not parse: " << parsed.error();
    return nullptr;
  }
  return *parsed;
}

}  // namespace verandel::testing
