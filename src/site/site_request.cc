/*
 * Runs one request to the publisher's site in a separate short-lived process and turns its output
 * into a result or a French error text. site_request checks the settings, finds the helper,
 * encodes the call and hands it to run_site_helper, which spawns the process, exchanges bytes over
 * a socket pair and reaps it; decode_site_answer then reads the mark on the output. One deadline
 * covers the exchange and the wait for the exit. The encode and decode functions are the two
 * halves of the protocol, so each pair must change together.
 */
#include "site/site_request.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "store/fd.h"
#include "store/json_reader.h"
#include "store/json_writer.h"
#include "store/text.h"

extern char** environ;

namespace verandel {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kNoToken = "Token desktop manquant. Collez-le dans Sync.";
constexpr const char* kNoAddress = "URL du site manquante.";
constexpr const char* kHelperMissing =
    "Réseau: le programme d’accès au site (verandel-site-request) est introuvable.";
constexpr const char* kHelperNotStarted =
    "Réseau: le programme d’accès au site (verandel-site-request) n’a pas pu démarrer.";
constexpr const char* kHelperSilent =
    "Réseau: le programme d’accès au site s’est arrêté sans donner de réponse.";
constexpr const char* kHelperTooLong =
    "Réseau: le programme d’accès au site a renvoyé plus que la réponse permise.";

// The helper keeps the limits itself; this margin covers its start.
constexpr std::chrono::seconds kStartMargin{10};

// What the helper writes beyond the body: its mark, or an error text.
constexpr std::size_t kErrorRoom = 64u << 10;

// Waits until `fd` is ready for `events` or the deadline passes.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  // Both an elapsed slice and an interrupted poll come back here, so the time left is computed
  // afresh and signals cannot stretch the deadline.
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    // Slices of at most 1000 ms keep the cast to int in range, however long the patience.
    const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
    // poll also reports a hang-up or an error as ready; the send or recv that follows tells which
    // it was.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

enum class Exchange { done, late, broken, too_long };

// Sends the whole input (the peer may end early: no SIGPIPE), then reads
// until the peer closes, at most `max_output` bytes.
Exchange exchange(int fd, std::string_view input, std::string& output, Clock::time_point deadline,
                  std::size_t max_output) {
  // The whole input goes out before anything is read. This suits a helper that reads its input to
  // the end before it answers; one that wrote a lot early could fill the socket and stall both
  // sides until the deadline.
  while (!input.empty()) {
    if (!wait_for(fd, POLLOUT, deadline)) return Exchange::late;
    // MSG_DONTWAIT keeps a full socket from blocking past the deadline, and MSG_NOSIGNAL turns a
    // closed peer into an error instead of a SIGPIPE that would end the program.
    const ssize_t sent = send(fd, input.data(), input.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (sent < 0) return Exchange::broken;
    input.remove_prefix(static_cast<std::size_t>(sent));
  }
  // Closes only the sending side: the helper reads until end of input and would wait for ever
  // without this, while its answer can still come back.
  shutdown(fd, SHUT_WR);
  char buffer[65536];
  for (;;) {
    if (!wait_for(fd, POLLIN, deadline)) return Exchange::late;
    const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got == 0) return Exchange::done;
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got < 0) return Exchange::broken;
    // Checked before appending, so output never grows past max_output; exactly max_output bytes
    // are still accepted.
    if (output.size() + static_cast<std::size_t>(got) > max_output) return Exchange::too_long;
    output.append(buffer, static_cast<std::size_t>(got));
  }
}

// The helper's standard input and output are one end of a socket pair; it
// inherits no other descriptor of the program.
Result<pid_t> spawn_helper(const std::filesystem::path& program, int child_end) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The descriptors made by dup2 do not carry the close-on-exec flag of the socket pair, so they
  // survive into the helper.
  posix_spawn_file_actions_adddup2(&actions, child_end, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, child_end, STDOUT_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  const std::string path = program.string();
  // The path is the only argument. The token travels in the input, not on the command line, where
  // process listings would show it.
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = -1;
  const int code = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error code directly and does not report through errno.
  if (code != 0) return fail(kHelperNotStarted);
  return pid;
}

// The helper's exit status. One that closed its end but does not end by
// the deadline is killed.
int reap(pid_t pid, Clock::time_point deadline) {
  int status = 0;
  for (;;) {
    // With WNOHANG a helper still running gives 0, and the loop tries again a millisecond later
    // until the deadline.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return status;
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // After SIGKILL the wait may block, since the end is certain; it collects the process so
      // that no zombie stays behind.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return status;
    }
    usleep(1000);
  }
}

}  // namespace

std::string site_late_text(std::chrono::milliseconds limit) {
  // Rounds to the nearest second, with a floor of one: 1499 ms gives 1, 1500 ms gives 2 and 200 ms
  // gives 1.
  const long long seconds = std::max<long long>(1, (limit.count() + 500) / 1000);
  return "Le site n'a pas répondu à temps (" + std::to_string(seconds) + " s).";
}

std::string clean_base_url(std::string_view base_url) {
  std::string_view cleaned = trim(base_url);
  while (!cleaned.empty() && cleaned.back() == '/') cleaned.remove_suffix(1);
  return std::string(cleaned);
}

Status check_site_settings(const SyncState& settings) {
  if (trim(settings.token).empty()) return fail(kNoToken);
  // Tested after cleaning, so an address made only of spaces around slashes, such as " // ",
  // counts as missing.
  if (clean_base_url(settings.base_url).empty()) return fail(kNoAddress);
  return Status::success();
}

std::string encode_site_call(const SiteCall& call) {
  const nlohmann::json head = {
      {"method", call.method},
      {"base_url", call.settings.base_url},
      {"token", call.settings.token},
      {"path", call.path},
      {"has_body", call.payload.has_value()},
      {"answer_ms", call.limits.answer.count()},
      {"body_ms", call.limits.body.count()},
      {"max_body", call.limits.max_body},
  };
  std::string input = write_compact(head);
  // The first newline ends the head, so the head must stay on a single line; the payload after it
  // may hold newlines of its own.
  input += '\n';
  if (call.payload) input += *call.payload;
  return input;
}

Result<SiteCall> decode_site_call(std::string_view input) {
  const std::size_t end = input.find('\n');
  if (end == std::string_view::npos) return fail("appel au site incomplet");
  Result<nlohmann::json> head = parse_json(input.substr(0, end));
  if (!head) return fail("appel au site illisible : " + head.error());
  try {
    SiteCall call;
    call.method = head->at("method").get<std::string>();
    call.settings.base_url = head->at("base_url").get<std::string>();
    call.settings.token = head->at("token").get<std::string>();
    call.path = head->at("path").get<std::string>();
    // has_body tells an empty body from none: with true and nothing after the newline, the payload
    // is an empty string, not nullopt.
    if (head->at("has_body").get<bool>()) call.payload = std::string(input.substr(end + 1));
    call.limits.answer = std::chrono::milliseconds(head->at("answer_ms").get<std::int64_t>());
    call.limits.body = std::chrono::milliseconds(head->at("body_ms").get<std::int64_t>());
    call.limits.max_body = head->at("max_body").get<std::size_t>();
    return call;
  } catch (const nlohmann::json::exception& e) {
    return fail(std::string("appel au site illisible : ") + e.what());
  }
}

std::string encode_site_answer(const Result<std::string>& answer) {
  return answer ? "V" + *answer : "E" + answer.error();
}

Result<std::string> decode_site_answer(std::string output) {
  if (output.empty()) return fail(kHelperSilent);
  const char mark = output.front();
  // An unknown mark means the output did not come from encode_site_answer, so it is treated as no
  // answer at all.
  if (mark != 'E' && mark != 'V') return fail(kHelperSilent);
  output.erase(0, 1);  // in place: an answer may be large
  if (mark == 'E') return fail(std::move(output));
  return output;
}

Result<std::string> run_site_helper(const std::filesystem::path& program, std::string_view input,
                                    std::chrono::milliseconds patience, std::size_t max_output,
                                    std::chrono::milliseconds patience_limit) {
  int ends[2];
  // SOCK_CLOEXEC keeps both ends out of other programs this process may start at the same time.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return fail(kHelperNotStarted);
  Fd ours(ends[0]);
  Fd theirs(ends[1]);
  Result<pid_t> pid = spawn_helper(program, theirs.get());
  if (!pid) return fail(pid.error());
  // Our copy of the helper's end must go: while it stays open, recv never sees the end of the
  // stream and each exchange would last until the deadline.
  theirs.close();
  std::string output;
  const auto deadline = Clock::now() + patience;
  const Exchange end = exchange(ours.get(), input, output, deadline, max_output);
  // A helper whose exchange failed may still be running; killing it first spares reap from waiting
  // out the rest of the deadline.
  if (end != Exchange::done) kill(*pid, SIGKILL);
  const int status = reap(*pid, deadline);
  // The late and too-long cases come before the status test, because the kill above would
  // otherwise make both look like a helper that stopped by itself.
  if (end == Exchange::late) return fail(site_late_text(patience_limit));
  if (end == Exchange::too_long) return fail(kHelperTooLong);
  if (end == Exchange::broken || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return fail(kHelperSilent);
  }
  return output;
}

std::optional<std::filesystem::path> site_helper_path() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  const std::filesystem::path dir = self.parent_path();
  if (const std::filesystem::path beside = dir / kSiteHelperName; access(beside.c_str(), X_OK) == 0) {
    return beside;
  }
  // Installed: the prefix is the program's folder less the binaries' folder.
  std::filesystem::path prefix = dir;
  // Goes up one folder for each real part of the binaries' folder: with "bin", /opt/app/bin gives
  // /opt/app. Empty parts, as a trailing slash leaves, and "." do not count.
  for (const auto& part : std::filesystem::path(VERANDEL_INSTALL_BINDIR)) {
    if (!part.empty() && part != ".") prefix = prefix.parent_path();
  }
  const std::filesystem::path installed =
      prefix / VERANDEL_INSTALL_LIBEXECDIR / "verandel-desktop" / kSiteHelperName;
  if (access(installed.c_str(), X_OK) == 0) return installed;
  return std::nullopt;
}

Result<std::string> site_request(std::string_view method, const SyncState& settings,
                                 std::string_view path, const nlohmann::json* body,
                                 const HttpLimits& limits) {
  if (Status ready = check_site_settings(settings); !ready) return fail(ready.error());
  const std::optional<std::filesystem::path> helper = site_helper_path();
  if (!helper) return fail(kHelperMissing);
  SiteCall call{std::string(method), settings, std::string(path), std::nullopt, limits};
  if (body != nullptr) call.payload = write_compact(*body);
  // With the default limits this is 30 + 30 + 10 = 70 s, so the helper's own limits normally
  // expire first and its more precise error text gets through.
  const auto patience = limits.answer + limits.body + kStartMargin;
  // The answer's mark and body, or an error text: a helper that writes more
  // is stopped, whatever it does.
  Result<std::string> output = run_site_helper(*helper, encode_site_call(call), patience,
                                               limits.max_body + kErrorRoom, limits.answer);
  // The helper's error texts are its own sentences and the excerpt of a
  // failure's body, masked there: they are passed on as they are.
  if (!output) return fail(output.error());
  return decode_site_answer(std::move(*output));
}

}  // namespace verandel
