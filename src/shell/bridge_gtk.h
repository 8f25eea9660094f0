#pragma once
// The page's window.verandel.invoke(name, args): a script placed at document
// start, whose requests come back to the window as POST requests on the
// page's own scheme, answered through the dispatcher. One request is the
// window's own, as only the desktop can answer it: kChooseBackupRequest opens
// the desktop's file chooser and answers the chosen path (null when none);
// the page then imports it with the command import_sauvegarde.
#include <webkit2/webkit2.h>

#include <string>

#include "commands/context.h"
#include "bridge/page_channel.h"

namespace verandel {

struct CommandBridge {
  Context& ctx;
  PageChannel channel;
  // Made afresh at each start and known only to the bridge script: a request
  // without it is refused.
  std::string key;
};

// The address the bridge script posts to, under the page's origin.
inline constexpr const char* kBridgePath = "/.bridge";

inline constexpr const char* kChooseBackupRequest = "choisir_sauvegarde";

// `bridge` must outlive the content manager.
void install_bridge_script(WebKitUserContentManager* manager, const CommandBridge& bridge);

// Answers one request made to kBridgePath.
void answer_bridge_request(WebKitURISchemeRequest* request, CommandBridge& bridge);

}  // namespace verandel
