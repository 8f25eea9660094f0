// verandel-site-request: one request to the publisher's site, read on the
// standard input and answered on the standard output (see site_request.h).
// The program runs it so that the network and TLS libraries stay out of the
// window's process.
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "site/http_json.h"
#include "site/site_request.h"

namespace {

bool read_all(int fd, std::string& out) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    out.append(buffer, static_cast<std::size_t>(got));
  }
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

}  // namespace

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
