/*
 * Checks that a site request made through a separate helper program gives the same result as one
 * made in process. The fixture's fake site registers canned answers; the tests send a request
 * through site_request, then through http_json, and compare the results as text. Other tests take
 * the layers apart: the encoding of calls and answers, and the running of the helper, whose part
 * is played by small shell scripts that fail, hang or write too much. The last test covers the
 * masking of the token in errors.
 */
#include "site/site_request.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "site/http_json.h"
#include "support/fake_site.h"
#include "support/temp_dir.h"

namespace verandel {
namespace {

using nlohmann::json;
using testing::FakeResponse;
using testing::FakeSite;
using namespace std::chrono_literals;

SyncState settings(std::string base_url, std::string token = "tok-123") {
  SyncState s;
  s.base_url = std::move(base_url);
  s.token = std::move(token);
  return s;
}

// Turns success and failure into one comparable string. The prefix keeps an answer whose text
// equals an error sentence from passing for that error.
std::string outcome(const Result<std::string>& answer) {
  return answer ? "ok " + *answer : "err " + answer.error();
}

class SiteRequestTest : public ::testing::Test {
 protected:
  testing::NoProxyEnv no_proxy_;
  FakeSite site_;
};

TEST_F(SiteRequestTest, TheHelperIsFoundBesideTheProgram) {
  ASSERT_TRUE(site_helper_path().has_value());
  EXPECT_EQ(site_helper_path()->filename(), kSiteHelperName);
}

// Through the helper program, every kind of answer is the one the transfer
// gives in process.
TEST_F(SiteRequestTest, AnswersAreThoseOfTheTransferItself) {
  site_.on("/ok", {200, R"({"contract":"immo-v1","n":[1,2.5,-0.0,1e300],"t":"Été · …"})"});
  site_.on("/refused", {403, "Interdit : TOK-123 inconnu"});
  site_.on("/garbled", {200, "<html>pas du JSON</html>"});
  site_.on("/bytes", {200, std::string("\"\xff\xfe\"")});
  site_.on("/long", {200, "[" + std::string(2000, ' ') + "]"});
  const SyncState good = settings(site_.base_url());
  // The last limit is the body size in bytes: /long, at 2002 with its brackets, exceeds 1000,
  // while the other bodies stay below it. /missing has no registered answer.
  const HttpLimits limits{2000ms, 2000ms, 1000};
  for (const char* path : {"/ok", "/refused", "/garbled", "/bytes", "/long", "/missing"}) {
    EXPECT_EQ(outcome(site_request("GET", good, path, nullptr, limits)),
              outcome(http_json("GET", good, path, nullptr, limits)))
        << path;
  }
  const SyncState closed = settings("http://127.0.0.1:9");
  EXPECT_EQ(outcome(site_request("GET", closed, "/ok", nullptr, limits)),
            outcome(http_json("GET", closed, "/ok", nullptr, limits)));
  const SyncState insecure = settings("http://example.invalid");
  EXPECT_EQ(outcome(site_request("GET", insecure, "/ok", nullptr, limits)),
            outcome(http_json("GET", insecure, "/ok", nullptr, limits)));
}

TEST_F(SiteRequestTest, TheBodyArrivesAsTheTransferWouldSendIt) {
  site_.on("/snapshot", {200, "{}"});
  // Quotes, control characters, accents and 0.1 exercise the escaping and number writing. The
  // 300000 letters exceed the 64 KiB a Linux pipe holds by default.
  json body = {{"biens", {{{"nom", "Studio « Été » \n\t\"x\""}, {"prix", 0.1}}}},
               {"big", std::string(300000, 'a')}};
  ASSERT_TRUE(site_request("POST", settings(site_.base_url()), "/snapshot", &body).ok());
  ASSERT_TRUE(http_json("POST", settings(site_.base_url()), "/snapshot", &body).ok());
  auto seen = site_.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].body, seen[1].body);
  EXPECT_EQ(seen[0].header("X-Verandel-Desktop-Token"), "tok-123");
}

TEST_F(SiteRequestTest, MissingSettingsNeverReachTheHelper) {
  EXPECT_EQ(outcome(site_request("GET", settings(site_.base_url(), " "), "/ok", nullptr)),
            "err Token desktop manquant. Collez-le dans Sync.");
  EXPECT_EQ(outcome(site_request("GET", settings(" / "), "/ok", nullptr)),
            "err URL du site manquante.");
  EXPECT_EQ(site_.connections(), 0);
}

TEST(SiteCallTest, CallsAndAnswersReadBackAsWritten) {
  // The explicit length 5 keeps the zero byte and the c after it; a plain literal would stop after
  // three characters.
  SiteCall call{"POST", settings("https://site.example/x", "t\"ok"), "/api", std::string("a\nb\0c", 5),
                {1234ms, 567ms, 89}};
  Result<SiteCall> read = decode_site_call(encode_site_call(call));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->method, "POST");
  EXPECT_EQ(read->settings.base_url, "https://site.example/x");
  EXPECT_EQ(read->settings.token, "t\"ok");
  EXPECT_EQ(read->path, "/api");
  EXPECT_EQ(read->payload, std::string("a\nb\0c", 5));
  EXPECT_EQ(read->limits.answer, 1234ms);
  EXPECT_EQ(read->limits.body, 567ms);
  EXPECT_EQ(read->limits.max_body, 89u);
  call.payload.reset();
  EXPECT_FALSE(decode_site_call(encode_site_call(call))->payload.has_value());
  EXPECT_FALSE(decode_site_call("{\"method\":\"GET\"}").ok());

  // The answer's own spacing must survive, hence two spaces after ok: one from outcome, one from
  // the start of the answer.
  EXPECT_EQ(outcome(decode_site_answer(encode_site_answer(std::string(R"( {"a":[1.5, "é"]})")))),
            R"(ok  {"a":[1.5, "é"]})");
  EXPECT_EQ(outcome(decode_site_answer(encode_site_answer(fail("Site HTTP 500 : « non »")))),
            "err Site HTTP 500 : « non »");
}

// A helper that fails, says nothing or hangs gives a French network error,
// and a hanging one is stopped.
TEST(SiteHelperTest, AHelperThatFailsOrHangsIsAnError) {
  testing::TempDir dir;
  const auto script = [&](const std::string& name, const std::string& body) {
    const auto path = dir.path() / name;
    // The temporary stream closes the file at the end of this statement. Linux refuses to execute
    // a file still open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0700);
    return path;
  };
  const std::string silent =
      "Réseau: le programme d’accès au site s’est arrêté sans donner de réponse.";
  // This script ends with status 0 and no output, which run_site_helper accepts; the empty text
  // becomes an error in decode_site_answer.
  Result<std::string> quiet = run_site_helper(script("quiet", "cat >/dev/null"), "x", 5s);
  ASSERT_TRUE(quiet.ok()) << quiet.error();
  EXPECT_EQ(outcome(decode_site_answer(*quiet)), "err " + silent);
  const auto error_of = [](const Result<std::string>& output) {
    return output ? "output " + *output : output.error();
  };
  // A non-zero exit status outweighs output already written: the V1 is dropped.
  EXPECT_EQ(error_of(run_site_helper(script("crash", "printf V1; exit 3"), "x", 5s)), silent);
  // A helper that stops reading: the program gets no SIGPIPE.
  EXPECT_EQ(error_of(run_site_helper(script("ends-early", "exit 0"), std::string(1 << 22, 'x'), 5s)),
            silent);
  // With exec, sleep takes over the shell's process, so stopping the helper leaves no sleeping
  // child behind.
  EXPECT_EQ(error_of(run_site_helper(script("hangs", "exec sleep 30"), "x", 300ms)),
            "Le site n'a pas répondu à temps (30 s).");
  // Closing its end without ending: stopped at the same deadline.
  const auto lingers = script("lingers", "cat >/dev/null; exec >&- <&-; exec sleep 30");
  // The output was closed before the deadline, so the error is the one for a missing answer, not
  // the one for lateness.
  EXPECT_EQ(error_of(run_site_helper(lingers, "x", 300ms)), silent);
  EXPECT_EQ(error_of(run_site_helper(dir.path() / "absent", "x", 5s)),
            "Réseau: le programme d’accès au site (verandel-site-request) n’a pas pu démarrer.");
  // One that writes more than any answer allowed is stopped: the program
  // never holds more than that.
  EXPECT_EQ(error_of(run_site_helper(script("floods", "cat >/dev/null; exec cat /dev/zero"), "x",
                                     5s, 1u << 20)),
            "Réseau: le programme d’accès au site a renvoyé plus que la réponse permise.");
}

// Whatever the helper or the transfer says, the token never comes back in
// it, in any of its forms.
TEST_F(SiteRequestTest, ErrorsComeBackWithTheTokenMasked) {
  // The token tok-123 appears in three spellings, with mixed letter case and the hyphen as %2D or
  // %2d; each must be replaced.
  site_.on("/echo", {401, "jeton Tok%2D123 refusé (tok-123, TOK%2d123)"});
  EXPECT_EQ(outcome(site_request("GET", settings(site_.base_url()), "/echo", nullptr)),
            "err Site HTTP 401 Unauthorized: jeton [token] refusé ([token], [token])");
}

}  // namespace
}  // namespace verandel
