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
  Result<SiteCall> call = fail("");
  {
    std::string input;
    if (!read_all(STDIN_FILENO, input)) return 1;
    call = decode_site_call(input);
  }
  if (!call) return 2;
  const Result<std::string> answer =
      http_json_payload(call->method, call->settings, call->path, call->payload, call->limits);
  // The body goes out as it came in, after its mark: never copied whole.
  if (!answer) return write_all(STDOUT_FILENO, encode_site_answer(answer)) ? 0 : 1;
  return write_all(STDOUT_FILENO, "V") && write_all(STDOUT_FILENO, *answer) ? 0 : 1;
}
