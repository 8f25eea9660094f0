#pragma once
// One page request as the window receives it: {"name": ..., "args": {...}}
// in JSON text, answered by the dispatcher.
#include <string_view>

#include "commands/context.h"

namespace verandel {

// Decodes the request and runs the command inline. A request that is not
// such an object is answered as an error ("Requête invalide : ...").
CommandResult answer_page_request(std::string_view request_json, Context& ctx);

}  // namespace verandel
