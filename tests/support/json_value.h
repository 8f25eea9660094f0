#pragma once
// What a command answered, as the value its JSON text stands for, so that
// tests read its fields.
#include <nlohmann/json.hpp>

#include "commands/answer.h"

namespace verandel::testing {

nlohmann::json value_of(const Answer& answer);

}  // namespace verandel::testing
