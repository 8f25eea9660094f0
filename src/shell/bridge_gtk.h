#pragma once
// The page's window.verandel.invoke(name, args): a script placed at document
// start, whose requests come back to the window as POST requests on the
// page's own scheme, answered through the dispatcher. Two requests are the
// window's own, as only the desktop can answer them: kChooseBackupRequest and
// kChooseStatementRequest open the desktop's file chooser and answer the
// chosen path (null when none); the page then reads it with the command
// import_sauvegarde or lire_releve.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "bridge/command_queue.h"
#include "bridge/page_channel.h"
#include "commands/context.h"

namespace verandel {

// The page's requests are read on the window's loop, run on the command
// thread in the order they came, and answered back on the window's loop
// (the engine takes answers only there). `ctx` and `channel` belong to the
// command thread: only jobs posted to `commands` touch them.
struct CommandBridge {
  Context& ctx;
  PageChannel channel;
  // Made afresh at each start and known only to the bridge script: a request
  // without it is refused.
  std::string key;
  // Last: stopped, and their threads joined, before the members above go;
  // the site's first, as its commands hand their replies to `commands`.
  CommandQueue commands{};
  // The commands that talk to the site, one at a time, beside the others.
  CommandQueue site_commands{};
};

// The address the bridge script posts to, under the page's origin.
inline constexpr const char* kBridgePath = "/.bridge";

inline constexpr const char* kChooseBackupRequest = "choisir_sauvegarde";
inline constexpr const char* kChooseStatementRequest = "choisir_releve";

// `bridge` must outlive the content manager.
void install_bridge_script(WebKitUserContentManager* manager, const CommandBridge& bridge);

// Takes one request made to kBridgePath, on the window's loop: a refused one
// is answered at once, the others once their command has run.
void answer_bridge_request(WebKitURISchemeRequest* request, CommandBridge& bridge);

// Runs `work(ctx, channel)` on the command thread, after the requests taken
// so far (the first view, written while the page loads).
void run_on_command_thread(CommandBridge& bridge,
                           std::function<void(Context&, PageChannel&)> work);

}  // namespace verandel
