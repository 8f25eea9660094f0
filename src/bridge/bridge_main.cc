// verandel-bridge: the headless driver of the command dispatcher. It loads
// the workspace as the application does, then answers one JSON line per
// request line: {"cmd": NAME, "args": OBJECT} -> {"ok": RESULT} | {"err": TEXT}.
#include <iostream>
#include <string>

#include "bridge/dispatcher.h"
#include "store/json_reader.h"
#include "store/json_writer.h"
#include "site/site_request.h"
#include "store/data_dir_lock.h"
#include "store/persist.h"

namespace {

using verandel::CommandResult;
using verandel::Context;
using verandel::fail;

CommandResult handle_line(const std::string& line, Context& ctx) {
  verandel::Result<verandel::PageRequest> request = verandel::decode_driver_request(line);
  if (!request) return fail(request.error());
  return verandel::dispatch(*request, ctx);
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  // One writer per data directory: a window open on it keeps it.
  verandel::Result<verandel::DataDirLock> lock = verandel::lock_data_dir(verandel::data_dir());
  if (!lock) {
    std::cerr << lock.error() << '\n';
    return 1;
  }
  verandel::Held held(verandel::load_workspace_file());
  verandel::HelperSiteLink site;
  Context ctx{held, site};
  std::string line;
  std::string reply;
  while (std::getline(std::cin, line)) {
    CommandResult result = handle_line(line, ctx);
    if (result) {
      reply = "{\"ok\":" + result->text() + '}';
    } else {
      reply = "{\"err\":";
      verandel::append_json_string(reply, result.error());
      reply += '}';
    }
    std::cout << reply << '\n' << std::flush;
  }
  return 0;
}
