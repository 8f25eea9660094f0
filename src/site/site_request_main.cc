// verandel-site-request: one request to the publisher's site, read on the
// standard input and answered on the standard output (see site_request.h).
// The program runs it so that the network and TLS libraries stay out of the
// window's process.
#include <unistd.h>

#include <string>

#include "site/http_json.h"
#include "site/site_request.h"
#include "store/fd.h"

int main() {
  using namespace verandel;
  std::string input;
  if (!read_all(STDIN_FILENO, input)) return 1;
  Result<SiteCall> call = decode_site_call(input);
  if (!call) return 2;
  const Result<nlohmann::json> answer =
      http_json_payload(call->method, call->settings, call->path, call->payload, call->limits);
  return write_all(STDOUT_FILENO, encode_site_answer(answer)) ? 0 : 1;
}
