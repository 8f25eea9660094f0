#pragma once
// What every command receives besides its arguments: the managed state and
// the seams to the outside (files, the site's time limits).
#include "shell/held.h"
#include "site/site_request.h"
#include "store/file_system.h"

namespace verandel {

struct Context {
  Held& held;
  FileSystem& fs = system_file_system();
  HttpLimits http{};
};

using CommandResult = Result<nlohmann::json>;

}  // namespace verandel
