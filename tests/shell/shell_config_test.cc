/*
 * Pins down the rules of the desktop shell's configuration: window sizes, default identity,
 * embedded page files, the thread that builds the configuration, allowed page addresses and the
 * saved settings. Most tests run a table of inputs through one function and print the failing
 * input. Fallible builds return a Result, so ok() is asserted before the value or the error is
 * read. Error texts are compared in full, so rewording a message breaks its test.
 */
#include "shell/shell_config.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace verandel {
namespace {

// Compresses text into a complete Brotli stream. `size` goes in as the buffer's capacity and comes
// back as the number of bytes written, so the final resize drops the unused tail.
std::vector<unsigned char> brotli(const std::string& plain) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
  std::size_t size = out.size();
  BrotliEncoderCompress(11, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, plain.size(),
                        reinterpret_cast<const uint8_t*>(plain.data()), &size, out.data());
  out.resize(size);
  return out;
}

const std::string kPage = "<!doctype html><p>page</p>";

TEST(ShellConfigTest, TheWindowOpensWithinTheWorkAreaAtItsRememberedSize) {
  const WindowSettings settings;
  struct Case {
    std::optional<WindowSize> remembered;
    WindowSize work_area, opens, minimum;
  };
  // With nothing remembered, the default 1280 x 860 is the starting point. Each side is raised to
  // the minimum, then cut to the work area: 300 x 200 opens at 800 x 540, and 1900 x 1000 on 1366
  // x 740 opens at 1366 x 740. A 0 x 0 work area sets no limit, so the default and the full
  // minimum remain.
  const Case cases[] = {
      {std::nullopt, {1920, 1050}, {1280, 860}, {800, 540}},
      // A 1024 × 700 screen with a panel: the default does not fit.
      {std::nullopt, {1024, 676}, {1024, 676}, {800, 540}},
      {WindowSize{1100, 760}, {1920, 1050}, {1100, 760}, {800, 540}},
      {WindowSize{1900, 1000}, {1366, 740}, {1366, 740}, {800, 540}},
      {WindowSize{300, 200}, {1920, 1050}, {800, 540}, {800, 540}},
      // A work area smaller than the minimum wins over it.
      {std::nullopt, {640, 480}, {640, 480}, {640, 480}},
      {std::nullopt, {0, 0}, {1280, 860}, {800, 540}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(opening_size(settings, c.remembered, c.work_area), c.opens)
        << c.work_area.width << "x" << c.work_area.height;
    EXPECT_EQ(minimum_size(settings, c.work_area), c.minimum);
  }
}

TEST(ShellConfigTest, TheRememberedSizeReadsBackAndRefusesOtherTexts) {
  EXPECT_EQ(parse_window_size(window_size_text({1100, 760})), (WindowSize{1100, 760}));
  EXPECT_EQ(parse_window_size("1024x700\n"), (WindowSize{1024, 700}));
  // A trailing newline is accepted above, but a sign, an inner space, an exponent or a third
  // number is not. "1024x70" has the right form and is still refused, so two numbers around an x
  // are not enough.
  for (const char* bad : {"", "x", "1024", "1024x", "x700", "1024x70", "-5x700", "10 24x700",
                          "1024x700x3", "99999999x700", "1e3x700"}) {
    EXPECT_EQ(parse_window_size(bad), std::nullopt) << bad;
  }
}

TEST(ShellConfigTest, TheWindowAndIdentityAreTheProgramsOwn) {
  ShellConfig config;
  EXPECT_EQ(config.product_name, "Verandel Desktop");
  EXPECT_EQ(config.version, "0.1.0");
  EXPECT_EQ(config.window.label, "main");
  EXPECT_EQ(config.window.title, "Verandel Desktop \u2014 Velisse");
  EXPECT_EQ(config.window.width, 1280);
  EXPECT_EQ(config.window.height, 860);
  EXPECT_EQ(config.window.min_width, 800);
  EXPECT_EQ(config.window.min_height, 540);
  EXPECT_EQ(config.identifier, "fr.verandel.Desktop");
  EXPECT_NE(config.content_security_policy.find("script-src 'self'"), std::string::npos);
  // The search covers the whole policy, so the keyword may not appear under any directive, styles
  // included.
  EXPECT_EQ(config.content_security_policy.find("unsafe-inline"), std::string::npos);
}

TEST(ShellConfigTest, BuildingNeedsThePageAndReadableFiles) {
  std::vector<unsigned char> page = brotli(kPage);
  // The entry points into `page`'s buffer and gives the compressed length, then the plain length.
  // `page` must therefore stay alive and unresized while the entries are in use.
  std::vector<EmbeddedAsset> good = {{"/index.html", page.data(), page.size(), kPage.size()}};
  Result<ShellConfig> built = build_shell_config(good);
  ASSERT_TRUE(built.ok()) << built.error();
  EXPECT_EQ(built->assets.size(), 1u);

  // The bytes are valid and only the path differs, so the error can come only from the absent
  // /index.html.
  std::vector<EmbeddedAsset> no_page = {{"/main.js", page.data(), page.size(), kPage.size()}};
  Result<ShellConfig> missing = build_shell_config(no_page);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "la page /index.html manque dans le programme");

  std::vector<EmbeddedAsset> damaged = good;
  // Half the compressed length cuts the stream short. /index.html is still intact, which shows
  // that other files are checked too and that the error names the damaged one.
  damaged.push_back({"/main.js", page.data(), page.size() / 2, kPage.size()});
  Result<ShellConfig> unreadable = build_shell_config(damaged);
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error(), "Brotli: fichier de page illisible /main.js");
}

TEST(ConfigThreadTest, BuildsOnANamedThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  std::string name;
  bool other_thread = false;
  pthread_t caller = pthread_self();
  // The lambda writes to the locals by reference. They can be read afterwards because the call
  // returns the lambda's own result, so the lambda has finished by then.
  Result<ShellConfig> built = build_on_config_thread([&]() -> Result<ShellConfig> {
    other_thread = !pthread_equal(caller, pthread_self());
    pthread_attr_t attr;
    // Fills `attr` with the running thread's actual attributes, so the size read is the real
    // stack's and not a default. The attribute object must be destroyed after use.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    char buffer[32] = {};
    // Linux limits a thread name to 16 bytes with its terminator. "build-genconfig" has 15
    // characters, so a longer name would not fit.
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name = buffer;
    ShellConfig config;
    config.identifier = "from the thread";
    return config;
  });
  ASSERT_TRUE(built.ok()) << built.error();
  EXPECT_EQ(built->identifier, "from the thread");
  EXPECT_TRUE(other_thread);
  EXPECT_EQ(stack, 8u * 1024 * 1024);
  EXPECT_EQ(name, "build-genconfig");
}

// A returned failure and a thrown exception reach the caller in the same form: a fixed prefix,
// then the failure's text or the exception's what().
TEST(ConfigThreadTest, AFailureOrACrashOfTheBuildIsReportedAsSuch) {
  Result<ShellConfig> refused =
      build_on_config_thread([]() -> Result<ShellConfig> { return fail("page absente"); });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "generated configuration failed during its creation: page absente");

  Result<ShellConfig> thrown = build_on_config_thread(
      []() -> Result<ShellConfig> { throw std::runtime_error("stack exhausted"); });
  ASSERT_FALSE(thrown.ok());
  EXPECT_EQ(thrown.error(), "generated configuration failed during its creation: stack exhausted");
}

TEST(PageAddressTest, OnlyTheEmbeddedPageIsAllowed) {
  ShellConfig config;
  struct Case {
    const char* uri;
    bool allowed;
  };
  // The host must be exactly "app", so a shared prefix is not enough: "application" and "app.evil"
  // are refused. In "app@evil" the host is "evil", and an explicit port is refused as well. Path,
  // query and fragment do not matter.
  const Case cases[] = {
      {"verandel://app/", true},
      {"verandel://app", true},
      {"verandel://app/index.html?x=1#y", true},
      {"verandel://app/main.js", true},
      {"verandel://application/", false},
      {"verandel://app.evil/", false},
      {"verandel://app@evil/", false},
      {"verandel://app:8080/", false},
      {"https://verandel.example/", false},
      {"http://127.0.0.1/", false},
      {"file:///etc/passwd", false},
      {"about:blank", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_page_address(config, c.uri), c.allowed) << c.uri;
}

TEST(ShellSettingsTest, TheLastNoticeDayReadsBackAndAnythingElseGivesTheDefaults) {
  ShellSettings settings{"2026-12-16"};
  EXPECT_EQ(read_shell_settings(write_shell_settings(settings)), settings);
  // Covers empty text, an unclosed object, a wrong top-level type, a number where a string belongs
  // and a broken literal. The number is not converted to text; the defaults are returned instead.
  for (const char* text : {"", "{", "[]", "{\"last_notice_day\": 20261216}", "nul"}) {
    EXPECT_EQ(read_shell_settings(text), ShellSettings{}) << text;
  }
}

}  // namespace
}  // namespace verandel
