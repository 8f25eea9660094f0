#include "shell/desktop_gtk.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "commands/held.h"
#include "shell/shell_config.h"
#include "shell/single_instance.h"
#include "shell/window_gtk.h"
#include "store/data_dir_lock.h"
#include "store/persist.h"

namespace verandel {
namespace {

constexpr int kStartupFailed = 101;

[[noreturn]] void fail_startup(const std::string& line) {
  std::cerr << line << '\n';
  std::exit(kStartupFailed);
}

}  // namespace

void run() {
  // A second copy on the same data directory would be a second writer of
  // state.json: it hands over to the first and leaves before reading it.
  Result<InstanceGuard> guard = InstanceGuard::acquire(instance_socket_path(getuid(), data_dir()));
  if (!guard) fail_startup("Verandel Desktop: " + guard.error());
  if (!guard->held()) {
    std::cerr << "Verandel Desktop est déjà ouvert pour ce dossier de données : "
                 "sa fenêtre passe au premier plan.\n";
    return;
  }
  // Only the copy that opens the workspace takes the data directory's lock:
  // another program (the bridge) holding it means two writers, so this one
  // leaves before reading or saving anything.
  Result<DataDirLock> lock = lock_data_dir(data_dir());
  if (!lock) fail_startup(lock.error());

  Result<ShellConfig> config =
      build_on_config_thread([] { return build_shell_config(embedded_assets()); });
  if (!config) fail_startup(config.error());

  // The state file is read while the web view's process starts: the page
  // can ask for nothing before the event loop runs.
  Held held{Workspace{}};
  Status ran = run_window(*config, held, *guard, [&held, &lock] {
    Status read = held.with_lock([&lock](Workspace& ws) { ws = open_workspace(std::move(*lock)); });
    (void)read;  // an unreadable file gives the default workspace; an exception poisons the lock
  });
  if (!ran) fail_startup("Verandel Desktop: " + ran.error());
}

}  // namespace verandel
