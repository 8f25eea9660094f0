#pragma once
// The status of an HTTP answer as people read it: "404 Not Found".
#include <string>

namespace verandel {

// The number, a space and the registered reason phrase, or
// "<unknown status code>" for a code without one.
std::string status_line(long status);

}  // namespace verandel
