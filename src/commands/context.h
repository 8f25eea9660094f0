#pragma once
// What every command receives besides its arguments: the managed state and
// the seams to the outside (files, the site, the desktop).
#include "commands/answer.h"
#include "commands/desktop_link.h"
#include "commands/held.h"
#include "commands/site_link.h"
#include "store/clock.h"
#include "store/file_system.h"

namespace verandel {

struct Context {
  Held& held;
  SiteLink& site;
  FileSystem& fs = system_file_system();
  // The window's desktop, to open what the application wrote; none without
  // a window.
  DesktopLink* desktop = nullptr;
  // What day it is; the dispatcher reads it once per command.
  const Clock* clock = &system_clock();
  Today today() const { return clock->today(); }
};

using CommandResult = Result<Answer>;

}  // namespace verandel
