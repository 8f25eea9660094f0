#pragma once
// What every command receives besides its arguments: the managed state and
// the seams to the outside (files, the site).
#include "commands/answer.h"
#include "commands/held.h"
#include "commands/site_link.h"
#include "store/file_system.h"

namespace verandel {

struct Context {
  Held& held;
  SiteLink& site;
  FileSystem& fs = system_file_system();
};

using CommandResult = Result<Answer>;

}  // namespace verandel
